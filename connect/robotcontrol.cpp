#include "robotcontrol.h"

#include "configpaths.h"
#include "records.h"
#include "statusdialog.h"

#include <QDir>
#include <QFile>
#include <QSet>

namespace RobotControl {

QStringList robotArguments(const QString &user, const QString &host, bool locked)
{
    QStringList args{
        QStringLiteral("connect"), QStringLiteral("-i"),        user, QStringLiteral("-w"), host,
        QStringLiteral("--stdin"), QStringLiteral("--remember")};
    if (locked)
        args << QStringLiteral("--lock");
    return args;
}

QStringList agentArguments(const LoginInfo &login)
{
    return {QStringLiteral("connect"), QStringLiteral("-i"), login.identity,
            QStringLiteral("-w"),      login.workspace,      QStringLiteral("--stdin")};
}

QString lockFilePath(const QString &robotId)
{
    return QStringLiteral("%1/%2.lock").arg(ConfigPaths::robotLockDir(), robotId);
}

bool isLocked(const QString &robotId)
{
    return !robotId.isEmpty() && QFile::exists(lockFilePath(robotId));
}

bool setLocked(const QString &robotId, bool locked)
{
    if (robotId.isEmpty())
        return false;
    const QString dir = ConfigPaths::robotLockDir();
    if (!QDir().mkpath(dir))
        return false;
    QFile file(lockFilePath(robotId));
    if (!locked)
        return !file.exists() || file.remove();
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate);
}

Reconciliation reconcile(const QStringList &rowIds, const QList<RobotInfo> &listed)
{
    Reconciliation result;
    QSet<QString> offered;
    for (const RobotInfo &robot : listed)
        offered.insert(robot.id);
    QSet<QString> present(rowIds.cbegin(), rowIds.cend());
    for (int i = 0; i < rowIds.size(); ++i) {
        if (!offered.contains(rowIds.at(i)))
            result.rowsToHide.append(i);
    }
    for (const RobotInfo &robot : listed) {
        if (present.contains(robot.id))
            continue;
        present.insert(robot.id);
        result.rowsToAdd.append(robot);
    }
    return result;
}

QString formatLogLine(const QString &time, const QString &level, const QString &msg)
{
    // The same line as the status dialog's.
    return statusLogLine(time, level, msg);
}

QString logDirectory(const QString &workspaceName, const QString &robotName)
{
    return ConfigPaths::logsDir() + QStringLiteral("/%1/%2").arg(workspaceName, robotName);
}

} // namespace RobotControl
