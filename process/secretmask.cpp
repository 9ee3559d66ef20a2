#include "secretmask.h"

#include <QByteArray>

#include <algorithm>

namespace {

// The Base64 characters that depend on the secret's bytes alone, when the
// secret follows offset bytes of a longer text: those before it and after it
// mix in bits of their neighbours.
QString base64Middle(const QByteArray &secret, int offset)
{
    const QByteArray encoded = (QByteArray(offset, '\0') + secret).toBase64();
    const qsizetype firstBit = qsizetype(offset) * 8;
    const qsizetype endBit = firstBit + secret.size() * 8;
    const qsizetype first = (firstBit + 5) / 6;
    const qsizetype end = endBit / 6;
    if (end <= first)
        return {};
    return QString::fromLatin1(encoded.mid(first, end - first));
}

// The hash of `length` (2 or 3) characters from `text`, for SecretMask's grams.
template <typename Char> inline unsigned gramHash(const Char *text, qsizetype length)
{
    unsigned h = char16_t(text[0]) * 0x9e37u;
    h = (h ^ char16_t(text[1])) * 0x85ebu;
    if (length == 3)
        h = (h ^ char16_t(text[2])) * 0xc2b3u;
    return (h ^ (h >> 16)) & 0xffffu;
}

bool isUnreserved(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '.' || c == '_' || c == '~';
}

// Matches the secret percent-encoded, however much of it was encoded: each
// byte as itself (if printable) or as %XX in either case, a space also as "+".
QRegularExpression percentPattern(const QByteArray &secret)
{
    QString pattern;
    for (const char c : secret) {
        const auto byte = static_cast<unsigned char>(c);
        const QString hex = QString::asprintf("%02X", byte);
        QString escaped = QStringLiteral("%[") + hex.at(0) + hex.at(0).toLower() +
                          QStringLiteral("][") + hex.at(1) + hex.at(1).toLower() + QLatin1Char(']');
        if (isUnreserved(c)) {
            pattern += QRegularExpression::escape(QString(QLatin1Char(c)));
            continue;
        }
        QStringList ways{escaped};
        if (byte > 0x20 && byte < 0x7f && c != '%')
            ways.prepend(QRegularExpression::escape(QString(QLatin1Char(c))));
        if (c == ' ')
            ways << QStringLiteral("\\+") << QStringLiteral(" ");
        pattern += QStringLiteral("(?:") + ways.join(QLatin1Char('|')) + QLatin1Char(')');
    }
    return QRegularExpression(pattern);
}

} // namespace

QStringList SecretMask::encodedForms(const QString &secret, const QString &identity)
{
    const QByteArray utf8 = secret.toUtf8();
    QStringList forms;
    forms << QString::fromLatin1(utf8.toBase64())
          << QString::fromLatin1(utf8.toBase64(QByteArray::OmitTrailingEquals));
    for (int offset = 0; offset < 3; ++offset)
        forms << base64Middle(utf8, offset);
    if (!identity.isEmpty()) {
        const QByteArray basic = identity.toUtf8() + ':' + utf8;
        forms << QString::fromLatin1(basic.toBase64())
              << QString::fromLatin1(basic.toBase64(QByteArray::OmitTrailingEquals));
    }
    // The same in the alphabet for URLs and file names.
    for (qsizetype i = 0, n = forms.size(); i < n; ++i) {
        QString urlSafe = forms.at(i);
        urlSafe.replace(QLatin1Char('+'), QLatin1Char('-'))
            .replace(QLatin1Char('/'), QLatin1Char('_'));
        forms << urlSafe;
    }
    forms << QString::fromLatin1(utf8.toHex()); // matched in either case
    forms.removeAll(secret);
    forms.removeDuplicates();
    forms.erase(std::remove_if(forms.begin(), forms.end(),
                               [](const QString &form) { return form.size() < MinEncodedLength; }),
                forms.end());
    return forms;
}

void SecretMask::add(const QString &secret)
{
    if (secret.isEmpty() || secrets.contains(secret))
        return;
    secrets.append(secret);
    rebuild();
}

void SecretMask::setIdentity(const QString &newIdentity)
{
    if (newIdentity == identity)
        return;
    identity = newIdentity;
    rebuild();
}

void SecretMask::rebuild()
{
    QStringList patterns;
    percentEncoded.clear();
    for (const QString &known : std::as_const(secrets)) {
        patterns << known << encodedForms(known, identity);
        const QByteArray utf8 = known.toUtf8();
        if (!std::all_of(utf8.cbegin(), utf8.cend(), isUnreserved))
            percentEncoded.append(percentPattern(utf8));
    }
    patterns.removeDuplicates();
    // A secret inside a longer one must not unmask the rest of the longer one.
    std::stable_sort(patterns.begin(), patterns.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    matchers.clear();
    grams.assign(patterns.isEmpty() ? 0 : GramBits / 64, 0);
    const qsizetype shortest = patterns.isEmpty() ? 0 : patterns.constLast().size();
    gramLength = std::min<qsizetype>(shortest, 3);
    gramStep = shortest >= 2 ? shortest - gramLength + 1 : 0;
    for (const QString &pattern : std::as_const(patterns)) {
        // Hexadecimal comes in either case; Base64 and the secret itself
        // only as they are.
        const bool hex = std::all_of(pattern.cbegin(), pattern.cend(), [](QChar c) {
            return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ||
                   (c >= QLatin1Char('a') && c <= QLatin1Char('f'));
        });
        matchers.emplace_back(pattern, hex ? Qt::CaseInsensitive : Qt::CaseSensitive);
        if (gramStep > 0)
            noteGrams(pattern, hex);
    }
}

void SecretMask::noteGrams(const QString &pattern, bool eitherCase)
{
    for (qsizetype offset = 0; offset < gramStep; ++offset) {
        // Each character as it is and, for hexadecimal, in upper case (the
        // only other characters that fold to 0-9 and a-f).
        const int variants = eitherCase ? 1 << gramLength : 1;
        for (int variant = 0; variant < variants; ++variant) {
            char16_t gram[3] = {};
            for (qsizetype i = 0; i < gramLength; ++i) {
                const QChar c = pattern.at(offset + i);
                gram[i] = (variant >> i) & 1 ? c.toUpper().unicode() : c.unicode();
            }
            const unsigned hash = gramHash(gram, gramLength);
            grams[hash / 64] |= quint64(1) << (hash % 64);
        }
    }
}

template <typename Char> bool SecretMask::gramsMayOccurIn(const Char *text, qsizetype size) const
{
    if (matchers.empty())
        return false;
    if (!percentEncoded.isEmpty()) {
        // Percent-encoding shows itself by a "%" or a "+".
        unsigned marked = 0;
        for (qsizetype i = 0; i < size; ++i)
            marked |= unsigned(text[i] == Char('%')) | unsigned(text[i] == Char('+'));
        if (marked)
            return true;
    }
    if (gramStep == 0)
        return true;
    for (qsizetype i = 0; i + gramLength <= size; i += gramStep) {
        const unsigned hash = gramHash(text + i, gramLength);
        if ((grams[hash / 64] >> (hash % 64)) & 1)
            return true;
    }
    return false;
}

bool SecretMask::mayOccurIn(QStringView text) const
{
    return gramsMayOccurIn(text.utf16(), text.size());
}

bool SecretMask::mayOccurIn(QLatin1String text) const
{
    return gramsMayOccurIn(reinterpret_cast<const unsigned char *>(text.data()), text.size());
}

QString SecretMask::apply(const QString &text) const
{
    if (!mayOccurIn(text))
        return text;
    QString result = text;
    for (const QStringMatcher &matcher : matchers) {
        if (matcher.indexIn(result) >= 0)
            result.replace(matcher.pattern(), maskText(), matcher.caseSensitivity());
    }
    // Percent-encoding shows itself by a "%" or a "+".
    if (!percentEncoded.isEmpty() &&
        (result.contains(QLatin1Char('%')) || result.contains(QLatin1Char('+')))) {
        for (const QRegularExpression &pattern : percentEncoded)
            result.replace(pattern, maskText());
    }
    return result;
}
