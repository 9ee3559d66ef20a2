#include "autostart.h"

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAutoStart, "lumenforge.autostart")

namespace AutoStart {

namespace {
const QString ResourcePath = QStringLiteral(":/resources/lumenforge.desktop");
}

QString directory(const QString &home)
{
    return home + QStringLiteral("/.config/autostart");
}

QString filePath(const QString &home)
{
    return directory(home) + QStringLiteral("/lumenforge.desktop");
}

bool install(const QString &home)
{
    const QString dir = directory(home);
    // mkpath rather than one level: a fresh home may not have ~/.config yet.
    if (!QDir(dir).exists() && !QDir().mkpath(dir))
        qCWarning(lcAutoStart) << "Cannot create" << dir;

    const QString path = filePath(home);
    if (!QFile::exists(path) && !QFile::copy(ResourcePath, path))
        qCWarning(lcAutoStart) << "Cannot write" << path;

    if (!QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                         QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                         QFileDevice::ReadOther))
        qCWarning(lcAutoStart) << "Cannot set the permissions of" << path;
    return QFile::exists(path);
}

bool remove(const QString &home)
{
    const QString path = filePath(home);
    QFile::remove(path);
    return !QFile::exists(path);
}

bool isInstalled(const QString &home)
{
    return QFile::exists(filePath(home));
}

} // namespace AutoStart
