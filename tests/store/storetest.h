// Helpers shared by the credential store tests: a private home folder and
// small file utilities.
#pragma once

#include "credentialdocument.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <cstring>
#include <memory>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace StoreTest {

// CTest runs every test with its own HOME; a test binary started by hand gets
// a temporary one here, so no test ever touches a real user's files.
inline void ensurePrivateHome()
{
    static std::unique_ptr<QTemporaryDir> home;
    if (qEnvironmentVariableIsSet("LF_TEST_ROOT_DIR"))
        return;
    home = std::make_unique<QTemporaryDir>();
    QVERIFY(home->isValid());
    qputenv("HOME", home->path().toUtf8());
    QCOMPARE(QDir::homePath(), home->path());
}

inline QString configDir()
{
    return QDir::homePath() + QStringLiteral("/.config/lumenforge");
}

// Removes ~/.config/lumenforge and everything in it.
inline void clearConfig()
{
    QDir(configDir()).removeRecursively();
    QFile::remove(configDir()); // a test may have put a plain file there
    QVERIFY(!QFileInfo::exists(configDir()));
}

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(path));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The content of a file, or a null array when it does not exist.
inline QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray();
    QByteArray bytes = file.readAll();
    if (bytes.isNull())
        bytes = QByteArray(""); // existing but empty
    return bytes;
}

inline int modeOf(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// Replaces the migration's time stamp, checking its form on the way.
inline QByteArray maskTimestamp(QByteArray text)
{
    static const QRegularExpression stamp(
        QStringLiteral(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d\d\dZ)"));
    return QString::fromUtf8(text).replace(stamp, QStringLiteral("<TIME>")).toUtf8();
}

// Names of the files in the config folder: a failed or finished save must not
// leave a temporary file behind.
inline QStringList configFiles()
{
    return QDir(configDir())
        .entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot,
                   QDir::Name);
}

// Puts a Unix socket at `path`: it exists, yet nobody, root included, can
// open it for reading.
inline void makeSocketAt(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    QVERIFY(size_t(name.size()) < sizeof(address.sun_path));
    memcpy(address.sun_path, name.constData(), size_t(name.size()));
    QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)), 0);
    ::close(fd);
    QVERIFY(QFileInfo::exists(path));
}

// A valid credentials document just larger than the store reads.
inline QByteArray oversizedDocument()
{
    return "credentials:\n  a.example: {identity: i, password: cA==, robots: [r1]}\npadding: " +
           QByteArray(int(CredentialStore::MaxFileSize), 'x') + "\n";
}

// Puts at `path` what `what` names: "socket", "pipe" (a FIFO without a
// writer), "folder", "device" (a link to /dev/zero), "too large" (a valid
// document larger than the store reads), or else a file holding `what`.
inline void createAt(const QString &path, const QByteArray &what)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray name = QFile::encodeName(path);
    if (what == "socket")
        makeSocketAt(path);
    else if (what == "pipe")
        QCOMPARE(::mkfifo(name.constData(), 0600), 0);
    else if (what == "folder")
        QVERIFY(QDir().mkpath(path));
    else if (what == "device")
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
    else if (what == "too large")
        writeFile(path, oversizedDocument());
    else
        writeFile(path, what);
}

// What is at `path`, to check that nothing changed it: the content of a
// regular file, otherwise its kind, found without opening it (opening a pipe
// would wait for a writer).
inline QByteArray snapshot(const QString &path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return "<nothing>";
    if (S_ISLNK(st.st_mode))
        return "<link to " + QFile::encodeName(QFile::symLinkTarget(path)) + ">";
    if (S_ISDIR(st.st_mode))
        return "<folder>";
    if (S_ISFIFO(st.st_mode))
        return "<pipe>";
    if (S_ISSOCK(st.st_mode))
        return "<socket>";
    if (!S_ISREG(st.st_mode))
        return "<other>";
    return readFile(path);
}

} // namespace StoreTest
