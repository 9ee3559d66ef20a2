#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// Where the program keeps its state: everything lives under
// ~/.config/lumenforge/ of the home directory the call sees. Each function
// takes the home directory from QDir::homePath() at the time of the call, so
// a test that changes HOME gets its own tree.
//
// The state holds secrets, so every folder the program creates is private to
// the user (0700) and every file it writes is 0600, whatever the umask: every
// writer makes its folder with makePrivateDirs() and its file private with
// makeFilePrivate() (or creates it 0600 itself).
namespace ConfigPaths {

// ~/.config/lumenforge
inline QString configDir(const QString &home = QDir::homePath())
{
    return home + QStringLiteral("/.config/lumenforge");
}

// The workspaces the user signed into, shared with lumenforge-robot.
inline QString credentialsYaml(const QString &home = QDir::homePath())
{
    return configDir(home) + QStringLiteral("/credentials.yaml");
}

// The credentials file of an older release; only ever read.
inline QString credentialsJson(const QString &home = QDir::homePath())
{
    return configDir(home) + QStringLiteral("/credentials.json");
}

// The tray's own settings: window position, size and maximised state.
inline QString traySettingsFile(const QString &home = QDir::homePath())
{
    return configDir(home) + QStringLiteral("/tray/tray.ini");
}

// One empty "<robot id>.lock" file per robot in lock mode.
inline QString robotLockDir(const QString &home = QDir::homePath())
{
    return configDir(home) + QStringLiteral("/tray/robots");
}

// The robots' log folders, one level per workspace and one per robot; written
// by the robot programs, only opened by the tray.
inline QString logsDir(const QString &home = QDir::homePath())
{
    return configDir(home) + QStringLiteral("/logs");
}

// Creates the folder `dir` and every missing folder above it with mode 0700
// (only the owner may enter or list it), whatever the umask. Folders that
// already exist are left as they are. Returns an empty text on success,
// otherwise why it failed, naming the folder.
inline QString makePrivateDirs(const QString &dir)
{
    QStringList missing;
    for (QString at = QDir::cleanPath(dir);;) {
        struct stat info
        {
        };
        if (::stat(QFile::encodeName(at).constData(), &info) == 0) {
            if (!S_ISDIR(info.st_mode))
                return QCoreApplication::translate("ConfigPaths", "%1 is not a folder").arg(at);
            break;
        }
        missing.prepend(at);
        const QString parent = QFileInfo(at).absolutePath();
        if (parent == at)
            break;
        at = parent;
    }
    for (const QString &at : std::as_const(missing)) {
        const QByteArray name = QFile::encodeName(at);
        if (::mkdir(name.constData(), S_IRWXU) != 0) {
            const int error = errno;
            if (error == EEXIST && QFileInfo(at).isDir())
                continue; // made by someone else meanwhile: not ours to change
            return QCoreApplication::translate("ConfigPaths",
                                               "the folder %1 cannot be created (%2)")
                .arg(at, qt_error_string(error));
        }
        // A umask can only take bits away; put the owner's back.
        const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0 || ::fchmod(fd, S_IRWXU) != 0) {
            const QString reason = qt_error_string(errno);
            if (fd >= 0)
                ::close(fd);
            return QCoreApplication::translate("ConfigPaths",
                                               "the mode of the folder %1 cannot be set (%2)")
                .arg(at, reason);
        }
        ::close(fd);
    }
    return {};
}

// Gives the regular file at `path` mode 0600 (read and write for the owner
// only). A link is not followed. Returns an empty text on success, otherwise
// why it failed, naming the file.
inline QString makeFilePrivate(const QString &path)
{
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const QString reason = qt_error_string(errno);
        return QCoreApplication::translate("ConfigPaths", "%1 cannot be opened (%2)")
            .arg(path, reason);
    }
    struct stat info
    {
    };
    QString problem;
    if (::fstat(fd, &info) != 0) {
        const QString reason = qt_error_string(errno);
        problem = QCoreApplication::translate("ConfigPaths", "%1 cannot be examined (%2)")
                      .arg(path, reason);
    } else if (!S_ISREG(info.st_mode)) {
        problem = QCoreApplication::translate("ConfigPaths", "%1 is not a regular file").arg(path);
    } else if ((info.st_mode & 07777) != (S_IRUSR | S_IWUSR) &&
               ::fchmod(fd, S_IRUSR | S_IWUSR) != 0) {
        const QString reason = qt_error_string(errno);
        problem = QCoreApplication::translate("ConfigPaths", "the mode of %1 cannot be set (%2)")
                      .arg(path, reason);
    }
    ::close(fd);
    return problem;
}

} // namespace ConfigPaths
