// The main window's records: a workspace, its sessions and the last sign-in
// attempt. Plain structures without virtual functions and without Qt parents;
// their widgets belong to the window's widget tree.
#pragma once

#include "robotinfo.h"

#include <QList>
#include <QMap>
#include <QMetaType>
#include <QModelIndex>
#include <QString>

#include <memory>
#include <vector>

class ProcHandler;
class QAction;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QLoadingButton;
class LogAppender;
class QMenu;
class QPlainTextEdit;
class QTreeWidgetItem;
class QWidget;
class TreeWidget;
struct Workspace;

// The three values of a workspace's last sign-in attempt, as typed.
struct LoginInfo
{
    QString workspace; // the workspace host; key of its credentials entry
    QString identity;  // the user name
    QString password;  // in clear; never shown, logged or passed on a command line
};

// One robot of a workspace, or the workspace's sign-in form (robot id "").
struct Session
{
    // Creates a session of `owner` for `robotInfo` (taken over; a null one
    // becomes a robot with empty id and name) at the tree row `rowIndex`.
    Session(Workspace *owner, RobotInfo *robotInfo, const QModelIndex &rowIndex);
    // Ends what the session still runs: both handlers are disconnected from
    // everything, killed and deleted once control returns to the event loop
    // (never inside their own signal). Its pages are deleted the same way.
    ~Session();
    Session(const Session &) = delete;
    Session &operator=(const Session &) = delete;

    // The one place that starts over the session's children: releases the
    // earlier handlers (see releaseHandlers) and creates a new robot handler
    // and a new agent handler, both children of `parent`.
    void replaceHandlers(QObject *parent);
    // Disconnects, kills and schedules the deletion of the session's handlers,
    // leaving both pointers null.
    void releaseHandlers();

    Workspace *workspace;
    ProcHandler *robotProc = nullptr;
    ProcHandler *agentProc = nullptr;
    QWidget *currentPage = nullptr;
    QWidget *signInPage = nullptr;
    QLineEdit *workspaceEdit = nullptr;
    QLineEdit *usernameEdit = nullptr;
    QLineEdit *passwordEdit = nullptr;
    QLoadingButton *signInButton = nullptr;
    QWidget *logPage = nullptr;
    QPlainTextEdit *logView = nullptr;
    QWidget *emptyPage = nullptr;
    QWidget *offlinePage = nullptr;
    RobotInfo *robot = nullptr; // owned; never null
    QModelIndex index;
    bool connected = false;
    bool caseSensitive = false;
    bool wordMatch = false;

    // A sign-in runs: set by starting the robot program, cleared when the
    // robots are listed or the sign-in fails.
    bool signingIn = false;
    // Appends to logView in batches, within the view's line cap; a child of
    // the view.
    LogAppender *logAppender = nullptr;
};

// One workspace entry of the window: its bar entry, robots tree and sessions.
struct Workspace
{
    Workspace();
    // Destroys every session still held (see Session) and the workspace's
    // widgets: the bar entry and the robots tree.
    ~Workspace();
    Workspace(const Workspace &) = delete;
    Workspace &operator=(const Workspace &) = delete;

    // The session shown when the workspace is current: the one under
    // currentRobotId, or null.
    Session *currentSession() const { return sessions.value(currentRobotId); }

    // Replaces the last sign-in attempt.
    void setLogin(const LoginInfo &info);

    // Puts `session` in `sessions` under its robot's id; a session already
    // there is retired (kept until disposeRetired(), since a signal being
    // delivered may still refer to it).
    void insertSession(Session *session);
    // Takes `session` out of `sessions` without destroying it; it is retired.
    void retireSession(Session *session);
    // Ends the child processes of every session, held or retired.
    void releaseAllHandlers();
    // Destroys the retired sessions. Called once control has returned to the
    // event loop after they were retired, when nothing can refer to them.
    void disposeRetired();
    bool hasRetired() const { return !retired.empty(); }

    QString name;
    QString currentRobotId;
    QWidget *barEntry = nullptr;
    QLabel *badge = nullptr;
    QHBoxLayout *barLayout = nullptr;
    TreeWidget *tree = nullptr;
    QTreeWidgetItem *currentItem = nullptr;
    QMap<QString, Session *> sessions;
    QModelIndex headerIndex;
    QList<QString> rememberedRobots;
    QMenu *menu = nullptr;
    QAction *signOutAction = nullptr;
    QAction *removeAction = nullptr;
    bool agentStarted = false;
    QString id;
    LoginInfo *login = nullptr; // owned

    // The key of the workspace's entry in the credentials file: the host it
    // was loaded under or signed in with; empty while it has none. Removing
    // the workspace removes exactly this entry.
    QString credentialsKey;

private:
    // Sessions taken out of `sessions`; destroyed with the workspace.
    std::vector<std::unique_ptr<Session>> retired;
};

Q_DECLARE_METATYPE(Workspace *)
Q_DECLARE_METATYPE(Session *)

// Registers Workspace*, Session*, RobotInfo* and QList<RobotInfo*> with the
// meta-type system, so queued connections and signal spies can carry them.
void registerRecordTypes();
