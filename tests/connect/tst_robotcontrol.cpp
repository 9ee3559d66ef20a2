// The robot decisions that need no window: argument lists, lock files, the
// reconciliation of a listing with existing rows and the log line.
#include "configpaths.h"
#include "records.h"
#include "robotcontrol.h"

#include <QDir>
#include <QFile>
#include <QTest>

class TestRobotControl : public QObject
{
    Q_OBJECT

private slots:
    void arguments()
    {
        QCOMPARE(RobotControl::robotArguments("u@x.io", "h.io", false),
                 (QStringList{"connect", "-i", "u@x.io", "-w", "h.io", "--stdin", "--remember"}));
        QCOMPARE(RobotControl::robotArguments("u@x.io", "h.io", true).constLast(),
                 QStringLiteral("--lock"));
        LoginInfo login{"h.io", "u@x.io", "secret"};
        const QStringList agent = RobotControl::agentArguments(login);
        QCOMPARE(agent, (QStringList{"connect", "-i", "u@x.io", "-w", "h.io", "--stdin"}));
        QVERIFY(!agent.contains("secret"));
    }

    void lockFiles()
    {
        QVERIFY(qEnvironmentVariableIsSet("LF_TEST_ROOT_DIR"));
        QDir(ConfigPaths::configDir()).removeRecursively();
        QCOMPARE(RobotControl::lockFilePath("r-1"),
                 QDir::homePath() + "/.config/lumenforge/tray/robots/r-1.lock");
        QVERIFY(!RobotControl::isLocked("r-1"));
        QVERIFY(RobotControl::setLocked("r-1", true)); // creates the folders
        QVERIFY(RobotControl::isLocked("r-1"));
        QCOMPARE(QFile(RobotControl::lockFilePath("r-1")).size(), 0);
        QVERIFY(RobotControl::setLocked("r-1", true)); // again: still one empty file
        QVERIFY(RobotControl::setLocked("r-1", false));
        QVERIFY(!RobotControl::isLocked("r-1"));
        QVERIFY(RobotControl::setLocked("r-1", false)); // already off
        QVERIFY(!RobotControl::isLocked(QString()));
    }

    void reconcile_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QList<int>>("hidden");
        QTest::addColumn<QStringList>("added");
        QTest::newRow("first listing")
            << QStringList{""} << QStringList{"a", "b"} << QList<int>{0} << QStringList{"a", "b"};
        QTest::newRow("same again")
            << QStringList{"", "a", "b"} << QStringList{"a", "b"} << QList<int>{0} << QStringList{};
        QTest::newRow("one gone, one new") << QStringList{"", "a", "b"} << QStringList{"c", "b"}
                                           << QList<int>{0, 1} << QStringList{"c"};
        QTest::newRow("listed twice")
            << QStringList{""} << QStringList{"a", "a"} << QList<int>{0} << QStringList{"a"};
        QTest::newRow("empty listing")
            << QStringList{"", "a"} << QStringList{} << QList<int>{0, 1} << QStringList{};
    }
    void reconcile()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, listed);
        QFETCH(QList<int>, hidden);
        QFETCH(QStringList, added);
        QList<RobotInfo> robots;
        for (const QString &id : listed)
            robots.append(RobotInfo(id, id.toUpper()));
        const RobotControl::Reconciliation plan = RobotControl::reconcile(rows, robots);
        QCOMPARE(plan.rowsToHide, hidden);
        QStringList ids;
        for (const RobotInfo &r : plan.rowsToAdd)
            ids.append(r.id);
        QCOMPARE(ids, added);
    }

    void logLine()
    {
        QCOMPARE(RobotControl::formatLogLine("12:00:01", "warn", "disk low"),
                 QStringLiteral("12:00:01 WARN disk low"));
        QCOMPARE(RobotControl::logDirectory("My WS", "a/b"),
                 QDir::homePath() + "/.config/lumenforge/logs/My WS/a/b");
    }
};

QTEST_GUILESS_MAIN(TestRobotControl)
#include "tst_robotcontrol.moc"
