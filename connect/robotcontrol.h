// The decisions behind signing in and connecting robots that need no window:
// the child programs' argument lists, lock mode on disk, the reconciliation
// of a robot listing with the rows a tree already has, and the log line.
#pragma once

#include "robotinfo.h"

#include <QList>
#include <QSet>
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

// The outcome of switching lock mode on disk.
struct LockResult
{
    bool ok = true;
    // Why it failed, as a sentence for the user that names the lock file;
    // empty when ok.
    QString error;

    explicit operator bool() const { return ok; }
};

// The name of a robot's lock file inside the robots folder. A robot id comes
// from another program, so it never reaches the file system as it is unless
// it is plain: an id of letters, digits, ".", "_" and "-" that does not start
// with "." and leaves the name within 255 bytes keeps the name "<id>.lock".
// Any other id is encoded: "%" (which no plain id holds), then the id's UTF-8
// bytes with every byte outside letters, digits, "_" and "-" written as %XX,
// then ".lock". An encoded form that would not fit is cut (at a whole %XX)
// and given "~" and the SHA-256 of the id in hexadecimal. Different ids
// always get different names; every name is one component, never "." or
// "..". The empty id has no lock file (an empty name).
QString lockFileName(const QString &robotId);
// ~/.config/lumenforge/tray/robots/ and lockFileName(robotId).
QString lockFilePath(const QString &robotId);
// Whether the robot is in lock mode: a regular file (a link is not followed)
// is at its lock file path. The empty id of a sign-in form is never locked.
bool isLocked(const QString &robotId);
// isLocked() for many robots at once, as the robots folder is when made: the
// folder is read once, so a listing of thousands of robots costs no file
// system call per robot.
class LockedRobots
{
public:
    LockedRobots();
    bool contains(const QString &robotId) const;

private:
    QSet<QString> names; // the regular files in the folder
};
// Creates the lock file empty (its folders 0700, the file 0600), or removes
// it. A link at the lock file path is never followed, and only a regular file
// is truncated or removed. Fails (with a reason naming the file) when the
// file system refuses, when something other than a regular file is in the
// way, and for the empty id. Removing a missing lock file succeeds.
LockResult setLocked(const QString &robotId, bool locked);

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

// One folder name of a log directory: the name as it is when it is one safe
// path component (not empty, not "." or "..", no "/" and no control
// character, not starting with "%", at most 255 bytes), otherwise encoded as
// lockFileName() encodes an id (without ".lock").
QString logFolderName(const QString &name);
// ~/.config/lumenforge/logs/<workspace>/<robot>, each name as logFolderName()
// gives it: always a folder two levels inside logs/.
QString logDirectory(const QString &workspaceName, const QString &robotName);

} // namespace RobotControl
