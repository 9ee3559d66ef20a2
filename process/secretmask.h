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

    // The fixed texts masked for one secret (for tests and benchmarks).
    static QStringList encodedForms(const QString &secret, const QString &identity);

private:
    void rebuild();

    QStringList secrets;
    QString identity;
    std::vector<QStringMatcher> matchers; // longest pattern first
    QList<QRegularExpression> percentEncoded;
};
