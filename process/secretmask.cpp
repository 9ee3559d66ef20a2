#include "secretmask.h"

#include <QByteArray>

#include <algorithm>

void SecretMask::add(const QString &secret)
{
    if (secret.isEmpty() || secrets.contains(secret))
        return;
    secrets.append(secret);

    QStringList patterns;
    for (const QString &known : std::as_const(secrets)) {
        const QByteArray utf8 = known.toUtf8();
        patterns << known << QString::fromLatin1(utf8.toBase64())
                 << QString::fromLatin1(utf8.toBase64(QByteArray::OmitTrailingEquals));
    }
    patterns.removeDuplicates();
    // A secret inside a longer one must not unmask the rest of the longer one.
    std::stable_sort(patterns.begin(), patterns.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    matchers.clear();
    for (const QString &pattern : std::as_const(patterns))
        matchers.emplace_back(pattern);
}

QString SecretMask::apply(const QString &text) const
{
    QString result = text;
    for (const QStringMatcher &matcher : matchers) {
        if (matcher.indexIn(result) >= 0)
            result.replace(matcher.pattern(), maskText());
    }
    return result;
}
