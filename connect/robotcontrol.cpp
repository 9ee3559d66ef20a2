/*
 * Builds the robot and agent programs' command lines, turns robot ids and workspace or robot names
 * into single file-name components, and keeps per-robot lock files in the lock folder. Lock state
 * lives only on disk: setLocked creates or removes a private regular file, isLocked checks one id
 * with lstat, and LockedRobots reads the folder once so that many ids can be checked against one
 * listing. lockFileName is the one mapping that all three use, so the name setLocked writes is the
 * name the checks look for. reconcile compares the tree's rows with a fresh listing, and
 * logDirectory places each robot's logs two levels under the logs folder.
 */
#include "robotcontrol.h"

#include "configpaths.h"
#include "logline.h"
#include "records.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcRobotControl, "lumenforge.robots")

namespace RobotControl {

// Each value is its own argument, so a user or host holding spaces stays one entry; "--lock" is
// appended only when locked, making eight entries instead of seven.
QStringList robotArguments(const QString &user, const QString &host, bool locked)
{
    QStringList args{
        QStringLiteral("connect"), QStringLiteral("-i"),        user, QStringLiteral("-w"), host,
        QStringLiteral("--stdin"), QStringLiteral("--remember")};
    if (locked)
        args << QStringLiteral("--lock");
    return args;
}

// Six entries, with neither "--remember" nor "--lock"; login.password is not among them.
QStringList agentArguments(const LoginInfo &login)
{
    return {QStringLiteral("connect"), QStringLiteral("-i"), login.identity,
            QStringLiteral("-w"),      login.workspace,      QStringLiteral("--stdin")};
}

namespace {

// The longest file name the file systems in use take, in bytes.
constexpr qsizetype MaxNameBytes = 255;

QString tr(const char *text)
{
    return QCoreApplication::translate("RobotControl", text);
}

QString lockSuffix()
{
    return QStringLiteral(".lock");
}

// Only ASCII letters, digits, "_" and "-" pass, so every byte of a multibyte UTF-8 sequence falls
// outside these ranges and gets escaped.
bool isUnreserved(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
}

// "%", then the UTF-8 bytes of `text` with every byte but letters, digits, "_"
// and "-" written as %XX: one component of [A-Za-z0-9_%-], one text to one
// name. When that is longer than maxBytes it is cut (never inside a %XX) and
// ends in "~" and the SHA-256 of the text, which keeps names apart as well;
// "~" appears in no uncut name. Text that is not valid UTF-16 (a lone
// surrogate, which UTF-8 cannot carry) is named by the hash of its UTF-16
// units alone.
QString encodedName(const QString &text, qsizetype maxBytes)
{
    if (!text.isValidUtf16()) {
        const QByteArray units(reinterpret_cast<const char *>(text.utf16()),
                               text.size() * qsizetype(sizeof(char16_t)));
        // The "%~" prefix cannot collide with a plain name, since neither isPlainId nor
        // isPlainFolderName accepts a leading "%", or with an uncut encoded name, which never
        // holds "~".
        return QStringLiteral("%~") +
               QString::fromLatin1(
                   QCryptographicHash::hash(units, QCryptographicHash::Sha256).toHex());
    }
    const QByteArray utf8 = text.toUtf8();
    QByteArray out(1, '%');
    out.reserve(1 + utf8.size() * 3);
    for (const char c : utf8) {
        if (isUnreserved(c)) {
            out += c;
        } else {
            out += '%';
            // For example, a space (0x20) becomes "%20", and byte 0x0a becomes "a", padded to
            // "0a", then "%0A".
            out += QByteArray::number(uchar(c), 16).rightJustified(2, '0').toUpper();
        }
    }
    if (out.size() <= maxBytes)
        return QString::fromLatin1(out);
    // The hex hash is 64 characters; with maxBytes 250 (255 minus ".lock"), out is cut to 250 - 1
    // - 64 = 185 bytes, and "~" plus the hash bring it back to exactly 250.
    const QByteArray hash = QCryptographicHash::hash(utf8, QCryptographicHash::Sha256).toHex();
    out.truncate(maxBytes - 1 - hash.size());
    // A "%" in the last two bytes means an escape was cut in half, so it is dropped whole; escape
    // > 0 keeps the leading "%" marker.
    const qsizetype escape = out.lastIndexOf('%');
    if (escape > 0 && escape > out.size() - 3)
        out.truncate(escape);
    return QString::fromLatin1(out + '~' + hash);
}

bool isPlainId(const QString &id)
{
    // The first character may not be ".", so ".", ".." and hidden names get encoded; all
    // characters are ASCII, so size() counts bytes, and the ".lock" suffix is counted too.
    static const QRegularExpression plain(QStringLiteral(R"(\A[A-Za-z0-9_-][A-Za-z0-9._-]*\z)"));
    return id.size() + lockSuffix().size() <= MaxNameBytes && plain.match(id).hasMatch();
}

bool isPlainFolderName(const QString &name)
{
    // A leading "%" is refused so that a plain name never looks like an encoded one.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.startsWith(QLatin1Char('%')) || !name.isValidUtf16())
        return false;
    for (const QChar c : name) {
        if (c == QLatin1Char('/') || c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    }
    // The limit is on UTF-8 bytes, not characters: "é" takes two.
    return name.toUtf8().size() <= MaxNameBytes;
}

// The message is both logged and returned, so the caller can show the same text.
LockResult lockFailure(const QString &path, bool locked, const QString &reason)
{
    const QString text = locked ? tr("The lock file %1 could not be written: %2.")
                                : tr("The lock file %1 could not be removed: %2.");
    const QString error = text.arg(path, reason);
    qCWarning(lcRobotControl, "%s", qUtf8Printable(error));
    return LockResult{false, error};
}

} // namespace

// For example, "robot-1" gives "robot-1.lock" and "a b" gives "%a%20b.lock"; an empty id has no
// file.
QString lockFileName(const QString &robotId)
{
    if (robotId.isEmpty())
        return QString();
    if (isPlainId(robotId))
        return robotId + lockSuffix();
    return encodedName(robotId, MaxNameBytes - lockSuffix().size()) + lockSuffix();
}

QString lockFilePath(const QString &robotId)
{
    if (robotId.isEmpty())
        return QString();
    return ConfigPaths::robotLockDir() + QLatin1Char('/') + lockFileName(robotId);
}

// lstat does not follow links, so a link in the lock's place does not count as a lock; a missing
// folder gives false.
bool isLocked(const QString &robotId)
{
    if (robotId.isEmpty())
        return false;
    struct stat info
    {
    };
    return ::lstat(QFile::encodeName(lockFilePath(robotId)).constData(), &info) == 0 &&
           S_ISREG(info.st_mode);
}

// A folder that cannot be opened leaves names empty, so contains() is false for every id.
LockedRobots::LockedRobots()
{
    DIR *dir = ::opendir(QFile::encodeName(ConfigPaths::robotLockDir()).constData());
    if (!dir)
        return;
    const auto closeDir = qScopeGuard([dir] { ::closedir(dir); });
    while (const dirent *entry = ::readdir(dir)) {
        bool regular = entry->d_type == DT_REG;
        // Some file systems report no type; fstatat then decides without following links.
        if (entry->d_type == DT_UNKNOWN) {
            // As isLocked() looks: a link is not followed.
            struct stat info
            {
            };
            regular = ::fstatat(::dirfd(dir), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                      S_ISREG(info.st_mode);
        }
        if (regular)
            names.insert(QFile::decodeName(entry->d_name));
    }
}

// Files added to the folder after construction are not seen; this is a snapshot.
bool LockedRobots::contains(const QString &robotId) const
{
    return !names.isEmpty() && !robotId.isEmpty() && names.contains(lockFileName(robotId));
}

LockResult setLocked(const QString &robotId, bool locked)
{
    const QString path = lockFilePath(robotId);
    if (robotId.isEmpty())
        return lockFailure(path, locked, tr("the robot has no id"));
    const QString dir = ConfigPaths::robotLockDir();
    if (locked) {
        // Only locking creates the folder; unlocking with no folder succeeds below.
        if (const QString problem = ConfigPaths::makePrivateDirs(dir); !problem.isEmpty())
            return lockFailure(path, locked, problem);
    }
    // Every later step works relative to this descriptor, so all of them act on the same folder
    // even if its path is replaced meanwhile.
    const int dirFd =
        ::open(QFile::encodeName(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0) {
        if (!locked && errno == ENOENT)
            return {}; // no folder, no lock file
        return lockFailure(path, locked, qt_error_string(errno));
    }
    const auto closeDir = qScopeGuard([dirFd] { ::close(dirFd); });
    // The name is one component: whatever the id holds, the file is in dir.
    const QByteArray name = QFile::encodeName(lockFileName(robotId));

    if (!locked) {
        struct stat info
        {
        };
        if (::fstatat(dirFd, name.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT)
                return {};
            return lockFailure(path, locked, qt_error_string(errno));
        }
        // Only a regular file is removed. An ENOENT from unlinkat means the file was already
        // removed, which still counts as unlocked.
        if (!S_ISREG(info.st_mode))
            return lockFailure(path, locked, tr("it is not a regular file, so it was left alone"));
        if (::unlinkat(dirFd, name.constData(), 0) != 0 && errno != ENOENT)
            return lockFailure(path, locked, qt_error_string(errno));
        return {};
    }

    // Never through a link, and never waiting on a pipe.
    const int fd = ::openat(dirFd, name.constData(),
                            O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC,
                            S_IRUSR | S_IWUSR);
    if (fd < 0) {
        // ELOOP comes from O_NOFOLLOW meeting a link; ENXIO comes from O_NONBLOCK with write
        // access on a pipe that has no reader.
        if (errno == ELOOP)
            return lockFailure(path, locked, tr("a link is in its place"));
        if (errno == ENXIO)
            return lockFailure(path, locked, tr("it is not a regular file"));
        return lockFailure(path, locked, qt_error_string(errno));
    }
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
        return lockFailure(path, locked, qt_error_string(errno));
    if (!S_ISREG(info.st_mode))
        return lockFailure(path, locked, tr("it is not a regular file"));
    // A second hard link means truncating or chmod would also change the file at another path, so
    // that is refused.
    if (info.st_nlink != 1)
        return lockFailure(path, locked,
                           tr("it is also linked from elsewhere, so it was left alone"));
    // An existing lock is emptied and set to 0600; each call is skipped when already true, so
    // locking twice succeeds.
    if (info.st_size != 0 && ::ftruncate(fd, 0) != 0)
        return lockFailure(path, locked, qt_error_string(errno));
    if ((info.st_mode & 07777) != (S_IRUSR | S_IWUSR) && ::fchmod(fd, S_IRUSR | S_IWUSR) != 0)
        return lockFailure(path, locked, qt_error_string(errno));
    return {};
}

// For example, rows ["a","b","a"] with a listing of b, c and c hide rows 0 and 2 and add c once. A
// row id counts as present even when that row is hidden.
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

QString logFolderName(const QString &name)
{
    // For example, "Main" stays as it is, while "../x" becomes "%%2E%2E%2Fx", one component that
    // cannot climb out of its folder.
    return isPlainFolderName(name) ? name : encodedName(name, MaxNameBytes);
}

QString logDirectory(const QString &workspaceName, const QString &robotName)
{
    return ConfigPaths::logsDir() + QLatin1Char('/') + logFolderName(workspaceName) +
           QLatin1Char('/') + logFolderName(robotName);
}

} // namespace RobotControl
