/*
 * Derives the autostart entry's path from the given home and installs, removes or checks that one
 * file; its presence alone is the on/off state. install makes missing folders private, copies the
 * compiled-in entry only when none exists, then restricts the file's mode.
 */
#include "autostart.h"

#include "configpaths.h"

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
    // ~/.config may be missing too on a fresh home; folders made here are
    // private to the user, whatever the umask.
    if (const QString problem = ConfigPaths::makePrivateDirs(directory(home)); !problem.isEmpty())
        qCWarning(lcAutoStart, "%s", qUtf8Printable(problem));

    const QString path = filePath(home);
    // QFile::copy does not overwrite, so the existence check keeps an entry already in place from
    // counting as a failed write.
    if (!QFile::exists(path) && !QFile::copy(ResourcePath, path))
        qCWarning(lcAutoStart) << "Cannot write" << path;

    // Applied to an entry that was already there too, not only to a fresh copy.
    if (QFile::exists(path)) {
        if (const QString problem = ConfigPaths::makeFilePrivate(path); !problem.isEmpty())
            qCWarning(lcAutoStart, "%s", qUtf8Printable(problem));
    }
    return QFile::exists(path);
}

bool remove(const QString &home)
{
    const QString path = filePath(home);
    // The result of the removal is ignored; a missing file counts as removed, so removing twice
    // returns true.
    QFile::remove(path);
    return !QFile::exists(path);
}

bool isInstalled(const QString &home)
{
    return QFile::exists(filePath(home));
}

} // namespace AutoStart
