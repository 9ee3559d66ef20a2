// Builds the four pages of a session: sign-in form, log page, empty page and
// offline page. The builder only makes widgets; the window wires them.
#pragma once

#include <QFont>

class QBoxLayout;
class QButton;
class QLabel;
class QLineEdit;
struct Session;

namespace SessionPages {

// The widgets of a session's pages that the window wires besides the ones
// the session record holds.
struct Controls
{
    QLabel *robotNameLabel = nullptr; // the log page's tool bar
    QLineEdit *searchField = nullptr; // the log search
    QButton *wordMatchButton = nullptr;
    QButton *caseSensitiveButton = nullptr;
    QButton *clearLogsButton = nullptr;
    QButton *offlineConnectButton = nullptr; // "Connect" on the offline page
};

struct Fonts
{
    QFont regular;
    QFont semiBold;
};

// Creates the session's pages, each hidden, and adds them to `pageArea` in
// the order log, empty, offline, sign-in; fills the session's page and field
// pointers and makes the sign-in page its current page.
Controls build(Session *session, QBoxLayout *pageArea, const Fonts &fonts);

} // namespace SessionPages
