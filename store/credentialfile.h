// Reading and writing the bytes of a credentials file, guarded: nothing here
// knows YAML. Private to the store.
#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace CredentialStore {

// A credentials file that exists but cannot be used: not a regular file,
// larger than MaxFileSize, unreadable, not UTF-8 text, or (credentials.yaml)
// holding a single value or a list instead of a set of keys.
class FileError : public std::runtime_error
{
public:
    FileError(const QString &path, const QString &reason);
    ~FileError() noexcept override;

    // The file, and why it cannot be used, as a phrase for the user.
    QString path() const { return m_path; }
    QString reason() const { return m_reason; }

private:
    QString m_path;
    QString m_reason;
};

// The whole content of the credentials file at `path`, at most MaxFileSize
// bytes, into *bytes. Returns false when there is no such file. Throws
// FileError when the path holds something else than a regular file, or a
// file that is too large or cannot be read: a pipe would block the caller,
// and a device or a huge file would be read until memory runs out.
//
// *steady (when given) tells whether the bytes are one state of the file:
// false when the file changed while it was read (its size, times or inode
// differ before and after, or the bytes read are not its size) or the path
// names another file afterwards, as when another program rewrites it.
bool readCredentialsFile(const QString &path, QByteArray *bytes, bool *steady = nullptr);

// Whether a YAML parser may be given `bytes`: yaml-cpp takes a text holding a
// NUL byte, or one that starts with a UTF-16 byte order mark, for UTF-16 or
// UTF-32 and reads nonsense from it.
bool isUtf8Text(const QByteArray &bytes);

// Replaces the file at `path` with `text`, atomically (a temporary file
// renamed over the old one), ending with mode 0600; missing folders are made
// 0700. A link is written through to the file it names. Returns the reason as
// a phrase for the user when it fails, having changed nothing: a dangling
// link, a read-only file, a folder or file that cannot be written (a full
// disk included). Returns an empty string on success.
QString writeCredentialsFile(const QString &path, const QByteArray &text);

} // namespace CredentialStore
