#include "prochandler.h"

#include "childprocesses.h"
#include "processlog.h"

#include <QCoreApplication>
#include <QHash>
#include <QMetaMethod>
#include <QPointer>
#include <QProcessEnvironment>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <utility>

Q_LOGGING_CATEGORY(lcProcess, "lumenforge.process")

namespace {

// Standard output is read in chunks of this size, one per pass, so that a
// flooding child leaves the event loop its turns.
constexpr qsizetype ReadChunk = 64 * 1024;
// Once the child has ended, what it left in the pipe is read in one pass, up
// to this much (a pipe holds at most 1 MiB by default).
constexpr qsizetype MaxDrain = 4 * 1024 * 1024;
// How long a handler that goes away waits for its killed child to be reaped.
// A killed child is gone in milliseconds; this bounds a child stuck in the kernel.
constexpr int ReapWaitMs = 5000;

// Same as qCDebug(lcProcess), without the variadic macro clang warns about.
QDebug processDebug()
{
    return QMessageLogger(QT_MESSAGELOG_FILE, QT_MESSAGELOG_LINE, QT_MESSAGELOG_FUNC)
        .debug(lcProcess());
}

ProcHandler::InputPrompt &inputPrompt()
{
    static ProcHandler::InputPrompt prompt;
    return prompt;
}

void registerMetaTypes()
{
    static const bool registered = [] {
        qRegisterMetaType<QProcess::ExitStatus>();
        qRegisterMetaType<QProcess::ProcessError>();
        qRegisterMetaType<QProcess::ProcessState>();
        qRegisterMetaType<RobotInfo *>();
        qRegisterMetaType<QList<RobotInfo *>>();
        qRegisterMetaType<QStringList>();
        return true;
    }();
    Q_UNUSED(registered)
}

// Whether every string the line parser reads from this line is a piece of
// it as it stands: plain ASCII and no escapes.
bool isVerbatimLine(const QByteArray &line)
{
    unsigned special = 0;
    for (const char c : line)
        special |= unsigned(static_cast<unsigned char>(c) >> 7) | unsigned(c == '\\');
    return special == 0;
}

} // namespace

bool isSendableLine(const QString &text, QString *why)
{
    QString reason;
    if (text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r')))
        reason = QCoreApplication::translate("ProcHandler", "it contains a line break");
    else if (text.contains(QChar(0)))
        reason = QCoreApplication::translate("ProcHandler", "it contains a NUL character");
    else if (!text.isValidUtf16())
        reason = QCoreApplication::translate("ProcHandler", "it is not valid text");
    else if (text.toLocal8Bit().size() + 1 > MaxPendingInput)
        reason = QCoreApplication::translate("ProcHandler", "it is longer than %n bytes", nullptr,
                                             int(MaxPendingInput - 1));
    if (why)
        *why = reason;
    return reason.isEmpty();
}

ProcHandler::ProcHandler(QObject *parent, int childKind)
    : QObject(parent), kind(childKind), process(new QProcess(this)), robotId(QLatin1String(""))
{
    registerMetaTypes();
    // Standard output arrives through outputNotifier (see Start).
    connect(process, &QProcess::readyReadStandardError, this,
            &ProcHandler::onReadyReadStandardError);
    connect(process, &QProcess::finished, this, &ProcHandler::onFinished);
    connect(process, &QProcess::started, this, &ProcHandler::onStarted);
    connect(process, &QProcess::stateChanged, this, &ProcHandler::onStateChanged);
    connect(process, &QProcess::errorOccurred, this, &ProcHandler::onErrorOccurred);
}

ProcHandler::~ProcHandler()
{
    // Nothing the process object still reports may reach this half-destroyed
    // handler.
    process->disconnect(this);
    // A handler goes away when its child is no longer wanted: the child and
    // everything it started end now, and the child is reaped here, so that
    // the process object has no running child left to complain about.
    if (process->state() != QProcess::NotRunning) {
        endDescendants(childPid);
        process->kill();
        process->waitForFinished(ReapWaitMs);
    }
    if (childPid > 0)
        OrphanReaper::removeProcessChild(childPid);
    delete outputNotifier;
    outputNotifier = nullptr;
    closeOutput();
}

void ProcHandler::setInputPrompt(InputPrompt prompt)
{
    inputPrompt() = std::move(prompt);
}

void ProcHandler::Start(const QString &program, const QStringList &arguments)
{
    if (process->state() != QProcess::NotRunning) {
        // Refused by the process object; the running child is left alone.
        process->start(program, arguments, QIODevice::ReadWrite);
        return;
    }
    emitPendingExit(); // the earlier child's, should its last lines still be pending
    discardOutput();
    stderrLines.clear();
    inputStalled = false;

    int childEnd = -1;
    if (!openOutput(&childEnd)) {
        const QString reason = qt_error_string(errno);
        processDebug() << "Cannot create a pipe for the child's output:" << reason;
        emit startFailed(reason);
        return;
    }
    process->setStandardOutputFile(QProcess::nullDevice());
    // The tag tells this child's descendants from any other's, also once they
    // have left its process group.
    childTag = newChildTag();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(ChildTagVariable), QString::fromLatin1(childTag));
    process->setProcessEnvironment(environment);
    // The child writes into our pipe, leads a process group of its own, and
    // is killed when this process dies, however it dies (a child that ignores
    // SIGTERM too). Only async-signal-safe calls here: this runs between fork
    // and exec, after the process object has set up the standard streams.
    const pid_t parentPid = ::getpid();
    process->setChildProcessModifier([parentPid, childEnd] {
        ::dup2(childEnd, STDOUT_FILENO);
        ::setpgid(0, 0);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        if (::getppid() != parentPid)
            ::raise(SIGKILL);
    });
    // Who the password belongs to: it may show up encoded together with it.
    const qsizetype identityAt = arguments.indexOf(QLatin1String("-i"));
    if (identityAt >= 0 && identityAt + 1 < arguments.size())
        secrets.setIdentity(arguments.at(identityAt + 1));
    stderrLimit.reset();
    clock.start();
    process->start(program, arguments, QIODevice::ReadWrite);
    ::close(childEnd);
    if (process->state() == QProcess::NotRunning) {
        closeOutput();
        return;
    }
    childPid = pid_t(process->processId());
    OrphanReaper::addProcessChild(childPid);
    setReading(true);
}

void ProcHandler::endDescendants(pid_t root)
{
    if (childPid > 0)
        endProcessesOfChild(root, childPid, childTag);
}

void ProcHandler::Kill()
{
    // Whatever the child wrote and was not handled yet is never delivered.
    discardOutput();
    if (process->state() != QProcess::NotRunning) {
        // The whole family: what the child started goes with it.
        endDescendants(childPid);
        process->kill();
    }
}

void ProcHandler::SetPassword(const QString &newPassword)
{
    password = newPassword;
    secrets.add(newPassword);
}

void ProcHandler::SetRobotId(const QString &id)
{
    robotId = id;
}

void ProcHandler::SetParameters(QStringList newParams)
{
    params = std::move(newParams);
}

bool ProcHandler::openOutput(int *childEnd)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    for (int &fd : fds) {
        // A descriptor below 3 would be replaced by the child's standard streams.
        if (fd <= STDERR_FILENO) {
            const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
            ::close(fd);
            fd = moved;
        }
    }
    if (fds[0] < 0 || fds[1] < 0) {
        for (const int fd : fds) {
            if (fd >= 0)
                ::close(fd);
        }
        return false;
    }
    ::fcntl(fds[0], F_SETFL, ::fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    outputFd = fds[0];
    *childEnd = fds[1];
    outputNotifier = new QSocketNotifier(outputFd, QSocketNotifier::Read, this);
    outputNotifier->setEnabled(false);
    connect(outputNotifier, &QSocketNotifier::activated, this, &ProcHandler::onStdoutAvailable);
    return true;
}

// Reads one chunk into stdoutLines. False when nothing was read: nothing is
// there now, or the output has ended (then it is closed).
bool ProcHandler::readOutput()
{
    if (outputFd < 0)
        return false;
    char chunk[ReadChunk];
    for (;;) {
        const ssize_t count = ::read(outputFd, chunk, sizeof chunk);
        if (count > 0) {
            stdoutLines.append(QByteArray::fromRawData(chunk, qsizetype(count)));
            reportDroppedLines();
            return true;
        }
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            return false;
        closeOutput(); // end of output, or it cannot be read
        return false;
    }
}

void ProcHandler::closeOutput()
{
    if (outputNotifier) {
        outputNotifier->setEnabled(false);
        outputNotifier->deleteLater(); // it may be the sender of the running slot
        outputNotifier = nullptr;
    }
    if (outputFd >= 0) {
        ::close(outputFd);
        outputFd = -1;
    }
}

void ProcHandler::discardOutput()
{
    closeOutput();
    stdoutLines.clear();
    ++outputEpoch;
}

void ProcHandler::setReading(bool on)
{
    if (outputNotifier && outputNotifier->isEnabled() != on)
        outputNotifier->setEnabled(on);
}

void ProcHandler::onStdoutAvailable()
{
    if (inPass) {
        // An event loop nested in the pass (the prompt dialog, or one a
        // receiver runs): the pass goes on once it returns. Until then nothing
        // is read, and the full pipe holds the child back.
        setReading(false);
        return;
    }
    const QPointer<ProcHandler> self(this);
    inPass = true;
    passEpoch = outputEpoch;
    qsizetype budget = exitPending ? MaxDrain : ReadChunk;
    Flow flow = Flow::Continue;
    QByteArray line;
    for (;;) {
        if (stdoutLines.takeLine(&line)) {
            flow = handleLine(line, self);
            if (flow == Flow::Destroyed)
                return; // nothing of this handler may be touched
            if (flow != Flow::Continue)
                break;
            continue;
        }
        if (budget <= 0 || !readOutput())
            break;
        budget -= ReadChunk;
    }
    inPass = false;

    if (flow == Flow::EndPass) {
        // The lines after it follow on the next turn of the event loop; until
        // then nothing more is read.
        setReading(false);
        if (!continuationQueued) {
            continuationQueued = true;
            QMetaObject::invokeMethod(this, &ProcHandler::continuePass, Qt::QueuedConnection);
        }
        return;
    }
    if (exitPending) {
        emitPendingExit();
        return;
    }
    setReading(outputFd >= 0);
}

void ProcHandler::continuePass()
{
    continuationQueued = false;
    onStdoutAvailable();
}

void ProcHandler::emitPendingExit()
{
    if (!exitPending)
        return;
    exitPending = false;
    closeOutput();
    stdoutLines.clear();
    emit onExit(pendingExitCode, pendingExitStatus);
}

ProcHandler::Flow ProcHandler::handleLine(const QByteArray &line, const QPointer<ProcHandler> &self)
{
    // After each signal: the receiver may have removed or killed the handler.
    const auto next = [&](Flow flow) {
        if (!self)
            return Flow::Destroyed;
        if (outputEpoch != passEpoch)
            return Flow::Stopped;
        return flow;
    };

    const ProtocolLine parsed = parseProtocolLine(line);
    switch (parsed.kind) {
    case ProtocolLine::Skipped:
        if (!parsed.skipReason.isEmpty())
            processDebug().noquote() << parsed.skipReason;
        return Flow::Continue;
    case ProtocolLine::Log:
    case ProtocolLine::Connected:
    case ProtocolLine::AuthFailed: {
        // A log entry may end up in a view: no secret leaves with it. Most
        // lines are told free of secrets by one look at the whole line.
        if (secrets.isEmpty() || (isVerbatimLine(line) && !secrets.mayOccurIn(QLatin1String(
                                                              line.constData(), line.size())))) {
            emit receivedLog(parsed.time, parsed.level, parsed.msg);
        } else {
            emit receivedLog(secrets.apply(parsed.time), secrets.apply(parsed.level),
                             secrets.apply(parsed.msg));
        }
        const Flow flow = next(Flow::Continue);
        if (flow != Flow::Continue || parsed.kind == ProtocolLine::Log)
            return flow;
        if (parsed.kind == ProtocolLine::Connected) {
            emit robotConnected(nullptr);
            return next(Flow::Continue);
        }
        emit authFailed();
        return next(Flow::EndPass);
    }
    case ProtocolLine::InputRequest:
        return answerPrompt(parsed.msg, self);
    case ProtocolLine::LoggedIn:
        emit loggedIn(parsed.workspace);
        return next(Flow::Continue);
    case ProtocolLine::RobotList:
        return offerRobots(parsed.robots, self);
    }
    return Flow::Continue;
}

ProcHandler::Flow ProcHandler::answerPrompt(const QString &prompt,
                                            const QPointer<ProcHandler> &self)
{
    QString answer;
    bool accepted = false;
    if (prompt == QLatin1String("Password")) {
        answer = password;
        accepted = true;
    } else if (inputPrompt()) {
        // A copy: the dialog runs an event loop in which the hook may be replaced.
        const InputPrompt ask = inputPrompt();
        setReading(false); // while the user answers, the full pipe holds the child back
        accepted = ask(secrets.apply(prompt), &answer);
        if (!self)
            return Flow::Destroyed;
        if (outputEpoch != passEpoch)
            return Flow::Stopped; // killed or restarted meanwhile: the answer has no taker
        if (accepted)
            secrets.add(answer); // what the user typed is as secret as a password
    }
    if (accepted && !answer.isEmpty()) {
        QString why;
        if (isSendableLine(answer, &why))
            writeLine(answer);
        else
            refuseInput(why);
        if (!self)
            return Flow::Destroyed;
        if (outputEpoch != passEpoch)
            return Flow::Stopped;
    }
    return Flow::Continue;
}

ProcHandler::Flow ProcHandler::offerRobots(const QList<RobotInfo> &items,
                                           const QPointer<ProcHandler> &self)
{
    QList<RobotInfo *> robots;
    robots.reserve(items.size());
    QHash<QString, RobotInfo *> byId;
    for (const RobotInfo &item : items) {
        robots.append(new RobotInfo(item));
        byId.insert(item.id, robots.constLast());
    }

    RobotInfo *chosen = robotId.isEmpty() ? nullptr : byId.value(robotId);
    QString why;
    if (chosen && !isSendableLine(robotId, &why)) {
        // Selected, it would reach the child as another answer, or not at all.
        qDeleteAll(robots);
        refuseInput(why);
        if (!self)
            return Flow::Destroyed;
        return outputEpoch != passEpoch ? Flow::Stopped : Flow::Continue;
    }
    if (chosen) {
        writeLine(robotId);
        robots.removeOne(chosen);
        qDeleteAll(robots);
        // The receiver owns the record; with nobody listening it would leak.
        const bool heard = isSignalConnected(QMetaMethod::fromSignal(&ProcHandler::robotSelected));
        emit robotSelected(chosen);
        if (!heard)
            delete chosen;
        if (!self)
            return Flow::Destroyed;
        return outputEpoch != passEpoch ? Flow::Stopped : Flow::EndPass;
    }

    const bool heard = isSignalConnected(QMetaMethod::fromSignal(&ProcHandler::robotsListed));
    emit robotsListed(robots);
    if (!heard)
        qDeleteAll(robots);
    if (!self)
        return Flow::Destroyed;
    return outputEpoch != passEpoch ? Flow::Stopped : Flow::Continue;
}

bool ProcHandler::writeLine(const QString &text)
{
    if (process->state() != QProcess::Running)
        return false;
    QByteArray bytes = text.toLocal8Bit();
    bytes.append('\n');
    // A child that never reads its standard input must not make answers pile
    // up; that is reported once for each child.
    const qint64 waiting = process->bytesToWrite();
    if (waiting + bytes.size() > MaxPendingInput) {
        if (!inputStalled)
            processDebug() << "The child does not read its standard input: answers are dropped "
                              "while"
                           << waiting << "bytes wait";
        inputStalled = true;
        return false;
    }
    process->write(bytes);
    return true;
}

void ProcHandler::refuseInput(const QString &reason)
{
    // The answer itself may be a secret: only the reason is told.
    processDebug().noquote() << "An answer was not sent to the child:" << reason;
    emit inputRefused(reason);
}

void ProcHandler::reportDroppedLines()
{
    if (const int count = stdoutLines.takeDroppedCount())
        processDebug() << "Dropped" << count << "standard-output line(s) longer than"
                       << MaxProtocolLineLength << "bytes";
}

void ProcHandler::onFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    // What the child left running has lost its reason to run.
    endDescendants(-1);
    OrphanReaper::removeProcessChild(childPid);
    childPid = 0;
    QByteArray rest;
    if (stderrLines.takeRest(&rest) && stderrLimit.admit(rest.size(), clock.elapsed()))
        printStandardError(rest);
    reportDroppedStandardError();
    exitPending = true;
    pendingExitCode = exitCode;
    pendingExitStatus = exitStatus;
    // What the child left in the pipe is delivered first, then onExit; a pass
    // on the stack (a prompt is open) does that when it is done.
    if (!inPass)
        onStdoutAvailable();
}

void ProcHandler::onStarted() {}

void ProcHandler::onReadyReadStandardError()
{
    stderrLines.append(process->readAllStandardError());
    // Whole lines only, so that a secret split across two reads is still masked.
    // A child that floods is cut down to a rate; what it loses is told once
    // the flood is over.
    QByteArray text;
    QByteArray line;
    const qint64 now = clock.elapsed();
    while (stderrLines.takeLine(&line)) {
        if (!stderrLimit.admit(line.size() + 1, now))
            continue;
        if (text.isEmpty())
            reportDroppedStandardError();
        text += line;
        text += '\n';
    }
    if (const int count = stderrLines.takeDroppedCount())
        processDebug() << "Dropped" << count << "standard-error line(s) longer than"
                       << MaxProtocolLineLength << "bytes";
    if (!text.isEmpty())
        printStandardError(text);
}

void ProcHandler::reportDroppedStandardError()
{
    qint64 lines = 0;
    qint64 bytes = 0;
    if (stderrLimit.takeDropped(&lines, &bytes))
        processDebug() << "Dropped" << lines << "standard-error line(s)," << bytes
                       << "bytes, of a child that writes faster than" << StderrBytesPerSecond
                       << "bytes per second";
}

void ProcHandler::printStandardError(const QByteArray &text)
{
    // A child that echoes what it was sent must not put a secret into the debug output.
    processDebug() << "Error:" << secrets.apply(QString::fromUtf8(text));
}

void ProcHandler::onErrorOccurred(QProcess::ProcessError error)
{
    if (error == QProcess::FailedToStart) {
        closeOutput();
        emit startFailed(process->errorString());
    }
}

void ProcHandler::onStateChanged(QProcess::ProcessState newState)
{
    Q_UNUSED(newState)
}
