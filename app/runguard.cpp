#include "runguard.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// Whether the directory at path is one that only this user controls: owned by
// the effective user, and writable by nobody else (with privateOnly, not even
// enterable by anyone else). follow decides whether a symbolic link at path is
// followed or refused.
bool checkOwnDirectory(const QString &path, bool follow, bool privateOnly, QString *reason)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st
    {
    };
    const int rc = follow ? ::stat(native.constData(), &st) : ::lstat(native.constData(), &st);
    if (rc != 0) {
        *reason = QStringLiteral("%1: %2").arg(path, systemError(errno));
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        *reason = QStringLiteral("%1 is not a directory").arg(path);
        return false;
    }
    const mode_t forbidden = privateOnly ? mode_t(S_IRWXG | S_IRWXO) : mode_t(S_IWGRP | S_IWOTH);
    if (st.st_uid != ::geteuid() || (st.st_mode & forbidden) != 0) {
        *reason = QStringLiteral("%1 is not a private directory of this user").arg(path);
        return false;
    }
    return true;
}

int openKeyFile(const QString &path)
{
    int fd;
    do {
        fd = ::open(QFile::encodeName(path).constData(),
                    O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NOCTTY, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// A key file opened and locked with flock(operation), or why not.
struct KeyFileLock
{
    int fd = -1;
    int openErrno = 0; // the file could not be opened
    int lockErrno = 0; // it was opened but not locked (closed again)

    QString failure(const QString &path) const
    {
        return openErrno ? QStringLiteral("cannot open %1: %2").arg(path, systemError(openErrno))
                         : QStringLiteral("cannot lock %1: %2").arg(path, systemError(lockErrno));
    }
};

KeyFileLock lockKeyFile(const QString &path, int operation)
{
    KeyFileLock lock;
    const int fd = openKeyFile(path);
    if (fd < 0) {
        lock.openErrno = errno;
        return lock;
    }
    int rc;
    do {
        rc = ::flock(fd, operation);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
        lock.lockErrno = errno;
        ::close(fd);
        return lock;
    }
    lock.fd = fd;
    return lock;
}

} // namespace

QString RunGuard::generateKeyHash(const QString &key, const QString &salt)
{
    QByteArray data = key.toUtf8();
    data.append(salt.toUtf8());
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha1).toHex());
}

QString RunGuard::keyDirectory(QString *reason)
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty()) {
        if (QDir::isRelativePath(runtime)) {
            *reason = QStringLiteral("XDG_RUNTIME_DIR (%1) is not an absolute path").arg(runtime);
            return QString();
        }
        return checkOwnDirectory(runtime, true, false, reason) ? runtime : QString();
    }

    // TMPDIR as given: QDir::tempPath() would turn a missing one into "".
    QString tmp = qEnvironmentVariable("TMPDIR");
    if (tmp.isEmpty())
        tmp = QStringLiteral("/tmp");
    const QString own =
        QDir::cleanPath(tmp) + QStringLiteral("/lumenforge-") + QString::number(::geteuid());
    if (::mkdir(QFile::encodeName(own).constData(), 0700) != 0 && errno != EEXIST) {
        *reason = QStringLiteral("cannot create %1: %2").arg(own, systemError(errno));
        return QString();
    }
    // Someone else may have made it first: it counts only when it is ours.
    return checkOwnDirectory(own, false, true, reason) ? own : QString();
}

QString RunGuard::keyFilePath(const QString &directory, const QString &name)
{
    return directory + QStringLiteral("/lumenforge-") + name + QStringLiteral(".lock");
}

RunGuard::RunGuard(const QString &appKey)
    : key(appKey), memLockKey(generateKeyHash(appKey, QStringLiteral("_memLockKey"))),
      sharedmemKey(generateKeyHash(appKey, QStringLiteral("_sharedmemKey")))
{
}

RunGuard::~RunGuard()
{
    release();
}

int RunGuard::acquireMemLock(const QString &directory)
{
    const QString path = keyFilePath(directory, memLockKey);
    const KeyFileLock lock = lockKeyFile(path, LOCK_EX);
    if (lock.fd < 0)
        error = lock.failure(path);
    return lock.fd;
}

int RunGuard::lockInstanceFile(const QString &directory, bool *held)
{
    const QString path = keyFilePath(directory, sharedmemKey);
    const KeyFileLock lock = lockKeyFile(path, LOCK_EX | LOCK_NB);
    *held = lock.lockErrno == EWOULDBLOCK;
    if (lock.fd < 0 && !*held)
        error = lock.failure(path);
    return lock.fd;
}

bool RunGuard::isAnotherRunning()
{
    error.clear();
    if (instanceFd >= 0)
        return false;

    const QString directory = keyDirectory(&error);
    if (directory.isEmpty())
        return false;

    const int memLock = acquireMemLock(directory);
    if (memLock < 0)
        return false;
    bool held = false;
    const int probe = lockInstanceFile(directory, &held);
    if (probe >= 0)
        ::close(probe);
    ::close(memLock);
    return held;
}

bool RunGuard::tryToRun()
{
    if (isAnotherRunning() || !error.isEmpty())
        return false;
    if (instanceFd >= 0)
        return true;

    const QString directory = keyDirectory(&error);
    if (directory.isEmpty())
        return false;
    const int memLock = acquireMemLock(directory);
    if (memLock < 0)
        return false;
    // Another instance may have taken the slot since the probe: then this one
    // lost the race and does not run.
    bool held = false;
    instanceFd = lockInstanceFile(directory, &held);
    ::close(memLock);
    return instanceFd >= 0;
}

void RunGuard::release()
{
    if (instanceFd >= 0) {
        ::close(instanceFd);
        instanceFd = -1;
    }
}
