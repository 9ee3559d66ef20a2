// The rules of the sign-in form that need no widget: the service domain that
// completes a bare workspace name, and the validation of the three fields.
#pragma once

#include <QString>

namespace SignIn {

// The domain of the service's workspace hosts: "acme" stands for
// "acme.lumenforge.io".
inline constexpr char ServiceDomain[] = "lumenforge.io";

// The longest text each sign-in field accepts.
inline constexpr int MaxFieldLength = 128;

// The shortest password that can be submitted.
inline constexpr int MinPasswordLength = 7;

// An example host for the Workspace field's tooltip.
QString exampleWorkspaceHost();

// What Return makes of the Workspace field's text: a text without a dot gets
// a dot and the service domain appended; an empty text or any other text
// stays as it is.
QString completeWorkspaceHost(const QString &text);

// Whether the text is a workspace host: at least one dot, a letter right
// after the first one, no dot at either end.
bool isValidWorkspaceHost(const QString &text);

// Whether the text looks like an e-mail address with a dotted domain.
bool isValidUsername(const QString &text);

// Whether the password is long enough to be submitted.
bool isValidPassword(const QString &text);

} // namespace SignIn
