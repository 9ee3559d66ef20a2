// Builds the four pages of a session: sign-in form, log page, empty page and
// offline page. The builder only makes widgets; the window wires them.
#pragma once

#include <QFont>

class QBoxLayout;
class QButton;
class QLabel;
class QLineEdit;
class QShortcut;
class QWidget;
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
    QShortcut *findNextShortcut = nullptr;   // F3 on the log page: the next match
};

struct Fonts
{
    QFont regular;
    QFont semiBold;
};

// The pages are created as children of the page area's widget, so that they
// are styled once, in place.
//
// Creates the session's sign-in page, hidden, adds it to `pageArea`, fills
// the session's field pointers and makes it the session's current page.
// With a `shelf` the page is made a child of that hidden widget instead, out
// of the window, where it is neither laid out nor styled until placeSignIn()
// moves it to the page area.
void buildSignIn(Session *session, QBoxLayout *pageArea, const Fonts &fonts,
                 QWidget *shelf = nullptr);
// Moves a sign-in page built on a shelf to the end of `pageArea`; a page
// already there stays where it is.
void placeSignIn(QWidget *signInPage, QBoxLayout *pageArea);

// Creates the session's log, empty and offline pages, each hidden, and adds
// them to `pageArea` in that order, in front of its sign-in page.
Controls buildRobotPages(Session *session, QBoxLayout *pageArea, const Fonts &fonts);

} // namespace SessionPages
