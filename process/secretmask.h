#pragma once

#include <QList>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QStringMatcher>

#include <vector>

// Hides secrets in text that leaves for the debug output or a view: each
// secret, and the forms a program is likely to print it in, is replaced by a
// fixed mask. The forms: Base64 (as the credentials file holds a password, and
// as part of a longer Base64 text, where the characters that depend on the
// secret alone are masked), Base64 of "identity:secret" (an HTTP Basic
// header), the URL-safe Base64 alphabet, hexadecimal in either case, and
// percent-encoding (as in a URL or a form).
class SecretMask
{
public:
    // What a secret is replaced with.
    static QString maskText() { return QStringLiteral("********"); }

    // Encoded forms shorter than this are not masked: they would match
    // unrelated text. The secret itself is always masked.
    static constexpr qsizetype MinEncodedLength = 4;

    // Adds a secret; empty ones and ones already known are ignored.
    void add(const QString &secret);
    // Who the secrets belong to, for the "identity:secret" forms.
    void setIdentity(const QString &identity);
    bool isEmpty() const { return matchers.empty(); }

    // The text with every secret masked; the text itself when none occurs.
    QString apply(const QString &text) const;
    // False only when no secret, in none of its forms, can occur in the text:
    // apply() would give the text back unchanged. Cheap; apply() asks it first.
    bool mayOccurIn(QStringView text) const;
    // The same for ASCII text (bytes from 0x80 up are taken as themselves).
    bool mayOccurIn(QLatin1String text) const;

    // The fixed texts masked for one secret (for tests and benchmarks).
    static QStringList encodedForms(const QString &secret, const QString &identity);

private:
    void rebuild();

    QStringList secrets;
    QString identity;
    std::vector<QStringMatcher> matchers; // longest pattern first
    QList<QRegularExpression> percentEncoded;

    // A pre-check that passes most text without matching every pattern. Of
    // every pattern, the runs of gramLength neighbouring characters (three,
    // or fewer when a pattern is that short) that start at offsets 0 to
    // gramStep - 1 are noted in grams, by a hash. A text that holds a
    // pattern holds one of those runs at a position that is a multiple of
    // gramStep (the shortest pattern's length - gramLength + 1), so only those
    // positions are looked at; another text passes the check unless a hash
    // collides. With a pattern shorter than two characters (gramStep 0) every
    // text is matched in full. The bits (8 KiB) exist only once there are
    // secrets.
    static constexpr int GramBits = 1 << 16;
    template <typename Char> bool gramsMayOccurIn(const Char *text, qsizetype size) const;
    void noteGrams(const QString &pattern, bool eitherCase);
    std::vector<quint64> grams; // GramBits bits, or none
    qsizetype gramLength = 0;
    qsizetype gramStep = 0;
};
