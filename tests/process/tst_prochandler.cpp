// ProcHandler against small shell scripts standing in for a child, where the
// exact chunking of the child's output matters.
#include "prochandler.h"
#include "testsupport.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

namespace {

// The child prints each stage in turn; between stages it reads one line of its
// standard input. Everything it reads goes to the input file.
const char stageScript[] = R"(in=$1; shift; first=1
for f in "$@"; do
  if [ $first = 0 ]; then IFS= read -r line || exit 0; printf '%s\n' "$line" >> "$in"; fi
  first=0; cat "$f"
done
exec cat >> "$in")";

} // namespace

class TestProcHandler : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void answersPrompts_data();
    void answersPrompts();
    void newPasswordOnlyForLaterPrompts();
    void selectsRobots_data();
    void selectsRobots();
    void freesUnheardRobots_data();
    void freesUnheardRobots();
    void logsBeforeAnnouncing();
    void authFailureEndsThePass();
    void killsRunningChild();
    void killOnIdleHandlerDoesNothing();
    void missingProgramOnlyReportsStartFailure();
    void standardErrorGoesToDebugOutput();
    void dropsOverlongLine();

private:
    void startStages(ProcHandler &handler, const QList<QByteArray> &stages);
    // Closes the child's standard input, waits for its end, returns what it read.
    QByteArray finishChild(ProcHandler &handler, QSignalSpy &onExit);

    QTemporaryDir *dir = nullptr;
    MessageCapture *capture = nullptr;
    QStringList secrets; // must never reach the debug output
};

void TestProcHandler::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    MessageCapture::messages().clear();
    capture = new MessageCapture;
    secrets.clear();
}

void TestProcHandler::cleanup()
{
    delete capture;
    capture = nullptr;
    ProcHandler::setInputPrompt(nullptr);
    for (const auto &message : MessageCapture::messages()) {
        for (const QString &secret : std::as_const(secrets))
            QVERIFY2(!message.second.contains(secret), qPrintable(message.second));
    }
    delete dir;
    dir = nullptr;
}

void TestProcHandler::startStages(ProcHandler &handler, const QList<QByteArray> &stages)
{
    QStringList args{QStringLiteral("-c"), QString::fromLatin1(stageScript), QStringLiteral("sh"),
                     dir->filePath(QStringLiteral("input"))};
    for (int i = 0; i < stages.size(); ++i) {
        const QString path = dir->filePath(QStringLiteral("stage%1").arg(i));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(stages.at(i));
        args.append(path);
    }
    handler.Start(QStringLiteral("sh"), args);
}

QByteArray TestProcHandler::finishChild(ProcHandler &handler, QSignalSpy &onExit)
{
    auto *process = handler.findChild<QProcess *>();
    if (!process)
        return "no process";
    process->closeWriteChannel();
    if (onExit.isEmpty() && !onExit.wait(30000))
        return "child did not end";
    QFile input(dir->filePath(QStringLiteral("input")));
    if (!input.open(QIODevice::ReadOnly))
        return QByteArray();
    return input.readAll();
}

void TestProcHandler::answersPrompts_data()
{
    QTest::addColumn<QString>("prompt");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("hook"); // 0 none, 1 confirms with hookAnswer, 2 cancels
    QTest::addColumn<QString>("hookAnswer");
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<int>("hookCalls");

    QTest::newRow("stored password") << "Password"
                                     << "pw-0ne" << 0 << "" << QByteArray("pw-0ne\n") << 0;
    QTest::newRow("non-ASCII password") << "Password" << QString::fromUtf8("pässwörd") << 0 << ""
                                        << QByteArray("p\xc3\xa4ssw\xc3\xb6rd\n") << 0;
    QTest::newRow("empty password") << "Password"
                                    << "" << 0 << "" << QByteArray() << 0;
    QTest::newRow("null password") << "Password" << QString() << 0 << "" << QByteArray() << 0;
    QTest::newRow("password prompt never asks the user")
        << "Password"
        << "pw-two" << 1 << "typed" << QByteArray("pw-two\n") << 0;
    QTest::newRow("prompt is case-sensitive") << "password"
                                              << "pw-3" << 0 << "" << QByteArray() << 0;
    QTest::newRow("other prompt, no dialog") << "One-time code"
                                             << "pw-4" << 0 << "" << QByteArray() << 0;
    QTest::newRow("other prompt, confirmed")
        << "One-time code"
        << "pw-5" << 1 << "code-123456" << QByteArray("code-123456\n") << 1;
    QTest::newRow("other prompt, cancelled") << "One-time code"
                                             << "pw-6" << 2 << "" << QByteArray() << 1;
    QTest::newRow("other prompt, confirmed empty") << "One-time code"
                                                   << "pw-7" << 1 << "" << QByteArray() << 1;
}

void TestProcHandler::answersPrompts()
{
    QFETCH(QString, prompt);
    QFETCH(QString, password);
    QFETCH(int, hook);
    QFETCH(QString, hookAnswer);
    secrets << password << hookAnswer;
    secrets.removeAll(QString());

    QStringList labels;
    if (hook != 0) {
        ProcHandler::setInputPrompt([&](const QString &label, QString *answer) {
            labels.append(label);
            *answer = hookAnswer;
            return hook == 1;
        });
    }

    ProcHandler handler(nullptr, 2);
    HandlerSpies spies(&handler);
    handler.SetPassword(password);
    const QByteArray promptLine =
        QByteArray(R"({"status":"waiting_input","level":"info","msg":")") + prompt.toUtf8() +
        "\"}\n";
    startStages(handler, {promptLine + R"({"msg":"asked"})"
                                       "\n"});
    QVERIFY(spies.receivedLog.wait(30000));

    QTEST(finishChild(handler, spies.onExit), "written");
    QCOMPARE(spies.logMessages(),
             QStringList{QStringLiteral("asked")}); // the prompt is no log entry
    QTEST(int(labels.size()), "hookCalls");
    if (!labels.isEmpty())
        QCOMPARE(labels.constFirst(), prompt);
}

void TestProcHandler::newPasswordOnlyForLaterPrompts()
{
    const QByteArray stage = R"({"status":"waiting_input","msg":"Password"})"
                             "\n"
                             R"({"msg":"asked"})"
                             "\n";
    ProcHandler handler(nullptr, 1);
    HandlerSpies spies(&handler);
    handler.SetPassword(QStringLiteral("first-pw"));
    startStages(handler, {stage, stage});
    QVERIFY(spies.receivedLog.wait(30000));
    handler.SetPassword(QStringLiteral("second-pw"));
    QTRY_COMPARE_WITH_TIMEOUT(spies.receivedLog.size(), 2, 30000);
    QCOMPARE(finishChild(handler, spies.onExit), QByteArray("first-pw\nsecond-pw\n"));
}

void TestProcHandler::selectsRobots_data()
{
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<QString>("robotId");
    QTest::addColumn<QStringList>("listed");
    QTest::addColumn<QString>("selected");
    QTest::addColumn<QByteArray>("written");

    const QByteArray ab = R"([{"id":"a","name":"Alpha"},{"id":"b","name":"Bravo"}])";
    QTest::newRow("no stored id: listed in order")
        << ab << "" << QStringList{"a|Alpha", "b|Bravo"} << "" << QByteArray();
    QTest::newRow("stored id selects")
        << ab << "b" << QStringList() << "b|Bravo" << QByteArray("b\n");
    QTest::newRow("stored id not listed")
        << ab << "z" << QStringList{"a|Alpha", "b|Bravo"} << "" << QByteArray();
    QTest::newRow("same id twice: the later one")
        << QByteArray(R"([{"id":"a","name":"first"},{"id":"a","name":"second"}])") << "a"
        << QStringList() << "a|second" << QByteArray("a\n");
    QTest::newRow("number item") << QByteArray(R"([42,{"id":"a","name":"Alpha"}])") << ""
                                 << QStringList{"|", "a|Alpha"} << "" << QByteArray();
    QTest::newRow("empty list") << QByteArray("[]") << "a" << QStringList() << "" << QByteArray();
}

void TestProcHandler::selectsRobots()
{
    QFETCH(QByteArray, items);
    QFETCH(QString, robotId);
    QFETCH(QString, selected);

    ProcHandler handler(nullptr, 2);
    HandlerSpies spies(&handler);
    handler.SetRobotId(robotId);
    startStages(handler, {R"({"status":"waiting_selection","items":)" + items + "}\n" +
                          R"({"msg":"after"})"
                          "\n"});
    if (selected.isEmpty())
        QVERIFY(spies.robotsListed.wait(30000));
    else
        QVERIFY(spies.robotSelected.wait(30000));

    // A selection ends the pass: the next line waits for more output.
    QCOMPARE(spies.receivedLog.size(), selected.isEmpty() ? 1 : 0);
    QCOMPARE(spies.robotsListed.size(), selected.isEmpty() ? 1 : 0);
    QTEST(takeRobots(spies.robotsListed), "listed");
    QCOMPARE(takeRobots(spies.robotSelected),
             selected.isEmpty() ? QStringList() : QStringList{selected});
    QTEST(finishChild(handler, spies.onExit), "written");
}

void TestProcHandler::freesUnheardRobots_data()
{
    QTest::addColumn<QString>("robotId");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("listed") << "" << QByteArray();
    QTest::newRow("selected") << "b" << QByteArray("b\n");
}

// Nobody takes the records (an agent's handler): the leak checker of the
// sanitizer build sees whether they are freed.
void TestProcHandler::freesUnheardRobots()
{
    QFETCH(QString, robotId);
    ProcHandler handler(nullptr, 1);
    // Nothing is connected to the robot signals.
    QSignalSpy receivedLog(&handler, &ProcHandler::receivedLog);
    QSignalSpy onExit(&handler, &ProcHandler::onExit);
    QSignalSpy written(handler.findChild<QProcess *>(), &QProcess::bytesWritten);
    handler.SetRobotId(robotId);
    startStages(handler, {R"({"status":"waiting_selection","items":[{"id":"a"},{"id":"b"}]})"
                          "\n"
                          R"({"msg":"after"})"
                          "\n"});
    if (robotId.isEmpty())
        QVERIFY(receivedLog.wait(30000));
    else
        QVERIFY(written.wait(30000));
    QTEST(finishChild(handler, onExit), "written");
}

void TestProcHandler::logsBeforeAnnouncing()
{
    ProcHandler handler(nullptr, 2);
    QStringList events;
    connect(&handler, &ProcHandler::receivedLog, this,
            [&](QString time, QString level, QString msg) {
                events << QStringLiteral("log %1 %2 %3").arg(time, level, msg);
            });
    connect(&handler, &ProcHandler::robotConnected, this, [&](RobotInfo *robot) {
        events << (robot ? QStringLiteral("connected robot") : QStringLiteral("connected null"));
    });
    connect(&handler, &ProcHandler::loggedIn, this,
            [&](QString ws) { events << QStringLiteral("loggedIn ") + ws; });
    HandlerSpies spies(&handler);
    startStages(handler, {R"({"time":"T2","level":"info","msg":"Robot up","status":"connected"})"
                          "\n"
                          R"({"msg":"x","status":"logged_in","workspace":"Acme"})"
                          "\n"
                          R"({"time":3,"level":"warn","msg":"plain","status":"stopped"})"
                          "\n"});
    QTRY_COMPARE_WITH_TIMEOUT(events.size(), 4, 30000);
    QCOMPARE(events, (QStringList{"log T2 info Robot up", "connected null", "loggedIn Acme",
                                  "log  warn plain"}));
    finishChild(handler, spies.onExit);
}

void TestProcHandler::authFailureEndsThePass()
{
    ProcHandler handler(nullptr, 2);
    HandlerSpies spies(&handler);
    startStages(handler, {R"({"status":"connecting","level":"error","msg":"denied"})"
                          "\n"
                          R"({"msg":"later"})"
                          "\n",
                          R"({"msg":"more"})"
                          "\n"});
    QVERIFY(spies.authFailed.wait(30000));
    QCOMPARE(spies.logMessages(), QStringList{QStringLiteral("denied")});
    QCoreApplication::processEvents();
    QCOMPARE(spies.logMessages(), QStringList{QStringLiteral("denied")});

    // More output: the buffered line comes first.
    handler.findChild<QProcess *>()->write("go\n");
    QTRY_COMPARE_WITH_TIMEOUT(spies.receivedLog.size(), 3, 30000);
    QCOMPARE(spies.logMessages(), (QStringList{"denied", "later", "more"}));
    QCOMPARE(spies.authFailed.size(), 1);
    finishChild(handler, spies.onExit);
}

void TestProcHandler::killsRunningChild()
{
    ProcHandler handler(nullptr, 2);
    HandlerSpies spies(&handler);
    handler.Start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec sleep 60")});
    handler.Kill();
    QVERIFY(spies.onExit.wait(30000));
    QCoreApplication::processEvents();
    QCOMPARE(spies.onExit.size(), 1);
    QCOMPARE(spies.onExit.at(0).at(1).value<QProcess::ExitStatus>(), QProcess::CrashExit);
    QVERIFY(spies.startFailed.isEmpty());
}

void TestProcHandler::killOnIdleHandlerDoesNothing()
{
    ProcHandler handler(nullptr, 2);
    HandlerSpies spies(&handler);
    handler.Kill();
    QCoreApplication::processEvents();
    QVERIFY(spies.onExit.isEmpty());
    QVERIFY(spies.startFailed.isEmpty());
    QVERIFY(spies.receivedLog.isEmpty());
}

void TestProcHandler::missingProgramOnlyReportsStartFailure()
{
    ProcHandler handler(nullptr, 2);
    HandlerSpies spies(&handler);
    handler.Start(QStringLiteral("lumenforge-no-such-program"), {QStringLiteral("connect")});
    QVERIFY(!spies.startFailed.isEmpty() || spies.startFailed.wait(30000));
    QCoreApplication::processEvents();
    QCOMPARE(spies.startFailed.size(), 1);
    QVERIFY(!spies.startFailed.at(0).at(0).toString().isEmpty());
    for (QSignalSpy *spy :
         {&spies.receivedLog, &spies.loggedIn, &spies.robotsListed, &spies.robotSelected,
          &spies.robotConnected, &spies.authFailed, &spies.onExit})
        QVERIFY(spy->isEmpty());
}

void TestProcHandler::standardErrorGoesToDebugOutput()
{
    secrets << QStringLiteral("hunter-22");
    ProcHandler handler(nullptr, 2);
    HandlerSpies spies(&handler);
    handler.SetPassword(QStringLiteral("hunter-22"));
    handler.Start(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("printf 'bad answer hunter-22 given\\n' >&2; "
                                              "printf '{\"msg\":\"done\"}\\n'")});
    QVERIFY(spies.onExit.wait(30000));
    QCOMPARE(spies.logMessages(), QStringList{QStringLiteral("done")});
    QCOMPARE(MessageCapture::texts(QStringLiteral("lumenforge.process")),
             QStringList{QStringLiteral("Error: \"bad answer ******** given\\n\"")});
}

void TestProcHandler::dropsOverlongLine()
{
    ProcHandler handler(nullptr, 2);
    HandlerSpies spies(&handler);
    handler.Start(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("printf '{\"msg\":\"before\"}\\n{\"msg\":\"'; "
                                              "head -c %1 /dev/zero | tr '\\000' x; "
                                              "printf '\"}\\n{\"msg\":\"after\"}\\n'")
                                   .arg(MaxProtocolLineLength + 1)});
    QVERIFY(spies.onExit.wait(60000));
    QCOMPARE(spies.logMessages(), (QStringList{"before", "after"}));
    QCOMPARE(MessageCapture::texts(QStringLiteral("lumenforge.process")),
             QStringList{QStringLiteral("Dropped 1 standard-output line(s) longer than %1 bytes")
                             .arg(MaxProtocolLineLength)});
}

QTEST_GUILESS_MAIN(TestProcHandler)
#include "tst_prochandler.moc"
