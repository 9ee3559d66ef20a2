/*
 * Implements the sign-in field rules declared in the header as stateless functions; the two
 * validation patterns are compiled once, on first use, as function-local statics.
 */
#include "signinrules.h"

#include <QRegularExpression>

namespace SignIn {

QString exampleWorkspaceHost()
{
    return QStringLiteral("acme.") + QLatin1String(ServiceDomain);
}

QString completeWorkspaceHost(const QString &text)
{
    // Nothing typed is nothing to complete.
    if (text.isEmpty() || text.contains(QLatin1Char('.')))
        return text;
    // For example "team" becomes "team." followed by the service domain, while "team.example" and
    // an empty text come back unchanged.
    return text + QLatin1Char('.') + QLatin1String(ServiceDomain);
}

bool isValidWorkspaceHost(const QString &text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^[a-zA-Z0-9]+[a-zA-Z0-9_+-]*\\.[a-zA-Z]+[a-zA-Z0-9_+-]*(\\.*[a-zA-Z0-9])*$"));
    return pattern.match(text).hasMatch();
}

bool isValidUsername(const QString &text)
{
    static const QRegularExpression pattern(
        QStringLiteral("^[a-zA-Z0-9_.+-]+@[a-zA-Z0-9-]+\\.[a-zA-Z0-9-.]+$"));
    return pattern.match(text).hasMatch();
}

bool isValidPassword(const QString &text)
{
    // With the minimum of 7, a six-character password fails and a seven-character one passes.
    return text.size() >= MinPasswordLength;
}

} // namespace SignIn
