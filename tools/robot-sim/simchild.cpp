/*
 * Acts out one invocation of the robot or agent program as an event-driven dialogue over standard
 * input and output. Each status line is printed, after statusDelayMs when that is set, and then
 * calls the next step. That step usually waits for one input line: the password, an optional extra
 * answer and, for the robot, a robot id. Input is read in chunks, split at newlines and queued
 * until the one waiting handler takes a line. After sign-in the merged behaviour drives floods, a
 * long line, periodic logs and a timed exit or crash. Each exit path here records how it ended
 * before the process goes.
 */
#include "simchild.h"

#include "remember.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include <utility>

namespace {

QString now()
{
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

// Retries when interrupted by a signal. Any other error, or a write of zero bytes, returns false,
// which printRaw takes to mean the reader has gone.
bool writeAll(int fd, const char *data, qsizetype size)
{
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size_t(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

// Lines that are not usable protocol messages, or only barely.
const char *const garbageLines[] = {
    "this line is not JSON at all",
    "[\"a\", \"JSON\", \"array\"]",
    "{}",
    "42",
    "{\"level\": \"info\", \"msg\": \"a line cut off in the middle",
    "{\"time\": 1700000000, \"level\": \"info\", \"msg\": \"time stamp given as a number\"}",
    "{\"level\": [\"info\"], \"msg\": \"level given as an array\", \"status\": 7}",
};

} // namespace

SimChild::SimChild(Role childRole, const QString &programName, const Scenario &simScenario,
                   const QString &recordPath, QObject *parent)
    : QObject(parent), role(childRole), name(programName), scenario(simScenario),
      recorder(recordPath, programName)
{
    // This behaviour covers the dialogue and the agent's activity. For the robot, the connected
    // robot's own layer is added later, in robotConnected.
    const QJsonObject roleLayer =
        role == Role::Robot ? scenario.robotBehaviour : scenario.agentBehaviour;
    behaviour = Behaviour::fromJson(mergeBehaviour({scenario.behaviour, roleLayer}));
}

// _exit skips destructors and Qt's cleanup and ends the process at once, which is why the record
// line is written first. Code that comes after a call to finish is never reached.
void SimChild::finish(const QString &how, int code)
{
    recorder.ended(how, code);
    ::_exit(code);
}

// Records the signal, then restores default handling and raises it again, so the parent sees death
// by that signal. The _exit is reached only if raising does not end the process; it then gives the
// shell-style code 128 + sig, for example 143 for SIGTERM (15).
void SimChild::dieOf(int sig)
{
    recorder.ended(QStringLiteral("signal"), sig);
    std::signal(sig, SIG_DFL);
    std::raise(sig);
    ::_exit(128 + sig);
}

bool SimChild::parseArguments(const QStringList &arguments)
{
    // The first argument must be "connect". After it, -i and -w each take the next argument; any
    // other word, or a -i or -w with nothing after it, makes the call a usage error.
    if (arguments.value(0) != QLatin1String("connect"))
        return false;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString &arg = arguments.at(i);
        if (arg == QLatin1String("-i") && i + 1 < arguments.size())
            identity = arguments.at(++i);
        else if (arg == QLatin1String("-w") && i + 1 < arguments.size())
            host = arguments.at(++i);
        else if (arg == QLatin1String("--stdin"))
            useStdin = true;
        else if (arg == QLatin1String("--remember"))
            remember = true;
        else if (arg == QLatin1String("--lock"))
            lock = true;
        else
            return false;
    }
    // --stdin, --remember and --lock are optional, but both the identity and the workspace host
    // must be given.
    return !identity.isEmpty() && !host.isEmpty();
}

void SimChild::run(const QStringList &arguments)
{
    recorder.started(arguments);
    if (!parseArguments(arguments)) {
        log(QStringLiteral("error"),
            QStringLiteral("usage: %1 connect -i USER -w WORKSPACE --stdin [--remember] [--lock]")
                .arg(name));
        finish(QStringLiteral("usage"), 2);
    }

    // Standard input is watched only once the arguments have passed, so a usage error never reads
    // any input.
    stdinNotifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this);
    connect(stdinNotifier, &QSocketNotifier::activated, this, &SimChild::readInput);

    status(QJsonObject{{QStringLiteral("status"), QStringLiteral("started")},
                       {QStringLiteral("level"), QStringLiteral("info")},
                       {QStringLiteral("msg"), QStringLiteral("Starting %1").arg(name)}},
           [this] { afterStarted(); });
}

void SimChild::readInput()
{
    // Reads at most 64 KiB per wake-up; the notifier fires again while more data is waiting.
    char chunk[65536];
    const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
    // An interrupted or empty non-blocking read just waits for the next notification. End of file
    // and real errors fall through to finish.
    if (got < 0 && (errno == EINTR || errno == EAGAIN))
        return;
    if (got <= 0) {
        // A last line without a newline still goes into the record before the child exits with
        // code 0.
        if (!inputBuffer.isEmpty())
            recorder.input(QString::fromLocal8Bit(inputBuffer));
        finish(QStringLiteral("stdin-closed"), 0);
    }
    inputBuffer.append(chunk, got);
    qsizetype newline;
    while ((newline = inputBuffer.indexOf('\n')) >= 0) {
        const QString line = QString::fromLocal8Bit(inputBuffer.left(newline));
        inputBuffer.remove(0, newline + 1);
        recorder.input(line);
        // Once the dialogue is over, lines are still recorded but no longer queued, so input that
        // arrives after connecting cannot be taken as a late answer.
        if (!dialogueOver)
            pendingInput.append(line);
    }
    // At most one line is handed over here; the rest stay queued for the next waitForInput.
    deliverInput();
}

void SimChild::waitForInput(std::function<void(const QString &)> handler)
{
    // Installs the one handler, then delivers at once if a line is already queued, for example a
    // password that was written before its prompt appeared.
    inputHandler = std::move(handler);
    deliverInput();
}

void SimChild::deliverInput()
{
    if (!inputHandler || pendingInput.isEmpty())
        return;
    // The handler is cleared before it is called, so a handler that calls waitForInput installs
    // its successor without that successor being wiped afterwards; each line goes to exactly one
    // handler.
    const auto handler = std::exchange(inputHandler, nullptr);
    handler(pendingInput.takeFirst());
}

void SimChild::status(QJsonObject line, std::function<void()> next, std::function<void()> before)
{
    // The line is captured by value so that it is stamped when it is actually printed. before runs
    // first, so its effects happen before the line appears.
    auto emitLine = [this, line, next = std::move(next), before = std::move(before)]() mutable {
        if (before)
            before();
        line.insert(QStringLiteral("time"), now());
        print(line);
        next();
    };
    // With a delay, the step continues from a timer owned by this object; with none it runs
    // inline, so next may even call finish from inside status.
    if (behaviour.statusDelayMs > 0)
        QTimer::singleShot(behaviour.statusDelayMs, this, std::move(emitLine));
    else
        emitLine();
}

void SimChild::log(const QString &level, const QString &msg)
{
    print(QJsonObject{{QStringLiteral("time"), now()},
                      {QStringLiteral("level"), level},
                      {QStringLiteral("msg"), msg}});
}

void SimChild::print(const QJsonObject &line)
{
    QByteArray bytes = QJsonDocument(line).toJson(QJsonDocument::Compact);
    bytes.append('\n');
    printRaw(bytes);
}

void SimChild::printRaw(const QByteArray &bytes)
{
    // A failed write means the reader has closed its end; the child then exits with code 0 and how
    // "stdout-closed".
    if (!writeAll(STDOUT_FILENO, bytes.constData(), bytes.size()))
        finish(QStringLiteral("stdout-closed"), 0);
}

void SimChild::afterStarted()
{
    // The order is fixed: garbage lines, then raw lines, then the standard-error text, and only
    // then the Password prompt.
    if (behaviour.garbage) {
        for (const char *line : garbageLines)
            printRaw(QByteArray(line) + '\n');
    }
    for (const QString &line : std::as_const(behaviour.rawLines))
        printRaw(line.toUtf8() + '\n');
    if (!behaviour.stderrText.isEmpty()) {
        const QByteArray text = behaviour.stderrText.toUtf8() + '\n';
        writeAll(STDERR_FILENO, text.constData(), text.size());
    }
    // The password prompt is a waiting_input status line, and its answer goes to onPassword.
    status(QJsonObject{{QStringLiteral("status"), QStringLiteral("waiting_input")},
                       {QStringLiteral("level"), QStringLiteral("info")},
                       {QStringLiteral("msg"), QStringLiteral("Password")}},
           [this] { waitForInput([this](const QString &answer) { onPassword(answer); }); });
}

void SimChild::rejected(const QString &msg)
{
    // A rejection is printed as an error-level "connecting" status, and after it the child exits
    // with code 1 and how "auth-failed".
    status(QJsonObject{{QStringLiteral("status"), QStringLiteral("connecting")},
                       {QStringLiteral("level"), QStringLiteral("error")},
                       {QStringLiteral("msg"), msg}},
           [this] { finish(QStringLiteral("auth-failed"), 1); });
}

void SimChild::onPassword(const QString &answer)
{
    password = answer;
    // Points into scenario.workspaces, which nothing changes after construction, so the pointer
    // stays valid for the rest of the run.
    workspace = scenario.workspace(host);
    if (!workspace) {
        rejected(QStringLiteral("Cannot sign in to %1: unknown workspace").arg(host));
        return;
    }
    if (!workspace->accepts(identity, password)) {
        rejected(QStringLiteral("Authentication failed for %1: wrong user name or password")
                     .arg(identity));
        return;
    }
    // Without an extra prompt, sign-in follows straight after the password.
    if (behaviour.prompt.isEmpty()) {
        signedIn();
        return;
    }
    status(QJsonObject{{QStringLiteral("status"), QStringLiteral("waiting_input")},
                       {QStringLiteral("level"), QStringLiteral("info")},
                       {QStringLiteral("msg"), behaviour.prompt}},
           [this] { waitForInput([this](const QString &a) { onPromptAnswer(a); }); });
}

void SimChild::onPromptAnswer(const QString &answer)
{
    // An empty promptAnswer accepts any answer, an empty line included.
    if (!behaviour.promptAnswer.isEmpty() && answer != behaviour.promptAnswer) {
        rejected(QStringLiteral("Authentication failed for %1: %2 not accepted")
                     .arg(identity, behaviour.prompt));
        return;
    }
    signedIn();
}

void SimChild::signedIn()
{
    // A failed save is only logged as an error line; the sign-in goes on.
    if (remember) {
        const QString error = rememberSignIn(host, identity, password);
        if (!error.isEmpty())
            log(QStringLiteral("error"), QStringLiteral("Credentials not saved: %1").arg(error));
    }
    status(
        QJsonObject{{QStringLiteral("status"), QStringLiteral("logged_in")},
                    {QStringLiteral("level"), QStringLiteral("info")},
                    {QStringLiteral("msg"), QStringLiteral("Signed in to %1").arg(workspace->name)},
                    {QStringLiteral("workspace"), workspace->name}},
        [this] {
            // The robot goes on to offer its list. The agent's dialogue ends here, and its
            // activity uses the behaviour built in the constructor, without a robot layer.
            if (role == Role::Robot) {
                listRobots();
            } else {
                dialogueOver = true;
                pendingInput.clear();
                startActivity(behaviour);
            }
        });
}

void SimChild::listRobots()
{
    QJsonArray items;
    for (const SimRobot &robot : workspace->robots)
        items.append(
            QJsonObject{{QStringLiteral("id"), robot.id}, {QStringLiteral("name"), robot.name}});
    status(QJsonObject{{QStringLiteral("status"), QStringLiteral("waiting_selection")},
                       {QStringLiteral("level"), QStringLiteral("info")},
                       {QStringLiteral("msg"), QStringLiteral("Select a robot")},
                       {QStringLiteral("items"), items}},
           [this] { waitForInput([this](const QString &id) { onRobotChoice(id); }); });
}

void SimChild::onRobotChoice(const QString &id)
{
    // An unknown id does not end the dialogue: a warning is printed and the list is offered again
    // for another id.
    const SimRobot *robot = workspace->robot(id);
    if (!robot) {
        // As the service would: say so, and offer the list again.
        log(QStringLiteral("warn"),
            QStringLiteral("No robot \"%1\" in workspace %2").arg(id, workspace->name));
        listRobots();
        return;
    }
    // Copied, so that the delayed steps hold their own robot instead of a pointer into the
    // workspace's list.
    const SimRobot chosen = *robot;
    status(QJsonObject{{QStringLiteral("status"), QStringLiteral("connecting")},
                       {QStringLiteral("level"), QStringLiteral("info")},
                       {QStringLiteral("msg"), QStringLiteral("Connecting %1").arg(chosen.name)}},
           [this, chosen] {
               // Order of events: the "connecting" line is printed, then after the status delay
               // the before hook saves the robot id, then the "connected" line is printed, and
               // only then does robotConnected start the activity.
               status(
                   QJsonObject{{QStringLiteral("status"), QStringLiteral("connected")},
                               {QStringLiteral("level"), QStringLiteral("info")},
                               {QStringLiteral("msg"),
                                QStringLiteral("Robot %1 connected").arg(chosen.name)}},
                   [this, chosen] { robotConnected(chosen); },
                   // Remembered before it is announced, as a program that
                   // reports only what it has done would.
                   [this, chosen] { rememberRobotIfAsked(chosen); });
           });
}

void SimChild::rememberRobotIfAsked(const SimRobot &robot)
{
    if (!remember)
        return;
    const QString error = rememberRobot(host, robot.id);
    if (!error.isEmpty())
        log(QStringLiteral("error"), QStringLiteral("Credentials not saved: %1").arg(error));
}

void SimChild::robotConnected(const SimRobot &robot)
{
    dialogueOver = true;
    pendingInput.clear();
    if (lock)
        log(QStringLiteral("info"),
            QStringLiteral("Lock mode on: this machine is reserved for %1").arg(robot.name));
    // Layers in order are the scenario's behaviour, the robot role's and the robot's own. For
    // example, a base logIntervalMs of 2500 with a robot object {"logIntervalMs": 0} gives no
    // periodic logs.
    const QJsonObject roleLayer = scenario.robotBehaviour;
    startActivity(
        Behaviour::fromJson(mergeBehaviour({scenario.behaviour, roleLayer, robot.behaviour})));
}

void SimChild::startActivity(const Behaviour &b)
{
    // Kept as a member because the exit timer and the periodic log read it after this call
    // returns.
    activity = b;
    // The crash is recorded first. The core-size limit is set to zero so no core file is left
    // behind, and default SIGSEGV handling is restored so that raising it ends the process as a
    // real crash would.
    if (activity.crashAfterMs >= 0) {
        QTimer::singleShot(activity.crashAfterMs, this, [this] {
            recorder.ended(QStringLiteral("crash"), SIGSEGV);
            struct rlimit noCore = {0, 0};
            ::setrlimit(RLIMIT_CORE, &noCore);
            std::signal(SIGSEGV, SIG_DFL);
            std::raise(SIGSEGV);
            ::_exit(128 + SIGSEGV);
        });
    }
    if (activity.exitAfterMs >= 0) {
        QTimer::singleShot(activity.exitAfterMs, this,
                           [this] { finish(QStringLiteral("exit"), activity.exitCode); });
    }
    // Called even when flood is 0, because the long line and the log timer are started from the
    // batch that finds no floods left.
    floodBatch(0);
}

void SimChild::floodBatch(int from)
{
    // Written in batches so that standard input is still watched while flooding.
    const int batchEnd = qMin(activity.flood, from + 500);
    if (from < batchEnd) {
        QByteArray batch;
        // All lines of one batch share one time stamp.
        const QByteArray stamp = now().toLatin1();
        for (int i = from; i < batchEnd; ++i) {
            batch += "{\"time\":\"" + stamp + "\",\"level\":\"info\",\"msg\":\"Flood line " +
                     QByteArray::number(i + 1) + " of " + QByteArray::number(activity.flood) +
                     ": processed work item with attached documents\"}\n";
        }
        printRaw(batch);
        // A zero-delay timer returns to the event loop between batches, so the stdin notifier and
        // the exit or crash timers still get their turn.
        QTimer::singleShot(0, this, [this, batchEnd] { floodBatch(batchEnd); });
        return;
    }

    if (activity.longLineBytes > 0) {
        QByteArray line = "{\"time\":\"" + now().toLatin1() + "\",\"level\":\"info\",\"msg\":\"";
        // The message is longLineBytes letters 'x', and a normal log line announcing it follows.
        line.append(QByteArray(qsizetype(activity.longLineBytes), 'x'));
        line.append("\"}\n");
        printRaw(line);
        log(QStringLiteral("info"), QStringLiteral("Long line written"));
    }
    if (activity.logIntervalMs > 0) {
        // Periodic logging starts only after every flood batch and the long line are out.
        logTimer = new QTimer(this);
        connect(logTimer, &QTimer::timeout, this, &SimChild::periodicLog);
        logTimer->start(activity.logIntervalMs);
    }
}

void SimChild::periodicLog()
{
    // Levels and messages cycle separately. With 6 of each they stay paired; with 2 levels and 3
    // messages, the pairs repeat every 6 lines.
    const QString level = activity.logLevels.at(logCount % activity.logLevels.size());
    const QString msg = activity.logMessages.at(logCount % activity.logMessages.size());
    log(level, msg);
    ++logCount;
    // With logLimit 3, lines are printed for logCount 0, 1 and 2; the count then reaches 3 and the
    // timer stops.
    if (activity.logLimit > 0 && logCount >= activity.logLimit)
        logTimer->stop();
}
