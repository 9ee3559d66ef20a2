// ProcHandler against small shell scripts standing in for a child, where the
// exact chunking of the child's output matters.
#include "prochandler.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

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
    void goesOnAfterAPassEndingLine_data();
    void goesOnAfterAPassEndingLine();
    void holdsTheChildBackWhilePrompting_data();
    void holdsTheChildBackWhilePrompting();
    void capsPendingInput();
    void killOrDeleteDuringAPass_data();
    void killOrDeleteDuringAPass();
    void killsRunningChild();
    void killOnIdleHandlerDoesNothing();
    void missingProgramOnlyReportsStartFailure();
    void standardErrorGoesToDebugOutput();
    void masksSecrets_data();
    void masksSecrets();
    void dropsOverlongLine();
    void sendableLines_data();
    void sendableLines();
    void refusesAnswersThatAreNotOneLine_data();
    void refusesAnswersThatAreNotOneLine();
    void rateLimit_data();
    void rateLimit();
    void limitsAFloodOfStandardError();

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
    // The line after the list is handled either way, with no more output.
    QVERIFY(spies.receivedLog.wait(30000));
    QCOMPARE(spies.logMessages(), QStringList{QStringLiteral("after")});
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

void TestProcHandler::goesOnAfterAPassEndingLine_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QString>("event"); // what the line announces
    QTest::addColumn<QByteArray>("written");

    const int count = 300;
    QTest::newRow("robot selected")
        << QByteArray(R"({"status":"waiting_selection","items":[{"id":"a","name":"A"}]})")
        << "selected" << QByteArray("a\n").repeated(count);
    QTest::newRow("sign-in failed")
        << QByteArray(R"({"status":"connecting","level":"error","msg":"denied"})") << "failed"
        << QByteArray();
}

// A selected robot or a failed sign-in ends the reading pass; the lines after it
// follow on the next turn of the event loop, without waiting for more output.
void TestProcHandler::goesOnAfterAPassEndingLine()
{
    QFETCH(QByteArray, line);
    QFETCH(QString, event);
    const int count = 300;

    ProcHandler handler(nullptr, 2);
    handler.SetRobotId(QStringLiteral("a"));
    HandlerSpies spies(&handler);
    QStringList events;
    bool marked = false;
    const auto announce = [&] {
        events << event;
        if (!marked) { // runs on the next turn of the event loop
            marked = true;
            QMetaObject::invokeMethod(
                this, [&] { events << QStringLiteral("next turn"); }, Qt::QueuedConnection);
        }
    };
    connect(&handler, &ProcHandler::robotSelected, this, announce);
    connect(&handler, &ProcHandler::authFailed, this, announce);
    connect(&handler, &ProcHandler::receivedLog, this,
            [&](QString, QString, QString msg) { events << msg; });

    // The child writes it all at once, then only reads.
    startStages(handler, {(line + '\n').repeated(count) + R"({"msg":"end"})"
                                                          "\n"});
    QTRY_VERIFY_WITH_TIMEOUT(events.contains(QStringLiteral("end")), 30000);
    QCOMPARE(events.count(event), count);
    QCOMPARE(events.constLast(), QStringLiteral("end"));
    const qsizetype first = events.indexOf(event);
    QCOMPARE(events.value(first + 1), QStringLiteral("next turn"));
    takeRobots(spies.robotSelected);
    QTEST(finishChild(handler, spies.onExit), "written");
}

namespace {

// What /proc tells about a child: whether it sits blocked in write(2) on its
// standard output, and how many bytes it has written.
bool blockedWritingStdout(qint64 pid)
{
    QFile syscall(QStringLiteral("/proc/%1/syscall").arg(pid));
    return syscall.open(QIODevice::ReadOnly) && syscall.readAll().startsWith("1 0x1 ");
}

qint64 bytesWritten(qint64 pid)
{
    QFile io(QStringLiteral("/proc/%1/io").arg(pid));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &row : io.readAll().split('\n')) {
        if (row.startsWith("wchar: "))
            return row.mid(7).toLongLong();
    }
    return -1;
}

} // namespace

void TestProcHandler::holdsTheChildBackWhilePrompting_data()
{
    QTest::addColumn<QByteArray>("before"); // lines before the prompt
    QTest::newRow("prompt first") << QByteArray();
    // The prompt is then reached on the turn of the event loop after the selection.
    QTest::newRow("prompt after a selected robot")
        << QByteArray(R"({"status":"waiting_selection","items":[{"id":"a"}]})"
                      "\n");
}

// While the prompt dialog waits for the user, nothing more is read: the pipe
// fills and holds the child back, instead of its output piling up in memory.
void TestProcHandler::holdsTheChildBackWhilePrompting()
{
    QFETCH(QByteArray, before);
    const int lines = 65536; // 8 MiB
    QFile flood(dir->filePath(QStringLiteral("flood")));
    QVERIFY(flood.open(QIODevice::WriteOnly));
    for (int i = 0; i < lines; ++i)
        flood.write(QByteArray(R"({"msg":"line )") + QByteArray::number(i).rightJustified(6, '0') +
                    ' ' + QByteArray(100, 'x') + "\"}\n");
    flood.close();

    ProcHandler handler(nullptr, 2);
    handler.SetRobotId(QStringLiteral("a"));
    HandlerSpies spies(&handler);
    auto *process = handler.findChild<QProcess *>();
    bool heldBack = false;
    qint64 written = -1;
    ProcHandler::setInputPrompt([&](const QString &, QString *answer) {
        const qint64 pid = process->processId();
        // As the dialog does: the event loop turns until the user answers,
        // here until the child is seen blocked on several turns, or has ended.
        int blockedTurns = 0;
        QTimer tick; // something happens on every turn
        tick.start(20);
        QElapsedTimer waited;
        waited.start();
        while (blockedTurns < 3 && process->state() == QProcess::Running &&
               waited.elapsed() < 30000) {
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
            blockedTurns = blockedWritingStdout(pid) ? blockedTurns + 1 : 0;
        }
        heldBack = blockedTurns >= 3 && process->state() == QProcess::Running;
        written = bytesWritten(pid);
        *answer = QStringLiteral("code");
        return true;
    });
    handler.Start(QStringLiteral("sh"),
                  {QStringLiteral("-c"),
                   QStringLiteral("printf '%s{\"status\":\"waiting_input\",\"msg\":\"Code\"}\\n' "
                                  "\"$1\"; exec cat \"$0\""),
                   flood.fileName(), QString::fromLatin1(before)});
    QTRY_COMPARE_WITH_TIMEOUT(spies.receivedLog.size(), lines, 60000);
    QVERIFY(heldBack);
    QVERIFY2(written >= 0 && written < 1024 * 1024, QByteArray::number(written));
    QVERIFY(!spies.onExit.isEmpty() || spies.onExit.wait(30000));
    QCOMPARE(spies.logMessages().constLast().left(12), QStringLiteral("line 065535 "));
    takeRobots(spies.robotSelected);
}

// A child that never reads its standard input: answers wait in memory only up
// to a bound.
void TestProcHandler::capsPendingInput()
{
    const QString password(4096, QLatin1Char('p'));
    secrets << password;
    const int prompts = 2000; // 8 MiB of answers
    QFile stage(dir->filePath(QStringLiteral("prompts")));
    QVERIFY(stage.open(QIODevice::WriteOnly));
    stage.write(QByteArray(R"({"status":"waiting_input","msg":"Password"})"
                           "\n")
                    .repeated(prompts) +
                R"({"msg":"end"})"
                "\n");
    stage.close();

    ProcHandler handler(nullptr, 2);
    HandlerSpies spies(&handler);
    handler.SetPassword(password);
    handler.Start(
        QStringLiteral("sh"),
        {QStringLiteral("-c"), QStringLiteral("cat \"$0\"; exec sleep 60"), stage.fileName()});
    QVERIFY(spies.receivedLog.wait(30000));
    auto *process = handler.findChild<QProcess *>();
    QVERIFY2(process->bytesToWrite() <= MaxPendingInput,
             QByteArray::number(process->bytesToWrite()));
    const QStringList debug = MessageCapture::texts(QStringLiteral("lumenforge.process"));
    QCOMPARE(debug.size(), 1);
    QVERIFY2(debug.constFirst().startsWith(QLatin1String("The child does not read")),
             qPrintable(debug.constFirst()));
    handler.Kill();
    QVERIFY(spies.onExit.wait(30000));
}

void TestProcHandler::killOrDeleteDuringAPass_data()
{
    QTest::addColumn<QByteArray>("output");
    QTest::addColumn<QString>("trigger"); // the event during which it happens
    QTest::addColumn<bool>("remove");     // disconnect, Kill, deleteLater; else Kill
    QTest::addColumn<QStringList>("logs");

    const QByteArray three = R"({"msg":"one"})"
                             "\n"
                             R"({"msg":"two"})"
                             "\n"
                             R"({"msg":"three"})"
                             "\n";
    const QByteArray connected = R"({"status":"connected","msg":"up"})"
                                 "\n"
                                 R"({"msg":"two"})"
                                 "\n";
    const QByteArray failed = R"({"status":"connecting","level":"error","msg":"denied"})"
                              "\n"
                              R"({"msg":"two"})"
                              "\n";
    const QByteArray prompt = R"({"msg":"one"})"
                              "\n"
                              R"({"status":"waiting_input","msg":"Code"})"
                              "\n"
                              R"({"msg":"two"})"
                              "\n";
    QTest::newRow("kill in a log entry") << three << "log" << false << QStringList{"one"};
    QTest::newRow("kill in connected") << connected << "connected" << false << QStringList{"up"};
    QTest::newRow("kill in the prompt") << prompt << "prompt" << false << QStringList{"one"};
    QTest::newRow("remove in a log entry") << three << "log" << true << QStringList{"one"};
    QTest::newRow("remove in connected") << connected << "connected" << true << QStringList{"up"};
    QTest::newRow("remove in a failed sign-in")
        << failed << "failed" << true << QStringList{"denied"};
    QTest::newRow("remove in the prompt") << prompt << "prompt" << true << QStringList{"one"};
}

// What an owner does while the handler is inside its own reading pass: Kill
// stops the delivery of further lines, and a handler removed (disconnected,
// killed, deleteLater) from an event loop nested in one of its signals, as a
// modal dialog runs one, is never touched again.
void TestProcHandler::killOrDeleteDuringAPass()
{
    QFETCH(QByteArray, output);
    QFETCH(QString, trigger);
    QFETCH(bool, remove);

    QPointer<ProcHandler> handler = new ProcHandler(nullptr, 2);
    HandlerSpies spies(handler);
    bool done = false;
    const auto act = [&] {
        if (done)
            return;
        done = true;
        if (!remove) {
            handler->Kill();
            return;
        }
        QEventLoop loop; // as a modal dialog opened by the receiver
        QMetaObject::invokeMethod(
            &loop,
            [&] {
                handler->disconnect();
                handler->Kill();
                connect(handler, &QObject::destroyed, &loop, &QEventLoop::quit);
                handler->deleteLater();
            },
            Qt::QueuedConnection);
        QTimer::singleShot(30000, &loop, &QEventLoop::quit);
        loop.exec();
    };
    if (trigger == QLatin1String("log"))
        connect(handler, &ProcHandler::receivedLog, this, act);
    else if (trigger == QLatin1String("connected"))
        connect(handler, &ProcHandler::robotConnected, this, act);
    else if (trigger == QLatin1String("failed"))
        connect(handler, &ProcHandler::authFailed, this, act);
    ProcHandler::setInputPrompt([&](const QString &, QString *answer) {
        act();
        *answer = QStringLiteral("typed");
        return true;
    });

    startStages(*handler, {output});
    QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
    if (remove) {
        QTRY_VERIFY_WITH_TIMEOUT(handler.isNull(), 30000);
        QTEST(spies.logMessages(), "logs");
        return;
    }
    QVERIFY(!spies.onExit.isEmpty() || spies.onExit.wait(30000));
    QCoreApplication::processEvents();
    QTEST(spies.logMessages(), "logs");
    QCOMPARE(spies.onExit.size(), 1);
    QFile input(dir->filePath(QStringLiteral("input")));
    QVERIFY(!input.exists() || input.size() == 0); // the answer went nowhere
    delete handler;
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

void TestProcHandler::masksSecrets_data()
{
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("first");  // shell commands before the child reads a line
    QTest::addColumn<QString>("second"); // and after
    QTest::addColumn<QStringList>("debug");
    QTest::addColumn<QStringList>("logs");

    const QString pw = QStringLiteral("hunter-22");
    QTest::newRow("password split across reads")
        << pw << "printf 'split hun' >&2"
        << "printf 'ter-22 here\\n' >&2" << QStringList{"Error: \"split ******** here\\n\""}
        << QStringList();
    QTest::newRow("last line without a line feed")
        << pw << "printf 'first\\n' >&2"
        << "printf 'last hunter-22' >&2"
        << QStringList{"Error: \"first\\n\"", "Error: \"last ********\""} << QStringList();
    QTest::newRow("Base64 forms") << "hunter-2"
                                  << "printf 'seen aHVudGVyLTI= and aHVudGVyLTI\\n' >&2"
                                  << "" << QStringList{"Error: \"seen ******** and ********\\n\""}
                                  << QStringList();
    QTest::newRow("log message")
        << pw << "printf 'first\\n' >&2"
        << "printf '{\"time\":\"hunter-22\",\"msg\":\"retry hunter-22 aHVudGVyLTIy\"}\\n'"
        << QStringList{"Error: \"first\\n\""} << QStringList{"retry ******** ********"};
    // A log line is looked at once as a whole; escaped or non-ASCII text is
    // looked at field by field, as the parser decoded it.
    QTest::newRow("log message with escapes")
        << pw << "printf 'first\\n' >&2"
        << "printf '{\"time\":\"\\\\u0068unter-22\",\"msg\":\"x hun\\\\u0074er-22 y\"}\\n'"
        << QStringList{"Error: \"first\\n\""} << QStringList{"x ******** y"};
    // Its escaped form shares no two neighbouring characters with any form of it.
    QTest::newRow("log message with an escaped short secret")
        << "zq"
        << "printf 'first\\n' >&2"
        << "printf '{\"msg\":\"x z\\\\u0071 y\"}\\n'" << QStringList{"Error: \"first\\n\""}
        << QStringList{"x ******** y"};
    QTest::newRow("non-ASCII log message")
        << pw << "printf 'first\\n' >&2"
        << QString::fromUtf8("printf '{\"msg\":\"grüße hunter-22\"}\\n'")
        << QStringList{"Error: \"first\\n\""} << QStringList{QString::fromUtf8("grüße ********")};
    QTest::newRow("hex in upper case in a log message")
        << pw << "printf 'first\\n' >&2"
        << "printf '{\"level\":\"hunter-22\",\"msg\":\"k=68756E7465722D3232;\"}\\n'"
        << QStringList{"Error: \"first\\n\""} << QStringList{"k=********;"};
    QTest::newRow("HTTP Basic header of identity and password")
        << pw << "printf 'Authorization: Basic YWxpY2VAZXhhbXBsZS50ZXN0Omh1bnRlci0yMg==\\n' >&2"
        << "" << QStringList{"Error: \"Authorization: Basic ********\\n\""} << QStringList();
    QTest::newRow("typed answer")
        << pw
        << "printf '{\"status\":\"waiting_input\",\"msg\":\"Code\"}\\n'; read code; "
           "printf 'asked\\n' >&2"
        << "printf 'got code-777 Y29kZS03Nzc=\\n' >&2; printf '{\"msg\":\"code-777 ok\"}\\n'"
        << QStringList{"Error: \"asked\\n\"", "Error: \"got ******** ********\\n\""}
        << QStringList{"******** ok"};
}

// Secrets never reach the debug output or a log entry: the password, what the
// user typed into a prompt, and their Base64 forms, however the child's output
// is split into reads.
void TestProcHandler::masksSecrets()
{
    QFETCH(QString, password);
    QFETCH(QString, first);
    QFETCH(QString, second);
    secrets << password << QString::fromLatin1(password.toUtf8().toBase64())
            << QStringLiteral("code-777") << QStringLiteral("Y29kZS03Nzc=");
    ProcHandler::setInputPrompt([](const QString &, QString *answer) {
        *answer = QStringLiteral("code-777");
        return true;
    });

    ProcHandler handler(nullptr, 2);
    HandlerSpies spies(&handler);
    handler.SetPassword(password);
    auto *process = handler.findChild<QProcess *>();
    QSignalSpy stderrRead(process, &QProcess::readyReadStandardError);
    // The identity comes from the command line, as the window passes it.
    handler.Start(QStringLiteral("sh"),
                  {QStringLiteral("-c"), first + QStringLiteral("; read x; ") + second,
                   QStringLiteral("sh"), QStringLiteral("-i"),
                   QStringLiteral("alice@example.test")});
    // The first part has been read before the child writes the second.
    QVERIFY(stderrRead.wait(30000));
    process->write("go\n");
    QVERIFY(spies.onExit.wait(30000));
    QTEST(MessageCapture::texts(QStringLiteral("lumenforge.process")), "debug");
    QTEST(spies.logMessages(), "logs");
    for (const QList<QVariant> &args : std::as_const(spies.receivedLog))
        QVERIFY(!args.at(0).toString().contains(password));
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

void TestProcHandler::sendableLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("sendable");

    QTest::newRow("plain id") << "r-1" << true;
    QTest::newRow("non-ASCII") << QString::fromUtf8("r\xc3\xb6"
                                                    "bot")
                               << true;
    QTest::newRow("line feed") << "nl\nid: injected" << false;
    QTest::newRow("carriage return") << "cr\rid" << false;
    QTest::newRow("line feed at the end") << "id\n" << false;
    QTest::newRow("NUL") << QString(QStringLiteral("nul") + QChar(0) + QStringLiteral("id"))
                         << false;
    QTest::newRow("unpaired surrogate") << QString(QChar(0xd800)) << false;
    // With its line feed, a line may fill the pending input, not more.
    QTest::newRow("longest") << QString(int(MaxPendingInput - 1), QLatin1Char('x')) << true;
    QTest::newRow("one byte too long") << QString(int(MaxPendingInput), QLatin1Char('x')) << false;
    QTest::newRow("too long in UTF-8") << QString(int(MaxPendingInput / 2), QChar(0xe4)) << false;
}

void TestProcHandler::sendableLines()
{
    QFETCH(QString, text);
    QFETCH(bool, sendable);
    QString why;
    QCOMPARE(isSendableLine(text, &why), sendable);
    QCOMPARE(why.isEmpty(), sendable);
}

void TestProcHandler::refusesAnswersThatAreNotOneLine_data()
{
    QTest::addColumn<QString>("asked"); // robot, password or prompt
    QTest::addColumn<QString>("answer");

    QTest::newRow("robot id with a line feed") << "robot"
                                               << "nl\nid: injected";
    QTest::newRow("robot id over the input cap")
        << "robot" << QString(int(MaxPendingInput) + 10, QLatin1Char('r'));
    QTest::newRow("password with a line feed") << "password"
                                               << "pass\nword";
    QTest::newRow("typed answer with a carriage return") << "prompt"
                                                         << "code\r42";
}

// An answer that would not reach the child as exactly one line is not written
// at all, and the refusal is signalled, without the answer itself.
void TestProcHandler::refusesAnswersThatAreNotOneLine()
{
    QFETCH(QString, asked);
    QFETCH(QString, answer);
    secrets << answer.left(4);
    ProcHandler::setInputPrompt([&](const QString &, QString *typed) {
        *typed = answer;
        return true;
    });
    ProcHandler handler(nullptr, 2);
    HandlerSpies spies(&handler);
    QByteArray stage;
    if (asked == QLatin1String("robot")) {
        handler.SetRobotId(answer);
        QJsonObject item{{QStringLiteral("id"), answer},
                         {QStringLiteral("name"), QStringLiteral("R")}};
        stage = R"({"status":"waiting_selection","items":[)" +
                QJsonDocument(item).toJson(QJsonDocument::Compact) + "]}\n";
    } else {
        handler.SetPassword(answer);
        stage = asked == QLatin1String("password")
                    ? R"({"status":"waiting_input","msg":"Password"})"
                    : R"({"status":"waiting_input","msg":"Code"})";
        stage += '\n';
    }
    startStages(handler, {stage + R"({"msg":"after"})"
                                  "\n"});
    QVERIFY(spies.receivedLog.wait(30000));
    QCOMPARE(spies.inputRefused.size(), 1);
    QVERIFY(!spies.inputRefused.constFirst().at(0).toString().isEmpty());
    QVERIFY(spies.robotSelected.isEmpty());
    QVERIFY(spies.robotsListed.isEmpty());
    QCOMPARE(finishChild(handler, spies.onExit), QByteArray());
}

void TestProcHandler::rateLimit_data()
{
    QTest::addColumn<QList<qint64>>("times"); // ms, one line each
    QTest::addColumn<qint64>("lineBytes");
    QTest::addColumn<QString>("passed"); // one character per line: + passed, - dropped

    // 1000 bytes per second, a burst of 400.
    const QList<qint64> sameTime(8, 0);
    QTest::newRow("burst, then dropped") << sameTime << qint64(100) << "++++----";
    QTest::newRow("refilled at the rate")
        << QList<qint64>{0, 0, 0, 0, 100, 200, 300} << qint64(100) << "+++++++";
    QTest::newRow("dropping until half the burst is back")
        << QList<qint64>{0, 0, 0, 0, 0, 100, 150, 199, 200, 200} << qint64(100) << "++++----++";
    QTest::newRow("a pause refills no more than the burst")
        << QList<qint64>{0, 0, 0, 0, 100000, 100000, 100000, 100000, 100000} << qint64(100)
        << "++++++++-";
    QTest::newRow("a line larger than the burst") << QList<qint64>{0, 1000} << qint64(401) << "--";
}

void TestProcHandler::rateLimit()
{
    QFETCH(QList<qint64>, times);
    QFETCH(qint64, lineBytes);
    OutputRateLimit limit(1000, 400);
    QString passed;
    qint64 dropped = 0;
    for (const qint64 time : times) {
        const bool ok = limit.admit(lineBytes, time);
        passed += ok ? QLatin1Char('+') : QLatin1Char('-');
        dropped += ok ? 0 : 1;
    }
    QTEST(passed, "passed");
    qint64 lines = 0;
    qint64 bytes = 0;
    QCOMPARE(limit.takeDropped(&lines, &bytes), dropped > 0);
    if (dropped > 0) {
        QCOMPARE(lines, dropped);
        QCOMPARE(bytes, dropped * lineBytes);
    }
    QVERIFY(!limit.takeDropped(&lines, &bytes));
}

// A child that floods its standard error: what reaches the debug output is
// held to the rate, and the rest is counted and told.
void TestProcHandler::limitsAFloodOfStandardError()
{
    const qint64 lines = 200000;
    const QByteArray line = "error: something went wrong in a child that writes far too much";
    QElapsedTimer elapsed;
    elapsed.start();
    ProcHandler handler(nullptr, 2);
    HandlerSpies spies(&handler);
    handler.Start(
        QStringLiteral("sh"),
        {QStringLiteral("-c"),
         QStringLiteral("yes '%1' | head -n %2 >&2").arg(QString::fromLatin1(line)).arg(lines)});
    QVERIFY(spies.onExit.wait(60000));
    const qint64 ms = elapsed.elapsed();

    qint64 printedLines = 0;
    qint64 droppedLines = 0;
    qint64 summaries = 0;
    const QRegularExpression summary(QStringLiteral("^Dropped (\\d+) standard-error line\\(s\\), "
                                                    "(\\d+) bytes, of a child"));
    for (const QString &text : MessageCapture::texts(QStringLiteral("lumenforge.process"))) {
        if (text.startsWith(QLatin1String("Error: ")))
            printedLines += text.count(QLatin1String("\\n"));
        const QRegularExpressionMatch match = summary.match(text);
        if (match.hasMatch()) {
            ++summaries;
            droppedLines += match.captured(1).toLongLong();
            QCOMPARE(match.captured(2).toLongLong(),
                     match.captured(1).toLongLong() * (line.size() + 1));
        }
    }
    QCOMPARE(printedLines + droppedLines, lines);
    QVERIFY(summaries >= 1);
    // Never more than the burst and the rate over the whole run allow.
    const qint64 allowed = StderrBurst + StderrBytesPerSecond * (ms / 1000 + 1);
    QVERIFY2(printedLines * (line.size() + 1) <= allowed,
             qPrintable(QStringLiteral("%1 lines printed in %2 ms").arg(printedLines).arg(ms)));
}

QTEST_GUILESS_MAIN(TestProcHandler)
#include "tst_prochandler.moc"
