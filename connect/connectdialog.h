#pragma once

#include "messagedialogs.h"
#include "records.h"

#include <QDialog>
#include <QFont>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace Ui {
class ConnectDialog;
}
namespace CredentialStore {
struct StoredWorkspace;
}
class QElapsedTimer;
class QLineEdit;
class QTreeWidgetItem;
class TreeItem;

// The main window, "Lumenforge Connect": a frameless dialog with the
// workspace bar, the robots panel and the page area. It is created once by the
// tray, without a Qt parent, and lives until the program ends. It owns the
// workspaces and, through them, the sessions and their child processes.
//
// The window is the front of the connection manager: its slots are the
// entry points of the flows, and it hands the work to small helpers of its
// own (the records, the sign-in rules, the page and bar builders, the
// dialogs).
class ConnectDialog : public QDialog
{
    Q_OBJECT

public:
    // `tray` receives minimizeToTray() through its minimizedToTray() slot.
    // With `autoSignIn` (the program started with --auto-start, which the
    // tray passes on) every usable stored workspace signs in at once.
    explicit ConnectDialog(QObject *tray, bool autoSignIn);
    ~ConnectDialog() override;

    // Creates a session of `workspace` for `robot` (taken over; null for the
    // sign-in session) at the tree row `index`, with its four pages, and
    // enters it in the workspace's sessions, replacing any under the same id.
    // With `deferPages` only the sign-in page is built now (see ensurePages).
    Session *createSession(Workspace *workspace, RobotInfo *robot, QModelIndex index,
                           bool deferPages = false);

    // Removes a workspace from the window and destroys it; with
    // `removeCredentials` its entry also leaves the credentials file.
    void deleteWorkspace(Workspace *workspace, bool removeCredentials);

    // Non-blocking dialogs; kinds 0 error, 1 information, 2 warning.
    void showMessageDialog(MessageDialogs::Kind kind, const QString &title, const QString &text);
    void showQuestionDialog(MessageDialogs::Kind kind, const QString &title, const QString &text,
                            std::function<void(bool)> answer);

    // The model, read by tests and by the tray.
    Workspace *current() const { return currentWorkspace; }
    const QMap<QString, Workspace *> &allWorkspaces() const { return workspaces; }
    const QList<QString> &order() const { return workspaceOrder; }
    const QMap<QString, Workspace *> &signedInByName() const { return workspacesByName; }
    bool isDialogShown() const { return dialogShown; }
    // Whether stored workspaces of a long credentials file are still being
    // built (see LoadAllAtOnce).
    bool isLoadingStored() const { return pendingLoad != nullptr; }
    // The page the page area shows.
    QWidget *shownPage() const { return currentPage; }
    // Whether rows of a long listing of `ws` are still to go in (see
    // ListAllAtOnce).
    bool isListing(const Workspace *ws) const;
    // Builds the log, empty and offline pages of a session that has none
    // yet: a workspace's sign-in session gets them only when it first needs
    // them, which keeps start-up with many workspaces short.
    void ensurePages(Session *s);

Q_SIGNALS:
    void connected(QString workspace);
    void minimizeToTray();

public Q_SLOTS:
    // Ends every robot connection and every child process, then quits the
    // application.
    void exit();
    // Tells the tray, then hides the window.
    void doHide();
    // Escape and the window manager's close: the window goes as by Close.
    void reject() override;
    // Starts a robot process for a session: its sign-in, or the connection
    // of the robot `robotId`.
    void handleConnect(Session *ws, QString robotId);
    // Adds a blank workspace and makes it current. Its bar entry goes at
    // `insertIndex` of the bar's layout (below the last workspace for -1),
    // and it takes the same place in order().
    Workspace *addConnect(int insertIndex);
    Workspace *addConnect();
    void handleWSClicked(QString id);

private Q_SLOTS:
    void receivedLog(Session *s, QString time, QString level, QString msg);
    void authFailed(Session *s);
    void robotSelected(Session *s, RobotInfo *robot);
    void robotsListed(Session *s, QList<RobotInfo *> robots);
    void robotSelectionChanged(Workspace *ws);
    void robotConnected(Session *s, RobotInfo *robot);
    void doOpenLogs(Session *s);
    void doClearLogs(Session *s);
    void doLockRobot(Session *s, bool locked);
    void doDisconnect(Session *s, bool exiting);
    void doConnectRobot(Session *s, QString id, QModelIndex index);
    void robotExited(Session *s, int exitCode, QProcess::ExitStatus exitStatus);

private:
    // A long credentials file is loaded in two goes: the window shows with
    // its first LoadedFirst entries and its last one (which becomes
    // current), and the entries between fill in from the event loop a few
    // milliseconds at a time, in file order, before the last one. Files of up
    // to LoadAllAtOnce entries load at once.
    static constexpr qsizetype LoadAllAtOnce = 64;
    static constexpr qsizetype LoadedFirst = 48;
    static constexpr qint64 LoadSliceNs = 8'000'000;
    static constexpr qsizetype LoadBatchMost = 1024;
    struct PendingLoad;

    void loadWorkspaces(bool autoSignIn);
    // Builds a stored workspace with its form filled, its entry in the bar at
    // `barIndex` (see addConnect).
    Workspace *addStored(const CredentialStore::StoredWorkspace &entry, int barIndex);
    // Fills a built workspace's sign-in form and records from its entry.
    void fillStored(Workspace *ws, const CredentialStore::StoredWorkspace &entry);
    // Builds more of the pending stored workspaces, for about LoadSliceNs,
    // puts what was built into the bar when enough waits, and signs those in
    // when the program was started so.
    void loadMoreWorkspaces();
    // A new blank workspace with its bar entry and sign-in session, not yet
    // in the bar or the containers.
    Workspace *buildWorkspace();
    // Enters a built workspace in the containers and its entry in the bar at
    // `insertIndex` (see addConnect).
    void placeWorkspace(Workspace *ws, int insertIndex);
    // Whether the file's entry `key` belongs to a stored workspace not
    // built yet.
    bool isPendingEntry(const QString &key) const;
    // Whether the workspace's robots were listed and it has not signed out.
    bool isSignedIn(const Workspace *ws) const;
    // The workspace other than `except` that is signed in, or signing in, to
    // `host` (host names compare without regard to case), or null.
    Workspace *hostHolder(const QString &host, const Workspace *except) const;
    // The page the page area shows while `ws` is current: its current
    // robot's page, or else its sign-in session's.
    QWidget *pageOf(Workspace *ws);
    // Frees the workspace's retired sessions once control is back in the
    // event loop (a disconnect may be running inside one of their signals).
    void disposeRetiredLater(Workspace *ws);
    // Takes `ws` out of the index of signed-in workspaces.
    void forgetSignedIn(Workspace *ws);
    // Enters `ws` in that index under `host`, and under nothing else.
    void noteSignedIn(Workspace *ws, const QString &host);
    // Ends a live robot session as its row's Disconnect does: the session is
    // disconnected, and the row offers Connect again.
    void endConnection(Session *s);
    // A robot connection that ended before the robot connected: the row can
    // be connected again, the robot is not remembered for it, and the user
    // is told `text`.
    void connectionFailed(Session *s, const QString &text);
    // Writes the workspace's remembered robots to the file when the file
    // still lists one of `ids` for it (robots that dropped out of the list).
    void forgetInFile(Workspace *ws, const QList<QString> &ids);
    // Tells the user, once until a save succeeds again, that the credentials
    // file could not be written.
    void reportStoreResult(const QString &what, const QString &error, bool ok);
    // Hides the page shown and shows `page` instead.
    void showPage(QWidget *page);
    // Field validation of one of a session's sign-in fields.
    void validateField(Session *s, QLineEdit *field);
    // Return in a sign-in field: completes a bare name, then signs in.
    void submitSignIn(Session *s);
    void askRemoveWorkspace(Workspace *ws);
    void signOut(Workspace *ws);
    void wireRobotHandler(Session *s);
    // A sign-in that ended without a robot list or a refusal: the button
    // comes back and the user is told why.
    void signInEnded(Session *s, const QString &reason);
    void resetSignInButton(Session *s);
    // A robot's program could not be started for its connection.
    void robotStartFailed(Session *s, const QString &reason);
    void searchLog(Session *s, const QString &text);
    // Switches the robot's lock file, tells the user when that failed, and
    // sets the row's lock action to what is on disk. False when it failed.
    bool switchLock(Workspace *ws, const QString &robotId, bool locked);
    // Switches lock mode for a robot that has no session.
    void lockRow(Workspace *ws, const QString &robotId, bool locked);
    void refreshBadge(Workspace *ws);
    // Puts the keyboard in the first empty field of the sign-in form `ws`
    // shows, or on Sign In when the form is filled.
    void focusSignInForm(Workspace *ws);
    // After a sign-in, the robots tree takes the keyboard when the form that
    // had it is gone (or nothing in the window had it, or the title bar).
    void focusRobotsAfterSignIn(Workspace *ws);
    // Names for screen readers of the window's own controls.
    void setUpAccessibility();
    // Builds the workspace's robots tree when it has none yet: a stored
    // workspace gets it when it is first shown or first signs in, which
    // keeps start-up with thousands of them short.
    void ensureTree(Workspace *ws);
    // Makes, wires and places the widget of the pending robot row `item`.
    TreeItem *makeRow(Workspace *ws, QTreeWidgetItem *item);

    // The rows of a listing go in at once when it brings at most
    // ListAllAtOnce new robots. A longer one gets them from the event loop,
    // in list order, about ListSliceNs of work at a time (the first slice
    // brings ListFirstRows rows at most: the widgets of the rows in view are
    // made with them); only once every row is in does a sign-in listing
    // reconnect the robots remembered when it came. The rest of a listing
    // still being built goes in at once when another listing comes for the
    // workspace or Connect All is asked for; removing the workspace (or
    // signing out) and quitting drop it.
    static constexpr qsizetype ListAllAtOnce = 500;
    static constexpr qsizetype ListFirstRows = 100;
    static constexpr qint64 ListSliceNs = 4'000'000;
    struct PendingListing;
    // Adds rows for the listing's robots still without one, in one insert:
    // all of them, or, with a `clock`, until it passes ListSliceNs. True
    // once every robot has its row.
    bool addListedRows(Workspace *ws, PendingListing &listing, const QElapsedTimer *clock);
    // What a sign-in listing does once all its rows are in: reconnects the
    // remembered robots and forgets those no longer offered.
    void finishListing(Workspace *ws, PendingListing &listing);
    // Builds and finishes the rest of the listing under way for `ws`, if any.
    void completeListing(Workspace *ws);
    // One slice of the listings under way.
    void continueListings();
    // The listings under way, by workspace id, and the timer that builds them.
    std::map<QString, std::unique_ptr<PendingListing>> pendingListings;
    QTimer listingTimer;
    // The row widget of a session, or null.
    TreeItem *rowOf(const Session *s) const;
    TreeItem *rowOf(const Workspace *ws, const QString &robotId) const;

    std::unique_ptr<Ui::ConnectDialog> ui;
    QFont regularFont;
    QFont semiBoldFont;

    Workspace *currentWorkspace = nullptr;
    QMap<QString, Workspace *> workspaces;
    QMap<QString, Workspace *> workspacesByName;
    QList<QString> workspaceOrder;

    // Holds the sign-in pages of stored workspaces until they are first
    // shown: hidden and outside the window, so that thousands of them are
    // neither laid out nor styled at start-up.
    std::unique_ptr<QWidget> pageShelf;

    // The robots tree and the page the window shows; they start as the
    // form's placeholders.
    QPointer<QWidget> currentTree;
    QPointer<QWidget> currentPage;

    // Set while loadWorkspaces builds the stored workspaces: only the last
    // one built is made current, once.
    bool loading = false;
    // The stored workspaces still to be built, and the timer that builds them.
    std::unique_ptr<PendingLoad> pendingLoad;
    QTimer loadTimer;

    // Set while a message or question dialog of this window is up.
    bool dialogShown = false;
    QList<QPointer<QDialog>> openDialogs;

    // Dialogs wait here while another is up, and show one at a time; a
    // message with the title of one already waiting joins it.
    struct PendingDialog
    {
        bool question = false;
        MessageDialogs::Kind kind = MessageDialogs::Error;
        QString title;
        QString text;
        std::function<void(bool)> answer;
    };
    QList<PendingDialog> pendingDialogs;
    void showDialog(PendingDialog dialog);
    void dialogAnswered();

    // A failed save of the credentials file was reported and no save has
    // succeeded since.
    bool storeFailureShown = false;
};
