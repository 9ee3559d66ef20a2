#pragma once

#include <QString>
#include <QStringList>
#include <QStringMatcher>

#include <vector>

// Hides secrets in text that leaves for the debug output or a view: each
// secret, and its Base64 form (as the credentials file holds a password), is
// replaced by a fixed mask.
class SecretMask
{
public:
    // What a secret is replaced with.
    static QString maskText() { return QStringLiteral("********"); }

    // Adds a secret; empty ones and ones already known are ignored.
    void add(const QString &secret);
    bool isEmpty() const { return matchers.empty(); }

    // The text with every secret masked; the text itself when none occurs.
    QString apply(const QString &text) const;

private:
    QStringList secrets;
    std::vector<QStringMatcher> matchers; // longest pattern first
};
