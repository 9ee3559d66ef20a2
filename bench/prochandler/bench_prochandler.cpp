// ProcHandler against children that flood it, each case in a process of its
// own so that peak memory is the case's alone. Prints lines handled, resident
// memory and time; asserts nothing.
// Usage: bench_prochandler            (all cases)
//        bench_prochandler <case>     (one: selections, prompt, stdin, stderr, logs, bare)
#include "benchsupport.h"
#include "prochandler.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTimer>

#include <cstdio>

namespace {

// Converts KiB as read from the status fields to MiB; for example, 28,160 KiB gives 27.5.
double mib(qint64 kib)
{
    return double(kib) / 1024.0;
}

// Runs the event loop until done() or the time is up.
void runUntil(const std::function<bool()> &done, int ms)
{
    // The 20 ms tick keeps events arriving, so each pass of processEvents returns and done() and
    // the time limit are checked again.
    QTimer tick; // something happens on every turn
    tick.start(20);
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
}

// Builds the arguments that make sh or bash run the script as a single command string.
QStringList shell(const QString &script)
{
    return {QStringLiteral("-c"), script};
}

// 2 million robot-selected lines written at once; then the child waits.
int selections()
{
    const int lines = 2000000;
    ProcHandler handler(nullptr, 2);
    handler.SetRobotId(QStringLiteral("a"));
    int handled = 0;
    // The slot receives each RobotInfo and deletes it, so robots do not pile up during the
    // measurement.
    QObject::connect(&handler, &ProcHandler::robotSelected, [&](RobotInfo *robot) {
        delete robot;
        ++handled;
    });
    QElapsedTimer timer;
    timer.start();
    // exec sleep 600 keeps the child alive after head ends, so the loop stops on the handled count
    // alone; Kill ends the child afterwards.
    handler.Start(QStringLiteral("sh"),
                  shell(QStringLiteral("yes '{\"status\":\"waiting_selection\",\"items\":"
                                       "[{\"id\":\"a\",\"name\":\"A\"}]}' | head -n %1; "
                                       "exec sleep 600")
                            .arg(lines)));
    runUntil([&] { return handled == lines; }, 60000);
    // VmRSS is the resident size now, and VmHWM is the highest resident size the process has
    // reached so far.
    std::printf("selections: %d of %d lines handled in %.1f s; resident %.1f MiB, peak %.1f "
                "MiB\n",
                handled, lines, timer.elapsed() / 1000.0, mib(Bench::statusKiB("VmRSS:")),
                mib(Bench::statusKiB("VmHWM:")));
    handler.Kill();
    return 0;
}

// A prompt, then 512 MiB of log lines while the user takes 5 s to answer.
int prompt()
{
    const qint64 bytes = 512LL * 1024 * 1024;
    ProcHandler handler(nullptr, 2);
    int handled = 0;
    qint64 rssDuringPrompt = 0;
    QObject::connect(&handler, &ProcHandler::receivedLog, [&] { ++handled; });
    // The answer callback runs the event loop itself for 5 s before answering, so events keep
    // being processed while the prompt is open. Resident memory is sampled just before the
    // callback returns.
    ProcHandler::setInputPrompt([&](const QString &, QString *answer) {
        runUntil([] { return false; }, 5000);
        rssDuringPrompt = Bench::statusKiB("VmRSS:");
        *answer = QStringLiteral("code");
        return true;
    });
    bool ended = false;
    QObject::connect(&handler, &ProcHandler::onExit, [&] { ended = true; });
    const int lineLength = 128;
    // Each line holds 117 x's inside the msg value: 8 + 117 + 2 = 127 bytes, plus the newline from
    // yes, makes 128, so 512 MiB is 4,194,304 lines.
    const qint64 lines = bytes / lineLength;
    handler.Start(
        QStringLiteral("sh"),
        shell(QStringLiteral("printf '{\"status\":\"waiting_input\",\"msg\":\"Code\"}\\n'; "
                             "yes '{\"msg\":\"%1\"}' | head -n %2")
                  .arg(QString(lineLength - 11, QLatin1Char('x')))
                  .arg(lines)));
    // Waits up to five minutes for onExit, so the count covers every line the child wrote after
    // the prompt.
    runUntil([&] { return ended; }, 300000);
    std::printf("prompt: resident %.1f MiB after 5 s with the prompt open; %d of %lld lines "
                "handled in the end; peak %.1f MiB\n",
                mib(rssDuringPrompt), handled, lines, mib(Bench::statusKiB("VmHWM:")));
    return 0;
}

// 200,000 "Password" prompts to a child that never reads its standard input.
int stdinFlood()
{
    const int prompts = 200000;
    ProcHandler handler(nullptr, 2);
    // The 1024-character password makes each answer large. Because the child never reads its
    // standard input, the answers can only queue.
    handler.SetPassword(QString(1024, QLatin1Char('p')));
    bool ended = false;
    // The loop stops at the first receivedLog, such as the closing end line written after the
    // prompts.
    QObject::connect(&handler, &ProcHandler::receivedLog, [&] { ended = true; });
    handler.Start(QStringLiteral("sh"),
                  shell(QStringLiteral("yes '{\"status\":\"waiting_input\",\"msg\":\"Password\"}' "
                                       "| head -n %1; echo '{\"msg\":\"end\"}'; exec sleep 600")
                            .arg(prompts)));
    runUntil([&] { return ended; }, 120000);
    // bytesToWrite on the handler's QProcess child shows how many answer bytes are still queued
    // for the child.
    auto *process = handler.findChild<QProcess *>();
    std::printf("stdin: %lld bytes of answers waiting; resident %.1f MiB, peak %.1f MiB\n",
                process->bytesToWrite(), mib(Bench::statusKiB("VmRSS:")),
                mib(Bench::statusKiB("VmHWM:")));
    handler.Kill();
    return 0;
}

// Holds messages of the lumenforge.process category, collected by capture while stderrFlood runs;
// messages of other categories are dropped during that time.
QStringList debugMessages;

void capture(QtMsgType, const QMessageLogContext &context, const QString &text)
{
    if (qstrcmp(context.category, "lumenforge.process") == 0)
        debugMessages.append(text);
}

// 64 KiB of standard error, the password in it every so often, written in odd-sized pieces.
int stderrFlood()
{
    const QString password = QStringLiteral("s3cret-Pass-1234567");
    // Installed before the handler is created so that every message it logs in that category is
    // captured. The handler is removed again after the run.
    qInstallMessageHandler(&capture);
    ProcHandler handler(nullptr, 2);
    handler.SetPassword(password);
    bool ended = false;
    QObject::connect(&handler, &ProcHandler::onExit, [&] { ended = true; });
    // Lines of 1680 bytes, each with the password once, written in pieces of 997 bytes.
    const QString line = QString(1660, QLatin1Char('e')) + password + QLatin1Char(' ');
    // The 39 lines total 39 × 1681 = 65,559 bytes with newlines. $(...) drops the last newline,
    // leaving 65,558 bytes, which are sent in 66 pieces of up to 997 bytes with 2 ms between them,
    // so a password can straddle two pieces.
    handler.Start(QStringLiteral("bash"),
                  shell(QStringLiteral("s=$(for i in $(seq 39); do printf '%s\\n' '%1'; done); "
                                       "for ((i = 0; i < ${#s}; i += 997)); do "
                                       "printf '%s' \"${s:i:997}\" >&2; sleep 0.002; done")
                            .arg(line)));
    runUntil([&] { return ended; }, 60000);
    qInstallMessageHandler(nullptr);
    const QString all = debugMessages.join(QString());
    // Each masked copy is counted by its eight asterisks and each unmasked one by the whole
    // password. Whatever remains of the 39 was neither, for example because it was split across
    // messages.
    const int masked = int(all.count(QStringLiteral("********")));
    const int whole = int(all.count(password));
    std::printf("stderr: 39 copies of the password written; %d masked, %d whole, %d split or "
                "otherwise not masked\n",
                masked, whole, 39 - masked - whole);
    return 0;
}

// A single fixed log line, repeated by yes in logScript and capped by head at the given count.
const char logLine[] =
    R"({"time":"2024-05-01T10:11:12.123Z","level":"info","msg":"Work item 1000 of queue Invoice intake processed: 3 documents, 12 fields"})";

QString logScript(int lines)
{
    return QStringLiteral("yes '%1' | head -n %2").arg(QString::fromLatin1(logLine)).arg(lines);
}

// A million log lines through ProcHandler.
int logs()
{
    const int lines = 1000000;
    ProcHandler handler(nullptr, 2);
    int handled = 0;
    bool ended = false;
    QObject::connect(&handler, &ProcHandler::receivedLog, [&] { ++handled; });
    QObject::connect(&handler, &ProcHandler::onExit, [&] { ended = true; });
    QElapsedTimer timer;
    timer.start();
    // Timing runs from Start until onExit, so it includes starting the shell and draining the last
    // lines.
    handler.Start(QStringLiteral("sh"), shell(logScript(lines)));
    runUntil([&] { return ended; }, 300000);
    std::printf("logs: %d lines in %.2f s through ProcHandler (%.0f lines/s), peak %.1f MiB\n",
                handled, timer.elapsed() / 1000.0, handled * 1000.0 / timer.elapsed(),
                mib(Bench::statusKiB("VmHWM:")));
    return 0;
}

// The same with a bare QProcess, readLine and fromJson.
int bare()
{
    const int lines = 1000000;
    QProcess process;
    int handled = 0;
    bool ended = false;
    // Reads every complete line on each readyRead; a partial line stays buffered until the rest
    // arrives. Only lines that parse as a JSON object are counted.
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [&] {
        while (process.canReadLine()) {
            const QJsonDocument document = QJsonDocument::fromJson(process.readLine());
            if (document.isObject())
                ++handled;
        }
    });
    QObject::connect(&process, &QProcess::finished, [&] { ended = true; });
    QElapsedTimer timer;
    timer.start();
    process.start(QStringLiteral("sh"), shell(logScript(lines)));
    runUntil([&] { return ended; }, 300000);
    std::printf("bare: %d lines in %.2f s through QProcess + readLine + fromJson (%.0f lines/s), "
                "peak %.1f MiB\n",
                handled, timer.elapsed() / 1000.0, handled * 1000.0 / timer.elapsed(),
                mib(Bench::statusKiB("VmHWM:")));
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QString which = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (which == QLatin1String("selections"))
        return selections();
    if (which == QLatin1String("prompt"))
        return prompt();
    if (which == QLatin1String("stdin"))
        return stdinFlood();
    if (which == QLatin1String("stderr"))
        return stderrFlood();
    if (which == QLatin1String("logs"))
        return logs();
    if (which == QLatin1String("bare"))
        return bare();
    // Without a known case name, each case runs in a child process of this program, with logs and
    // bare run twice each. Channels are forwarded so the children's lines print here, and exit
    // codes are not checked.
    for (const char *name :
         {"selections", "prompt", "stdin", "stderr", "logs", "bare", "logs", "bare"}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(name)});
        child.waitForFinished(-1);
    }
    return 0;
}
