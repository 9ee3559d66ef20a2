// ProcHandler with lumenforge-sim as the real child, found through PATH as
// lumenforge-robot and lumenforge-agent. Assertions are on signals and on the
// simulator's record, never on timing.
#include "prochandler.h"
#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <cstdio>

namespace {

// Host that the basic scenario accepts. The "unknown workspace" row passes a different host and
// expects the sign-in to fail.
const QString workspaceHost = QStringLiteral("ws.example.test");
const QString user = QStringLiteral("alice@example.test");
// Password that the scenarios accept. cleanup() fails any test whose captured messages contain it,
// so it must never reach debug output.
const QString goodPassword = QStringLiteral("s3cret-Pass");

// Builds the path from the source tree, so scenario files resolve whatever the working directory
// is. Callers put the result into LUMENFORGE_SIM_SCENARIO before Start so the child inherits it.
QString scenario(const QString &name)
{
    return QStringLiteral(LF_SOURCE_DIR "/tests/scenarios/") + name;
}

// With --stdin the password reaches the child on standard input, which is why stdinLines() always
// shows it as the first line read.
QStringList robotArguments(const QString &host = workspaceHost)
{
    return {
        QStringLiteral("connect"), QStringLiteral("-i"),        user, QStringLiteral("-w"), host,
        QStringLiteral("--stdin"), QStringLiteral("--remember")};
}

// Run as "--orphan-helper": starts a long sleep, prints its process id and
// dies by SIGKILL, with no chance to clean up.
int orphanHelper(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    ProcHandler handler(nullptr, 1);
    // Reaches into the handler's QProcess child only to learn its process id once it has started.
    auto *process = handler.findChild<QProcess *>();
    // Runs once the child is up, prints its pid for the parent test, then kills this process with
    // SIGKILL so no destructor or cleanup in ProcHandler gets to run.
    QObject::connect(process, &QProcess::started, &handler, [process] {
        std::printf("%lld\n", qint64(process->processId()));
        std::fflush(stdout);
        ::raise(SIGKILL);
    });
    // exec makes sleep replace the shell, so the printed pid is the sleep itself, which would
    // otherwise linger for 60 seconds.
    handler.Start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec sleep 60")});
    // Never returns normally: SIGKILL ends the process inside the started handler.
    return app.exec();
}

// Running and not a zombie.
bool processAlive(qint64 pid)
{
    // Reads /proc, so it depends on a system that provides it. A missing file means the process is
    // gone and reaped.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The command name in parentheses may contain spaces or ')', so the search runs from the last
    // ')'. The state letter sits two bytes further on, e.g. "1234 (sleep) S ..." gives "S".
    const qsizetype close = text.lastIndexOf(')');
    // Fails on a missing ')' (index -1). A zombie counts as not alive because it has exited and
    // only waits to be reaped.
    return close > 0 && text.mid(close + 2, 1) != "Z";
}

} // namespace

class TestProcHandlerSim : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void signsIn_data();
    void signsIn();
    void skipsGarbage();
    void keepsPasswordOutOfDebugOutput();
    void afterConnecting_data();
    void afterConnecting();
    void agentSignsInAndLogs();
    void childDiesWithTheTray();

private:
    QStringList stdinLines() const; // what the children read, in order
    QString endOf(const QString &name) const;

    // Fresh for each test in init() and deleted in cleanup(), so each test reads only the record
    // its own children wrote.
    QTemporaryDir *dir = nullptr;
    MessageCapture *capture = nullptr;
    // JSON-lines file the simulator appends events to; stdinLines() and endOf() parse it.
    QString recordPath;
};

void TestProcHandlerSim::initTestCase()
{
    // Binary directory holding the simulator under the names the handler starts.
    const QByteArray simBin = LF_BINARY_DIR "/sim-bin";
    QVERIFY2(QFileInfo::exists(QString::fromLatin1(simBin + "/lumenforge-robot")),
             "build lumenforge-sim first");
    // Prepended so the simulator copies shadow any installed programs of the same name when Start
    // is given a bare name.
    qputenv("PATH", simBin + ':' + qgetenv("PATH"));
}

void TestProcHandlerSim::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    recordPath = dir->filePath(QStringLiteral("record.jsonl"));
    // Set before any Start so every child started in this test inherits the record path.
    qputenv("LUMENFORGE_SIM_RECORD", recordPath.toLocal8Bit());
    // Default scenario. Tests that need another one set the variable again before Start.
    qputenv("LUMENFORGE_SIM_SCENARIO", scenario(QStringLiteral("basic.json")).toLocal8Bit());
    // Cleared before the capture is created, so messages from an earlier test cannot leak into
    // this one's checks.
    MessageCapture::messages().clear();
    capture = new MessageCapture;
}

void TestProcHandlerSim::cleanup()
{
    // messages() is static, so the list is still readable after the capture is deleted, and every
    // test's messages are checked against goodPassword.
    delete capture;
    capture = nullptr;
    // Resets the prompt callback that signsIn may install, so later rows and tests get no typed
    // answer.
    ProcHandler::setInputPrompt(nullptr);
    for (const auto &message : MessageCapture::messages())
        QVERIFY2(!message.second.contains(goodPassword), qPrintable(message.second));
    delete dir;
    dir = nullptr;
}

QStringList TestProcHandlerSim::stdinLines() const
{
    QStringList lines;
    // Keeps only "stdin" events, in file order, giving the lines the children read from standard
    // input.
    for (const QJsonObject &entry : readRecord(recordPath)) {
        if (entry.value(QLatin1String("event")).toString() == QLatin1String("stdin"))
            lines.append(entry.value(QLatin1String("line")).toString());
    }
    return lines;
}

// Returns the first "end" event for the named program as "how code", e.g. how "auth-failed" with
// code 1 gives "auth-failed 1". It returns an empty string when there is none, which makes a
// comparison fail.
QString TestProcHandlerSim::endOf(const QString &name) const
{
    for (const QJsonObject &entry : readRecord(recordPath)) {
        if (entry.value(QLatin1String("event")).toString() == QLatin1String("end") &&
            entry.value(QLatin1String("name")).toString() == name)
            return entry.value(QLatin1String("how")).toString() + QLatin1Char(' ') +
                   QString::number(entry.value(QLatin1String("code")).toInt());
    }
    return QString();
}

void TestProcHandlerSim::signsIn_data()
{
    QTest::addColumn<QString>("scenarioFile");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("robotId");
    QTest::addColumn<QString>(
        "typed"); // answer to a prompt other than "Password"; empty: no dialog
    QTest::addColumn<QString>("outcome"); // listed, selected or failed
    QTest::addColumn<QStringList>("robots");
    QTest::addColumn<QStringList>("read");

    const QStringList all{"r-1|Robot One", "r-2|Robot Two", "r-3|Robot Three"};
    const QString pw = goodPassword;
    // An empty robot id means none is stored, so the full list is signalled and only the password
    // is read.
    QTest::newRow("robots listed in order") << "basic.json" << workspaceHost << pw << ""
                                            << ""
                                            << "listed" << all << QStringList{pw};
    QTest::newRow("stored robot selected")
        << "basic.json" << workspaceHost << pw << "r-2"
        << ""
        << "selected" << QStringList{"r-2|Robot Two"} << QStringList{pw, "r-2"};
    // An id that is not offered falls back to listing, and the id is never written to the child.
    QTest::newRow("stored robot not offered") << "basic.json" << workspaceHost << pw << "r-9"
                                              << ""
                                              << "listed" << all << QStringList{pw};
    QTest::newRow("wrong password") << "basic.json" << workspaceHost << "wrong-pw"
                                    << ""
                                    << ""
                                    << "failed" << QStringList() << QStringList{"wrong-pw"};
    QTest::newRow("unknown workspace") << "basic.json"
                                       << "elsewhere.test" << pw << ""
                                       << ""
                                       << "failed" << QStringList() << QStringList{pw};
    // prompt.json asks a second question. The installed callback answers it, and the answer is
    // read right after the password.
    QTest::newRow("second prompt answered") << "prompt.json" << workspaceHost << pw << ""
                                            << "123456"
                                            << "listed" << all << QStringList{pw, "123456"};
    QTest::newRow("second prompt answered wrongly")
        << "prompt.json" << workspaceHost << pw << ""
        << "000000"
        << "failed" << QStringList() << QStringList{pw, "000000"};
    QTest::newRow("slow statuses")
        << "slow-status.json" << workspaceHost << pw << "r-3"
        << ""
        << "selected" << QStringList{"r-3|Robot Three"} << QStringList{pw, "r-3"};
}

void TestProcHandlerSim::signsIn()
{
    QFETCH(QString, scenarioFile);
    QFETCH(QString, host);
    QFETCH(QString, password);
    QFETCH(QString, robotId);
    QFETCH(QString, typed);
    QFETCH(QString, outcome);
    qputenv("LUMENFORGE_SIM_SCENARIO", scenario(scenarioFile).toLocal8Bit());
    if (!typed.isEmpty()) {
        // Supplies typed as the answer and returns true only when the label is "One-time code".
        ProcHandler::setInputPrompt([typed](const QString &label, QString *answer) {
            *answer = typed;
            return label == QLatin1String("One-time code");
        });
    }

    ProcHandler handler(nullptr, 2);
    // The spies are attached before Start so no signal emitted by the child is missed.
    HandlerSpies spies(&handler);
    handler.SetPassword(password);
    handler.SetRobotId(robotId);
    // Password and robot id are set first so they are in place when the child asks for them.
    handler.Start(QStringLiteral("lumenforge-robot"), robotArguments(host));

    if (outcome == QLatin1String("listed")) {
        QVERIFY(spies.robotsListed.wait(30000));
        QTEST(takeRobots(spies.robotsListed), "robots");
        QCOMPARE(spies.loggedIn.size(), 1);
        QCOMPARE(spies.loggedIn.at(0).at(0).toString(), QStringLiteral("Example Workspace"));
    } else if (outcome == QLatin1String("selected")) {
        QVERIFY(spies.robotConnected.wait(30000));
        QTEST(takeRobots(spies.robotSelected), "robots");
        QVERIFY(spies.robotsListed.isEmpty());
        QCOMPARE(spies.robotConnected.at(0).at(0).value<RobotInfo *>(), nullptr);
    } else {
        QVERIFY(spies.authFailed.wait(30000));
        QVERIFY(spies.loggedIn.isEmpty());
        // onExit may already have arrived with authFailed, and QSignalSpy::wait only counts new
        // emissions, so it waits only when nothing is recorded yet.
        if (spies.onExit.isEmpty())
            QVERIFY(spies.onExit.wait(30000));
        QCOMPARE(spies.onExit.at(0).at(0).toInt(), 1);
        QCOMPARE(endOf(QStringLiteral("lumenforge-robot")), QStringLiteral("auth-failed 1"));
    }
    // Comparing the whole sequence also shows that nothing extra, such as an unoffered robot id,
    // was sent.
    QTEST(stdinLines(), "read");
    handler.Kill();
    // For failed rows the child has already exited, so the wait is skipped when onExit is
    // recorded.
    if (spies.onExit.isEmpty())
        QVERIFY(spies.onExit.wait(30000));
}

void TestProcHandlerSim::skipsGarbage()
{
    qputenv("LUMENFORGE_SIM_SCENARIO", scenario(QStringLiteral("garbage.json")).toLocal8Bit());
    ProcHandler handler(nullptr, 2);
    HandlerSpies spies(&handler);
    handler.SetPassword(goodPassword);
    handler.Start(QStringLiteral("lumenforge-robot"), robotArguments());
    QVERIFY(spies.robotsListed.wait(30000));
    takeRobots(spies.robotsListed);

    QStringList entries;
    // Each entry joins the three signal arguments with '/', so an empty field shows as an empty
    // segment.
    for (const QList<QVariant> &args : std::as_const(spies.receivedLog))
        entries.append(args.at(0).toString() + QLatin1Char('/') + args.at(1).toString() +
                       QLatin1Char('/') + args.at(2).toString());
    QCOMPARE(entries.size(), 3);
    QVERIFY(entries.at(0).endsWith(QLatin1String("/info/Starting lumenforge-robot")));
    // A numeric time stamp leaves the first field empty but keeps the level and message.
    QCOMPARE(entries.at(1), QStringLiteral("/info/time stamp given as a number"));
    QCOMPARE(entries.at(2), QStringLiteral("//level given as an array"));
    // A line that is not a JSON object is not forwarded as a log entry. It is reported once on the
    // lumenforge.process category.
    QCOMPARE(MessageCapture::texts(QStringLiteral("lumenforge.process")),
             QStringList{QStringLiteral("Document is not an object")});
    handler.Kill();
    QVERIFY(spies.onExit.wait(30000));
}

void TestProcHandlerSim::keepsPasswordOutOfDebugOutput()
{
    // The child echoes the password on standard error; cleanup() checks every message.
    qputenv("LUMENFORGE_SIM_SCENARIO", scenario(QStringLiteral("stderr.json")).toLocal8Bit());
    ProcHandler handler(nullptr, 2);
    HandlerSpies spies(&handler);
    handler.SetPassword(goodPassword);
    handler.Start(QStringLiteral("lumenforge-robot"), robotArguments());
    QVERIFY(spies.robotsListed.wait(30000));
    takeRobots(spies.robotsListed);
    // The standard-error text may arrive after robotsListed, so this polls instead of checking
    // once.
    QTRY_VERIFY_WITH_TIMEOUT(!MessageCapture::texts(QStringLiteral("lumenforge.process")).isEmpty(),
                             30000);
    // The password appears masked as asterisks in the debug message.
    QCOMPARE(MessageCapture::texts(QStringLiteral("lumenforge.process")),
             QStringList{QStringLiteral(
                 "Error: \"certificate store not found; sign-in with ******** retried\\n\"")});
    // Standard-error text goes only to debug output, never to the log signal.
    for (const QList<QVariant> &args : std::as_const(spies.receivedLog))
        QVERIFY(!args.at(2).toString().contains(QLatin1String("certificate")));
    handler.Kill();
    QVERIFY(spies.onExit.wait(30000));
}

void TestProcHandlerSim::afterConnecting_data()
{
    QTest::addColumn<QString>("scenarioFile");
    QTest::addColumn<int>("exitStatus");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("end");
    QTest::addColumn<int>("logs"); // log entries after "connected"
    QTest::addColumn<QString>("debug");

    // An exitStatus of -1 marks rows where the child keeps running and the test kills it. For the
    // crash row the exit code is not compared.
    QTest::newRow("crash") << "crash.json" << int(QProcess::CrashExit) << -1 << "crash 11" << 0
                           << "";
    QTest::newRow("exit") << "exit.json" << int(QProcess::NormalExit) << 3 << "exit 3" << 0 << "";
    QTest::newRow("flood") << "flood.json" << -1 << 0 << "" << 20000 << "";
    // One oversized line is dropped with a single debug message, and the next normal line is still
    // delivered as one log entry.
    QTest::newRow("long line") << "longline.json" << -1 << 0 << "" << 1
                               << "Dropped 1 standard-output line(s) longer than 16777216 bytes";
}

void TestProcHandlerSim::afterConnecting()
{
    QFETCH(QString, scenarioFile);
    QFETCH(int, exitStatus);
    QFETCH(int, logs);
    QFETCH(QString, debug);
    qputenv("LUMENFORGE_SIM_SCENARIO", scenario(scenarioFile).toLocal8Bit());

    ProcHandler handler(nullptr, 2);
    HandlerSpies spies(&handler);
    handler.SetPassword(goodPassword);
    handler.SetRobotId(QStringLiteral("r-2"));
    // Counted when the connected line is announced: the same reading pass may
    // go on with the lines after it before wait() returns.
    int before = -1;
    // Records the log count only at the first robotConnected. Later lines from the same reading
    // pass are then counted after it.
    connect(&handler, &ProcHandler::robotConnected, this, [&] {
        if (before < 0)
            before = int(spies.receivedLog.size());
    });
    handler.Start(QStringLiteral("lumenforge-robot"), robotArguments());
    QVERIFY(spies.robotConnected.wait(30000));
    takeRobots(spies.robotSelected);
    // value() returns an empty string for index -1 or -2, so a missing connect signal fails the
    // comparison instead of reading out of range.
    QCOMPARE(spies.logMessages().value(before - 1), QStringLiteral("Robot Robot Two connected"));

    if (exitStatus >= 0) {
        QVERIFY(spies.onExit.wait(30000));
        QCOMPARE(spies.onExit.at(0).at(1).value<QProcess::ExitStatus>(),
                 QProcess::ExitStatus(exitStatus));
        if (exitStatus == QProcess::NormalExit)
            QTEST(spies.onExit.at(0).at(0).toInt(), "exitCode");
        QTEST(endOf(QStringLiteral("lumenforge-robot")), "end");
    } else {
        // A longer bound, because the flood row must deliver 20000 entries.
        QTRY_COMPARE_WITH_TIMEOUT(spies.receivedLog.size(), before + logs, 60000);
        const QStringList messages = spies.logMessages().mid(before);
        if (scenarioFile == QLatin1String("flood.json")) {
            for (int i = 0; i < logs; ++i)
                QVERIFY(messages.at(i).startsWith(
                    QStringLiteral("Flood line %1 of 20000:").arg(i + 1)));
        } else {
            QCOMPARE(messages, QStringList{QStringLiteral("Long line written")});
        }
        handler.Kill();
        QVERIFY(spies.onExit.wait(30000));
    }
    // An empty debug column means no lumenforge.process message at all is expected.
    const QStringList expectedDebug = debug.isEmpty() ? QStringList() : QStringList{debug};
    QCOMPARE(MessageCapture::texts(QStringLiteral("lumenforge.process")), expectedDebug);
}

void TestProcHandlerSim::agentSignsInAndLogs()
{
    ProcHandler handler(nullptr, 1);
    HandlerSpies spies(&handler);
    handler.SetPassword(goodPassword);
    handler.Start(QStringLiteral("lumenforge-agent"),
                  {QStringLiteral("connect"), QStringLiteral("-i"), user, QStringLiteral("-w"),
                   workspaceHost, QStringLiteral("--stdin")});
    // "first periodic" appearing twice shows the agent's log lines come through in order, repeats
    // included.
    QTRY_COMPARE_WITH_TIMEOUT(spies.receivedLog.size(), 4, 30000);
    QCOMPARE(spies.logMessages(), (QStringList{"Starting lumenforge-agent", "first periodic",
                                               "second periodic", "first periodic"}));
    QCOMPARE(spies.loggedIn.size(), 1);
    QVERIFY(spies.robotsListed.isEmpty());
    QCOMPARE(stdinLines(), QStringList{goodPassword});
    handler.Kill();
    QVERIFY(spies.onExit.wait(30000));
    QCOMPARE(spies.onExit.size(), 1);
    // Killing the running child is reported as a crash exit, and exactly once.
    QCOMPARE(spies.onExit.at(0).at(1).value<QProcess::ExitStatus>(), QProcess::CrashExit);
}

void TestProcHandlerSim::childDiesWithTheTray()
{
    QProcess helper;
    // Runs this same test binary in its --orphan-helper mode.
    helper.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--orphan-helper")});
    QVERIFY(helper.waitForFinished(30000));
    // CrashExit confirms the helper died by SIGKILL and did not return from app.exec().
    QCOMPARE(helper.exitStatus(), QProcess::CrashExit);
    bool isNumber = false;
    const qint64 pid = helper.readAllStandardOutput().trimmed().toLongLong(&isNumber);
    QVERIFY(isNumber && pid > 0);
    // Passes only if the orphaned sleep ends, or becomes a zombie, after its parent was killed
    // without cleanup.
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(pid), 30000);
}

int main(int argc, char **argv)
{
    // Checked before QTest runs, so helper mode starts no tests.
    if (argc > 1 && qstrcmp(argv[1], "--orphan-helper") == 0)
        return orphanHelper(argc, argv);
    QCoreApplication app(argc, argv);
    TestProcHandlerSim test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_prochandler_sim.moc"
