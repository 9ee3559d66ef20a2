// The settings object: built on first use, from the home directory of that
// moment, and never opened on a tray.ini that is not a regular file (reading
// a FIFO would block the program for good).
#include "traysettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <fcntl.h>
#include <functional>
#include <future>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

struct Reading
{
    QString fileName;
    QVariant x;
};

// Runs read on its own thread. Should it block on a FIFO at fifoPath, a
// writer that opens and closes the FIFO ends the block, and the reading
// counts as hung.
bool readWithoutHanging(const std::function<Reading()> &read, const QString &fifoPath,
                        Reading *result)
{
    auto future = std::async(std::launch::async, read);
    if (future.wait_for(std::chrono::seconds(20)) == std::future_status::ready) {
        *result = future.get();
        return true;
    }
    while (future.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready) {
        const int fd = ::open(QFile::encodeName(fifoPath).constData(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0)
            ::close(fd);
    }
    future.get();
    return false;
}

int modeOf(const QString &path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

} // namespace

class TestTraySettings : public QObject
{
    Q_OBJECT

private slots:
    // A FIFO put at tray.ini after the program started, but before anything
    // used the settings: the settings object is built now, sees the FIFO and
    // keeps its values in memory.
    void builtOnFirstUse()
    {
        const QString path = traySettingsPath(QDir::homePath());
        QVERIFY(QDir().mkpath(QFileInfo(path).path()));
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);

        Reading reading;
        const bool done = readWithoutHanging(
            [] {
                return Reading{traySettings->fileName(), traySettings->value(QStringLiteral("x"))};
            },
            path, &reading);
        QVERIFY2(done, "reading the settings blocked on the FIFO");
        QCOMPARE(reading.fileName, QString());
        QVERIFY(!reading.x.isValid());

        // Values still work for the life of the program.
        traySettings->setValue(QStringLiteral("x"), 12);
        QCOMPARE(traySettings->value(QStringLiteral("x")).toInt(), 12);
        QVERIFY(QFileInfo(path).isFile() == false);
        QVERIFY(QFile::remove(path));
    }

    void refusesWhatIsNotARegularFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("used");
        QTest::newRow("regular file") << "file" << true;
        QTest::newRow("link to a regular file") << "link-file" << true;
        QTest::newRow("missing") << "missing" << true;
        QTest::newRow("FIFO") << "fifo" << false;
        QTest::newRow("link to a FIFO") << "link-fifo" << false;
        QTest::newRow("directory") << "directory" << false;
        QTest::newRow("character device") << "device" << false;
    }

    void refusesWhatIsNotARegularFile()
    {
        QFETCH(QString, kind);
        QFETCH(bool, used);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString path = dir.filePath(QStringLiteral("tray.ini"));
        const QString file = dir.filePath(QStringLiteral("real.ini"));
        const QString fifo = dir.filePath(QStringLiteral("fifo"));
        {
            QFile real(file);
            QVERIFY(real.open(QIODevice::WriteOnly));
            real.write("[General]\nx=42\n");
        }
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);

        if (kind == QStringLiteral("file"))
            QVERIFY(QFile::rename(file, path));
        else if (kind == QStringLiteral("link-file"))
            QVERIFY(QFile::link(file, path));
        else if (kind == QStringLiteral("fifo"))
            QVERIFY(QFile::rename(fifo, path));
        else if (kind == QStringLiteral("link-fifo"))
            QVERIFY(QFile::link(fifo, path));
        else if (kind == QStringLiteral("directory"))
            QVERIFY(QDir().mkdir(path));
        else if (kind == QStringLiteral("device"))
            QVERIFY(QFile::link(QStringLiteral("/dev/null"), path));

        Reading reading;
        const bool done = readWithoutHanging(
            [path] {
                const std::unique_ptr<QSettings> settings(openTraySettings(path));
                return Reading{settings->fileName(), settings->value(QStringLiteral("x"))};
            },
            QFileInfo(path).canonicalFilePath().isEmpty() ? path
                                                          : QFileInfo(path).canonicalFilePath(),
            &reading);
        QVERIFY2(done, "reading the settings blocked");
        QCOMPARE(reading.fileName, used ? path : QString());
        // Only a regular file is read (the file behind a link included).
        QCOMPARE(reading.x.toInt() == 42, kind.endsWith(QStringLiteral("file")));
    }

    void privateUnderOpenUmask_data();
    void privateUnderOpenUmask();
    void existingFileMadePrivate();
};

// Under umask 000 the first write of the settings, whether from the event
// loop or from syncTraySettings(), creates every missing folder 0700 and
// tray.ini 0600; a folder that was there keeps its mode.
void TestTraySettings::privateUnderOpenUmask_data()
{
    QTest::addColumn<bool>("fromEventLoop");
    QTest::newRow("event loop") << true;
    QTest::newRow("sync") << false;
}

void TestTraySettings::privateUnderOpenUmask()
{
    QFETCH(bool, fromEventLoop);
    QTemporaryDir home;
    QVERIFY(home.isValid());
    QVERIFY(QDir().mkdir(home.filePath(".config")));
    QVERIFY(QFile::setPermissions(home.filePath(".config"), QFile::ReadOwner | QFile::WriteOwner |
                                                                QFile::ExeOwner | QFile::ReadGroup |
                                                                QFile::ExeGroup));
    const QString path = traySettingsPath(home.path());

    const mode_t saved = ::umask(0);
    {
        const std::unique_ptr<QSettings> settings(openTraySettings(path));
        settings->setValue(QStringLiteral("x"), 7);
        if (fromEventLoop)
            QCoreApplication::sendPostedEvents(settings.get(), QEvent::UpdateRequest);
        else
            syncTraySettings(*settings);
        QCOMPARE(settings->status(), QSettings::NoError);
    }
    ::umask(saved);

    QCOMPARE(modeOf(home.filePath(".config")), 0750);
    QCOMPARE(modeOf(home.filePath(".config/lumenforge")), 0700);
    QCOMPARE(modeOf(home.filePath(".config/lumenforge/tray")), 0700);
    QCOMPARE(modeOf(path), 0600);
    QSettings reread(path, QSettings::IniFormat);
    QCOMPARE(reread.value(QStringLiteral("x")).toInt(), 7);
}

// A tray.ini an older release left readable by others is made private by
// the next write.
void TestTraySettings::existingFileMadePrivate()
{
    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QString path = traySettingsPath(home.path());
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[General]\ny=3\n");
    }
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther |
                                            QFile::WriteOther));
    const std::unique_ptr<QSettings> settings(openTraySettings(path));
    settings->setValue(QStringLiteral("x"), 7);
    syncTraySettings(*settings);
    QCOMPARE(modeOf(path), 0600);
    QCOMPARE(settings->value(QStringLiteral("y")).toInt(), 3);
}

QTEST_GUILESS_MAIN(TestTraySettings)
#include "tst_traysettings.moc"
