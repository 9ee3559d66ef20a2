// The children's families: which processes belong to a child, that Kill and
// the handler's end take all of them and no other child's, that adopted
// orphans are reaped without taking a handler's exit status, and that the
// family ends when the tray is killed.
#include "childprocesses.h"
#include "prochandler.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QHash>
#include <QTest>

#include <csignal>
#include <cstdio>
#include <unistd.h>

namespace {

// The child prints its own pid and those of the processes it leaves behind,
// one log line each, then waits. TERM is ignored by all of them.
const char familyScript[] = R"(trap '' TERM
say() { printf '{"msg":"%s"}\n' "$1"; }
say $$
sleep 600 & say $!
setsid sleep 600 & say $!
( setsid sleep 600 & say $! )
exec sleep 600)";
constexpr int FamilySize = 4;

// Running and not a zombie.
bool processAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    ProcessEntry entry;
    return parseProcessStat(stat.readAll(), &entry) && entry.state != 'Z';
}

bool allEnded(const QList<qint64> &pids)
{
    return std::none_of(pids.cbegin(), pids.cend(), processAlive);
}

int zombieChildren()
{
    int count = 0;
    for (const ProcessEntry &entry : readProcessTable())
        count += entry.ppid == ::getpid() && entry.state == 'Z';
    return count;
}

QList<qint64> pidsOf(const QStringList &messages)
{
    QList<qint64> pids;
    for (const QString &msg : messages)
        pids.append(msg.toLongLong());
    return pids;
}

// Run as "--tray-helper": a tray in little, with the subreaper, the watchdog
// and a handler running the family script. It prints the family's pids and
// dies by SIGKILL, with no chance to clean up.
int trayHelper(int argc, char **argv)
{
    becomeChildSubreaper();
    startChildWatchdog();
    QCoreApplication app(argc, argv);
    OrphanReaper reaper;
    ProcHandler handler(nullptr, 2);
    int seen = 0;
    QObject::connect(&handler, &ProcHandler::receivedLog, &handler,
                     [&seen](const QString &, const QString &, const QString &msg) {
                         std::printf("%s\n", qPrintable(msg));
                         std::fflush(stdout);
                         if (++seen == FamilySize)
                             ::raise(SIGKILL);
                     });
    handler.Start(QStringLiteral("sh"), {QStringLiteral("-c"), QString::fromLatin1(familyScript)});
    return app.exec();
}

} // namespace

class TestChildProcesses : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void parsesProcessStat_data();
    void parsesProcessStat();
    void readsTag_data();
    void readsTag();
    void findsTheFamily_data();
    void findsTheFamily();

    void endsTheFamilyOnly_data();
    void endsTheFamilyOnly();
    void reapsOrphansNotHandlerChildren();
    void familyEndsWithAKilledTray();

private:
    QList<qint64> startFamily(ProcHandler &handler, HandlerSpies &spies);

    OrphanReaper *reaper = nullptr;
};

void TestChildProcesses::initTestCase()
{
    QVERIFY(becomeChildSubreaper());
    reaper = new OrphanReaper(this);
}

void TestChildProcesses::init()
{
    MessageCapture::messages().clear();
}

void TestChildProcesses::parsesProcessStat_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("parsed");
    QTest::addColumn<int>("pid");
    QTest::addColumn<int>("ppid");
    QTest::addColumn<int>("pgid");
    QTest::addColumn<char>("state");

    QTest::newRow("plain") << QByteArray("42 (sleep) S 7 42 7 0 -1 4194304 0") << true << 42 << 7
                           << 42 << 'S';
    QTest::newRow("name with spaces and parentheses")
        << QByteArray("43 (a) b (c)) Z 1 9 9 0") << true << 43 << 1 << 9 << 'Z';
    QTest::newRow("cut short") << QByteArray("44 (x) R") << false << 0 << 0 << 0 << '?';
    QTest::newRow("not a number") << QByteArray("x (y) R 1 2 3") << false << 0 << 0 << 0 << '?';
    QTest::newRow("empty") << QByteArray() << false << 0 << 0 << 0 << '?';
}

void TestChildProcesses::parsesProcessStat()
{
    QFETCH(QByteArray, text);
    ProcessEntry entry;
    QFETCH(bool, parsed);
    QCOMPARE(parseProcessStat(text, &entry), parsed);
    if (!parsed)
        return;
    QTEST(int(entry.pid), "pid");
    QTEST(int(entry.ppid), "ppid");
    QTEST(int(entry.pgid), "pgid");
    QTEST(entry.state, "state");
}

void TestChildProcesses::readsTag_data()
{
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QByteArray>("want");
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<bool>("matches");

    const QByteArray var(ChildTagVariable);
    const QByteArray nul(1, '\0');
    QTest::newRow("first entry") << var + "=9.1/3" + nul + "HOME=/h" + nul << QByteArray("9.1/3")
                                 << QByteArray("9.1/3") << true;
    QTest::newRow("later entry") << "A=1" + nul + var + "=9.1/3" << QByteArray("9.1/")
                                 << QByteArray("9.1/3") << true;
    QTest::newRow("another child")
        << QByteArray(var + "=9.1/31") << QByteArray("9.1/3") << QByteArray("9.1/31") << false;
    QTest::newRow("another tray") << QByteArray(var + "=9.2/3") << QByteArray("9.1/")
                                  << QByteArray("9.2/3") << false;
    QTest::newRow("name as a suffix")
        << QByteArray("X" + var + "=9.1/3") << QByteArray("9.1/") << QByteArray() << false;
    QTest::newRow("none") << QByteArray("A=1") << QByteArray("9.1/") << QByteArray() << false;
}

void TestChildProcesses::readsTag()
{
    QFETCH(QByteArray, environment);
    QFETCH(QByteArray, want);
    const QByteArray tag = childTagIn(environment);
    QTEST(tag, "tag");
    QTEST(childTagMatches(tag, want), "matches");
}

void TestChildProcesses::findsTheFamily_data()
{
    QTest::addColumn<pid_t>("root");
    QTest::addColumn<pid_t>("group"); // 0: the group of this process
    QTest::addColumn<QByteArray>("tag");
    QTest::addColumn<pid_t>("reaped"); // not in the table any more
    QTest::addColumn<QList<int>>("family");

    // 100 is a child (its own group), 101 its child in the group, 102 left
    // the group (setsid) under 101, 103 was orphaned after setsid and adopted
    // by this process but keeps the tag, 104 is a zombie of the group; 200
    // and its family belong to another child; 300 is another tray's child;
    // 400 shares this process's group.
    QTest::newRow("running child") << pid_t(100) << pid_t(100) << QByteArray("9.1/1") << pid_t(0)
                                   << QList<int>{100, 101, 102, 103};
    QTest::newRow("child reaped") << pid_t(-1) << pid_t(100) << QByteArray("9.1/1") << pid_t(100)
                                  << QList<int>{101, 102, 103};
    QTest::newRow("the other child")
        << pid_t(200) << pid_t(200) << QByteArray("9.1/2") << pid_t(0) << QList<int>{200, 201, 202};
    QTest::newRow("every child of this tray")
        << pid_t(-1) << pid_t(-1) << QByteArray("9.1/") << pid_t(0)
        << QList<int>{100, 101, 102, 103, 200, 201, 202};
    QTest::newRow("never this process's group")
        << pid_t(-1) << pid_t(0) << QByteArray() << pid_t(0) << QList<int>{};
}

void TestChildProcesses::findsTheFamily()
{
    QFETCH(pid_t, root);
    QFETCH(pid_t, group);
    QFETCH(QByteArray, tag);
    QFETCH(pid_t, reaped);
    const pid_t self = ::getpid();
    const pid_t ownGroup = ::getpgrp();
    if (group == 0)
        group = ownGroup;
    QList<ProcessEntry> table{
        {1, 0, 1, 'S'},
        {self, 1, ownGroup, 'S'},
        {100, self, 100, 'S'},
        {101, 100, 100, 'S'},
        {102, 101, 102, 'S'},
        {103, self, 103, 'S'},
        {104, 100, 100, 'Z'},
        {200, self, 200, 'S'},
        {201, 200, 200, 'S'},
        {202, self, 202, 'S'},
        {300, 1, 300, 'S'},
        {301, 300, 300, 'S'},
        {400, self, ownGroup, 'S'},
    };
    table.removeIf([reaped](const ProcessEntry &entry) { return entry.pid == reaped; });
    const QHash<pid_t, QByteArray> tags{{100, "9.1/1"}, {101, "9.1/1"}, {102, "9.1/1"},
                                        {103, "9.1/1"}, {200, "9.1/2"}, {202, "9.1/2"},
                                        {300, "9.2/1"}};
    QList<pid_t> found =
        processesOfChild(table, root, group, tag, [&tags](pid_t pid) { return tags.value(pid); });
    std::sort(found.begin(), found.end());
    QTEST(QList<int>(found.cbegin(), found.cend()), "family");
}

QList<qint64> TestChildProcesses::startFamily(ProcHandler &handler, HandlerSpies &spies)
{
    handler.Start(QStringLiteral("sh"), {QStringLiteral("-c"), QString::fromLatin1(familyScript)});
    if (!QTest::qWaitFor([&] { return spies.receivedLog.size() >= FamilySize; }, 30000))
        return {};
    return pidsOf(spies.logMessages());
}

void TestChildProcesses::endsTheFamilyOnly_data()
{
    QTest::addColumn<bool>("remove"); // delete the handler; else Kill
    QTest::newRow("Kill") << false;
    QTest::newRow("handler deleted") << true;
}

// Kill (Disconnect) or the handler's end (sign-out, removal, quit) ends the
// child, what it left in its group, what left the group, and what was
// orphaned, and none of another handler's.
void TestChildProcesses::endsTheFamilyOnly()
{
    QFETCH(bool, remove);
    auto *ended = new ProcHandler(nullptr, 2);
    HandlerSpies endedSpies(ended);
    ProcHandler kept(nullptr, 2);
    HandlerSpies keptSpies(&kept);
    const QList<qint64> endedFamily = startFamily(*ended, endedSpies);
    const QList<qint64> keptFamily = startFamily(kept, keptSpies);
    QCOMPARE(endedFamily.size(), FamilySize);
    QCOMPARE(keptFamily.size(), FamilySize);

    if (remove) {
        delete ended;
        ended = nullptr;
        QVERIFY(!processAlive(endedFamily.constFirst())); // reaped before the handler went
    } else {
        ended->Kill();
        QVERIFY(endedSpies.onExit.wait(30000));
    }
    QTRY_VERIFY_WITH_TIMEOUT(allEnded(endedFamily), 30000);
    for (const qint64 pid : keptFamily)
        QVERIFY2(processAlive(pid), qPrintable(QString::number(pid)));
    // Nothing left for Qt to warn about, nothing left unreaped.
    for (const auto &message : MessageCapture::messages())
        QVERIFY2(!message.second.contains(QLatin1String("Destroyed while process")),
                 qPrintable(message.second));
    QTRY_COMPARE_WITH_TIMEOUT(zombieChildren(), 0, 30000);

    kept.Kill();
    QVERIFY(keptSpies.onExit.wait(30000));
    QTRY_VERIFY_WITH_TIMEOUT(allEnded(keptFamily), 30000);
    delete ended;
}

// Adopted orphans end next to a handler's child: the reaper takes them, and
// leaves the child's exit status to its handler.
void TestChildProcesses::reapsOrphansNotHandlerChildren()
{
    for (int round = 0; round < 20; ++round) {
        ProcHandler handler(nullptr, 2);
        HandlerSpies spies(&handler);
        handler.Start(QStringLiteral("sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral("( sh -c 'exit 0' & ); ( setsid true & ); exit 3")});
        QVERIFY(spies.onExit.wait(30000));
        QCOMPARE(spies.onExit.constFirst().at(0).toInt(), 3);
        QCOMPARE(spies.onExit.constFirst().at(1).value<QProcess::ExitStatus>(),
                 QProcess::NormalExit);
    }
    QTRY_COMPARE_WITH_TIMEOUT(zombieChildren(), 0, 30000);
}

// The tray killed with SIGKILL: its child ignores SIGTERM, and what the child
// started (in its group, out of it, orphaned) has no parent-death signal.
void TestChildProcesses::familyEndsWithAKilledTray()
{
    QProcess helper;
    helper.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--tray-helper")});
    QVERIFY(helper.waitForFinished(60000));
    QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
    const QList<QByteArray> lines = helper.readAllStandardOutput().trimmed().split('\n');
    QList<qint64> family;
    for (const QByteArray &line : lines)
        family.append(line.toLongLong());
    QCOMPARE(family.size(), FamilySize);
    QTRY_VERIFY_WITH_TIMEOUT(allEnded(family), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(zombieChildren(), 0, 30000);
}

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--tray-helper") == 0)
        return trayHelper(argc, argv);
    QCoreApplication app(argc, argv);
    MessageCapture capture;
    TestChildProcesses test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_childprocesses.moc"
