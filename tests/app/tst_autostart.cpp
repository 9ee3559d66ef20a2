// Switching autostart from the tray menu: the desktop entry on disk and the
// two check marks.
#include "autostart.h"
#include "tray.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QTest>

#include <sys/stat.h>

// Q_INIT_RESOURCE can't be used inside a namespace, so this wrapper sits at file scope;
// initTestCase calls it before any ":/resources" path is read.
static void initResources()
{
    Q_INIT_RESOURCE(resources);
}

namespace {

// The state of the autostart folder that prepare() sets up before a round trip.
enum class Start
{
    NoDirectory,
    NoFile,
    OtherFile
};

// Differs from the resource, so the install rows can tell whether an existing entry is kept or
// overwritten.
const QByteArray OtherContent = "[Desktop Entry]\nName=Edited by the user\n";

// Empty when the resource can't be opened, which resourceIsTheDesktopEntry then catches.
QByteArray resourceBytes()
{
    QFile file(QStringLiteral(":/resources/lumenforge.desktop"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// The permission bits, including setuid, setgid and sticky, or -1 when stat fails, so a missing
// file never compares equal to 0600.
int fileMode(const QString &path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return -1;
    return int(st.st_mode & 07777);
}

// findChildren searches recursively, so actions inside the Settings submenu are found too; the
// first match wins, and nullptr means none.
QAction *actionNamed(QObject *tray, const QString &text)
{
    const auto actions = tray->findChildren<QAction *>();
    for (QAction *action : actions) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

} // namespace

Q_DECLARE_METATYPE(Start)

class TestAutoStart : public QObject
{
    Q_OBJECT

    QString home;
    QString dir;
    QString path;

    // Deletes the whole .config folder under the home directory, which is why initTestCase rejects
    // /root as home; NoFile leaves the autostart folder empty.
    void prepare(Start start)
    {
        QDir(home + QStringLiteral("/.config")).removeRecursively();
        if (start == Start::NoDirectory)
            return;
        QVERIFY(QDir().mkpath(dir));
        if (start == Start::OtherFile) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(OtherContent);
        }
    }

private Q_SLOTS:
    void initTestCase()
    {
        initResources();
        home = QDir::homePath();
        dir = AutoStart::directory(home);
        path = AutoStart::filePath(home);
        QCOMPARE(path, home + QStringLiteral("/.config/autostart/lumenforge.desktop"));
        QVERIFY(home != QStringLiteral("/root"));
    }

    // Under umask 000 the entry and the folders made for it are private.
    void privateUnderOpenUmask()
    {
        prepare(Start::NoDirectory);
        // With umask 0, any mode the install does not set explicitly would come out open to
        // others, so the checks below show only what it sets itself.
        const mode_t saved = ::umask(0);
        const bool installed = AutoStart::install(home);
        ::umask(saved);
        QVERIFY(installed);
        QCOMPARE(fileMode(home + QStringLiteral("/.config")), 0700);
        QCOMPARE(fileMode(dir), 0700);
        QCOMPARE(fileMode(path), 0600);
    }

    void resourceIsTheDesktopEntry()
    {
        const QByteArray entry = resourceBytes();
        // The resource must be the complete entry: eleven newlines, the last one at the very end.
        QCOMPARE(entry.count('\n'), 11);
        QVERIFY(entry.endsWith('\n'));
        QVERIFY(entry.contains("Exec=sh -c \"/usr/bin/lumenforge-tray --auto-start\"\n"));
    }

    void install_data()
    {
        QTest::addColumn<Start>("start");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("directory missing") << Start::NoDirectory << resourceBytes();
        QTest::newRow("file absent") << Start::NoFile << resourceBytes();
        // An existing entry with other content is expected to survive the install unchanged.
        QTest::newRow("file present, other content") << Start::OtherFile << OtherContent;
    }

    // The whole round trip through the tray menu, from each starting state.
    void install()
    {
        QFETCH(Start, start);
        QFETCH(QByteArray, expected);
        prepare(start);

        Tray tray;
        QAction *on = actionNamed(&tray, QStringLiteral("&Auto-Start"));
        QAction *off = actionNamed(&tray, QStringLiteral("&Do not Auto-Start"));
        QVERIFY(on && off);
        QVERIFY(on->isCheckable() && off->isCheckable());
        // The marks follow the file found at start-up.
        QCOMPARE(on->isChecked(), start == Start::OtherFile);
        QCOMPARE(off->isChecked(), start != Start::OtherFile);

        // Two rounds each way: repeating a choice must leave the file and the marks as the first
        // round did.
        for (int round = 0; round < 2; ++round) {
            // Triggering the checked entry again must not leave both unchecked.
            on->trigger();
            QVERIFY(on->isChecked());
            QVERIFY(!off->isChecked());
            QVERIFY(QFileInfo(dir).isDir());
            QCOMPARE(fileBytes(path), expected);
            QCOMPARE(fileMode(path), 0600);
        }

        for (int round = 0; round < 2; ++round) {
            // Removing the entry when it is already gone must still leave only the off mark
            // checked.
            off->trigger();
            QVERIFY(!on->isChecked());
            QVERIFY(off->isChecked());
            QVERIFY(!QFile::exists(path));
        }
    }

    // The marks follow the user's choices, not the file: the file is looked at
    // only once, when the tray is built.
    void marksDoNotFollowTheFileLater()
    {
        prepare(Start::NoFile);
        Tray tray;
        QAction *on = actionNamed(&tray, QStringLiteral("&Auto-Start"));
        QVERIFY(on);
        // The file appears only after the tray is built, and the on mark must stay unchecked.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        QVERIFY(!on->isChecked());
    }

    void menuOrder()
    {
        prepare(Start::NoFile);
        Tray tray;
        // The tray's first QMenu child is taken as its context menu; the settings submenu hangs
        // off its first action.
        QMenu *menu = tray.findChild<QMenu *>();
        QVERIFY(menu);
        QStringList texts;
        const auto actions = menu->actions();
        for (QAction *action : actions)
            texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
        QCOMPARE(texts, (QStringList{QStringLiteral("Settings"), QStringLiteral("-"),
                                     QStringLiteral("&Get Logs"), QStringLiteral("&Open"),
                                     QStringLiteral("&Quit")}));
        QMenu *settings = actions.first()->menu();
        QVERIFY(settings);
        QCOMPARE(settings->actions().size(), 2);
        QCOMPARE(settings->actions().at(0)->text(), QStringLiteral("&Auto-Start"));
        QCOMPARE(settings->actions().at(1)->text(), QStringLiteral("&Do not Auto-Start"));
    }
};

// QTEST_MAIN here builds a widget application, which the tray and its menus need.
QTEST_MAIN(TestAutoStart)
#include "tst_autostart.moc"
