// Helpers shared by the credential store tests: a private home folder and
// small file utilities.
#pragma once

#include "credentialstore.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <sys/stat.h>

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
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace StoreTest
