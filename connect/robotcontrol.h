// The decisions behind signing in and connecting robots that need no window:
// the child programs' argument lists, lock mode on disk, the reconciliation
// of a robot listing with the rows a tree already has, and the log line.
#pragma once

#include "robotinfo.h"

#include <QList>
#include <QString>
#include <QStringList>

struct LoginInfo;

namespace RobotControl {

inline constexpr char RobotProgram[] = "lumenforge-robot";
inline constexpr char AgentProgram[] = "lumenforge-agent";

// The most lines a robot's log view keeps.
inline constexpr int MaxLogLines = 8192;

// "connect -i USER -w HOST --stdin --remember", then "--lock" when locked.
// The password is never an argument: it goes to the child's standard input.
QStringList robotArguments(const QString &user, const QString &host, bool locked);

// "connect -i USER -w HOST --stdin" for the workspace's agent.
QStringList agentArguments(const LoginInfo &login);

// ~/.config/lumenforge/tray/robots/<id>.lock
QString lockFilePath(const QString &robotId);
// Whether the robot is in lock mode (its lock file exists). The empty id of a
// sign-in form is never locked.
bool isLocked(const QString &robotId);
// Creates the lock file empty (and its folder), or removes it. False when the
// file system refused.
bool setLocked(const QString &robotId, bool locked);

// What a robot listing does to the rows a tree has.
struct Reconciliation
{
    QList<int> rowsToHide;      // positions in `rowIds` no longer offered
    QList<RobotInfo> rowsToAdd; // listed robots without a row, in list order
};
// `rowIds` are the ids of the existing rows in order (the placeholder row has
// the empty id); `listed` is the listing. A robot listed twice gets one row.
Reconciliation reconcile(const QStringList &rowIds, const QList<RobotInfo> &listed);

// "TIME LEVEL MSG", the level in upper case.
QString formatLogLine(const QString &time, const QString &level, const QString &msg);

// ~/.config/lumenforge/logs/<workspace>/<robot>, the names as they are.
QString logDirectory(const QString &workspaceName, const QString &robotName);

} // namespace RobotControl
