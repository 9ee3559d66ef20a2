#include "credentialfile.h"

#include "configpaths.h"
#include "storetext.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QScopeGuard>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace CredentialStore {

FileError::FileError(const QString &path, const QString &reason)
    : std::runtime_error(path.toStdString()), m_path(path), m_reason(reason)
{
}

FileError::~FileError() noexcept = default;

namespace {

// Whether two looks at a file saw the same file in the same state.
bool sameState(const struct stat &a, const struct stat &b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
           a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
           a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

} // namespace

bool readCredentialsFile(const QString &path, QByteArray *bytes, bool *steady)
{
    // O_NONBLOCK: opening a pipe must not wait for a writer (it is refused
    // below); it changes nothing for a regular file.
    const int fd = ::open(path.toUtf8().constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            return false;
        throw FileError(path,
                        tr("it cannot be opened for reading (%1)").arg(qt_error_string(errno)));
    }
    const auto closeFile = qScopeGuard([fd] { ::close(fd); });

    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0)
        throw FileError(path, tr("it cannot be examined (%1)").arg(qt_error_string(errno)));
    if (S_ISDIR(info.st_mode))
        throw FileError(path, tr("it is a folder, not a file"));
    if (!S_ISREG(info.st_mode))
        throw FileError(path, tr("it is not a regular file (a pipe, a device or a socket)"));
    const QString tooLarge =
        tr("it is larger than %1, far more than credentials take").arg(maxFileSizeText());
    if (info.st_size > MaxFileSize)
        throw FileError(path, tooLarge);

    // One byte more than allowed tells a file that grew since fstat().
    QByteArray content(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    qsizetype filled = 0;
    for (;;) {
        if (filled == content.size()) {
            if (content.size() > MaxFileSize)
                throw FileError(path, tooLarge);
            content.resize(qMin<qsizetype>(content.size() * 2 + 4096, MaxFileSize + 1));
        }
        const ssize_t got = ::read(fd, content.data() + filled, size_t(content.size() - filled));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            throw FileError(path, tr("it cannot be read (%1)").arg(qt_error_string(errno)));
        if (got == 0)
            break;
        filled += got;
    }
    content.truncate(filled);
    *bytes = content;
    if (steady) {
        struct stat after
        {
        };
        struct stat named
        {
        };
        *steady = filled == info.st_size && ::fstat(fd, &after) == 0 && sameState(info, after) &&
                  ::stat(path.toUtf8().constData(), &named) == 0 && sameState(info, named);
    }
    return true;
}

bool isUtf8Text(const QByteArray &bytes)
{
    return !bytes.contains('\0') && !bytes.startsWith("\xfe\xff") && !bytes.startsWith("\xff\xfe");
}

QString writeCredentialsFile(const QString &path, const QByteArray &text)
{
    // The folder holds secrets: when it (or a folder above it, such as
    // ~/.config) is missing, it is created so that only its owner may
    // enter it, whatever the umask allows. An existing folder keeps its
    // mode.
    const QString folder = QFileInfo(path).absolutePath();
    if (QString problem = ConfigPaths::makePrivateDirs(folder); !problem.isEmpty())
        return problem;

    // A link is written through to the file it names (the file is
    // replaced there and the link kept), but a dangling one would create
    // that file wherever it points. A file without its owner's write
    // permission was made read-only on purpose.
    const QByteArray name = QFile::encodeName(path);
    struct stat info
    {
    };
    if (::lstat(name.constData(), &info) == 0) {
        const bool link = S_ISLNK(info.st_mode);
        if (::stat(name.constData(), &info) != 0) {
            if (link && (errno == ENOENT || errno == ENOTDIR)) {
                return tr("it is a link to %1, which does not exist")
                    .arg(QFile::symLinkTarget(path));
            }
            return qt_error_string(errno);
        }
        if (S_ISREG(info.st_mode) && !(info.st_mode & S_IWUSR))
            return tr("it is read-only");
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // The temporary file starts with the old file's mode (or the umask's);
    // restrict it before any secret goes in.
    if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        file.cancelWriting();
        return file.errorString();
    }
    // QSaveFile::commit() renames the temporary file over the old one even
    // when flushing its buffer fails, so flush and sync here and give up
    // on any error: the old file must never be replaced by a partial one.
    errno = 0;
    if (file.write(text) != text.size() || !file.flush()) {
        // A short write leaves Qt without a reason; the system has one.
        QString error = errno != 0 ? qt_error_string(errno) : file.errorString();
        file.cancelWriting();
        return error;
    }
    if (::fsync(file.handle()) != 0) {
        QString error = qt_error_string(errno);
        file.cancelWriting();
        return error;
    }
    if (!file.commit())
        return file.errorString();
    return {};
}

} // namespace CredentialStore
