#include "prochandler.h"

#include "processlog.h"

#include <QHash>
#include <QMetaMethod>

#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

#include <utility>

Q_LOGGING_CATEGORY(lcProcess, "lumenforge.process")

namespace {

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

} // namespace

ProcHandler::ProcHandler(QObject *parent, int childKind)
    : QObject(parent), kind(childKind), process(new QProcess(this)), robotId(QLatin1String(""))
{
    registerMetaTypes();
    connect(process, &QProcess::readyReadStandardOutput, this, &ProcHandler::onStdoutAvailable);
    connect(process, &QProcess::readyReadStandardError, this,
            &ProcHandler::onReadyReadStandardError);
    connect(process, &QProcess::finished, this, &ProcHandler::onFinished);
    connect(process, &QProcess::started, this, &ProcHandler::onStarted);
    connect(process, &QProcess::stateChanged, this, &ProcHandler::onStateChanged);
    connect(process, &QProcess::errorOccurred, this, &ProcHandler::onErrorOccurred);
}

ProcHandler::~ProcHandler() = default;

void ProcHandler::setInputPrompt(InputPrompt prompt)
{
    inputPrompt() = std::move(prompt);
}

void ProcHandler::Start(const QString &program, const QStringList &arguments)
{
    if (process->state() == QProcess::NotRunning)
        stdoutLines.clear(); // nothing left over from an earlier child
    // The child gets SIGTERM when this process dies, however it dies. Only
    // async-signal-safe calls here: this runs between fork and exec.
    const pid_t parentPid = ::getpid();
    process->setChildProcessModifier([parentPid] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parentPid)
            ::raise(SIGTERM);
    });
    process->start(program, arguments, QIODevice::ReadWrite);
}

void ProcHandler::Kill()
{
    if (process->state() != QProcess::NotRunning)
        process->kill();
}

void ProcHandler::SetPassword(const QString &newPassword)
{
    password = newPassword;
}

void ProcHandler::SetRobotId(const QString &id)
{
    robotId = id;
}

void ProcHandler::SetParameters(QStringList newParams)
{
    params = std::move(newParams);
}

void ProcHandler::onStdoutAvailable()
{
    stdoutLines.append(process->readAllStandardOutput());
    reportDroppedLines();
    // While a prompt waits for the user, the pass that shows it goes on with
    // the lines that arrive meanwhile once it is answered.
    if (reading)
        return;

    reading = true;
    QByteArray line;
    while (stdoutLines.takeLine(&line)) {
        if (!handleLine(line))
            break;
    }
    reading = false;
}

bool ProcHandler::handleLine(const QByteArray &line)
{
    const ProtocolLine parsed = parseProtocolLine(line);
    switch (parsed.kind) {
    case ProtocolLine::Skipped:
        if (!parsed.skipReason.isEmpty())
            processDebug().noquote() << parsed.skipReason;
        return true;
    case ProtocolLine::Log:
    case ProtocolLine::Connected:
    case ProtocolLine::AuthFailed:
        emit receivedLog(parsed.time, parsed.level, parsed.msg);
        if (parsed.kind == ProtocolLine::Connected)
            emit robotConnected(nullptr);
        if (parsed.kind == ProtocolLine::AuthFailed) {
            emit authFailed();
            return false;
        }
        return true;
    case ProtocolLine::InputRequest:
        answerPrompt(parsed.msg);
        return true;
    case ProtocolLine::LoggedIn:
        emit loggedIn(parsed.workspace);
        return true;
    case ProtocolLine::RobotList:
        return offerRobots(parsed.robots);
    }
    return true;
}

void ProcHandler::answerPrompt(const QString &prompt)
{
    QString answer;
    bool accepted = false;
    if (prompt == QLatin1String("Password")) {
        answer = password;
        accepted = true;
    } else if (inputPrompt()) {
        // A copy: the dialog runs an event loop in which the hook may be replaced.
        const InputPrompt ask = inputPrompt();
        accepted = ask(prompt, &answer);
    }
    if (accepted && !answer.isEmpty())
        writeLine(answer);
}

bool ProcHandler::offerRobots(const QList<RobotInfo> &items)
{
    QList<RobotInfo *> robots;
    robots.reserve(items.size());
    QHash<QString, RobotInfo *> byId;
    for (const RobotInfo &item : items) {
        robots.append(new RobotInfo(item));
        byId.insert(item.id, robots.constLast());
    }

    if (RobotInfo *chosen = robotId.isEmpty() ? nullptr : byId.value(robotId)) {
        writeLine(robotId);
        robots.removeOne(chosen);
        qDeleteAll(robots);
        // The receiver owns the record; with nobody listening it would leak.
        const bool heard = isSignalConnected(QMetaMethod::fromSignal(&ProcHandler::robotSelected));
        emit robotSelected(chosen);
        if (!heard)
            delete chosen;
        return false;
    }

    const bool heard = isSignalConnected(QMetaMethod::fromSignal(&ProcHandler::robotsListed));
    emit robotsListed(robots);
    if (!heard)
        qDeleteAll(robots);
    return true;
}

void ProcHandler::writeLine(const QString &text)
{
    if (process->state() != QProcess::Running)
        return;
    QByteArray bytes = text.toLocal8Bit();
    bytes.append('\n');
    process->write(bytes);
}

void ProcHandler::reportDroppedLines()
{
    if (const int count = stdoutLines.takeDroppedCount())
        processDebug() << "Dropped" << count << "standard-output line(s) longer than"
                       << MaxProtocolLineLength << "bytes";
}

void ProcHandler::onFinished(int exitCode, QProcess::ExitStatus exitStatus)
{
    emit onExit(exitCode, exitStatus);
}

void ProcHandler::onStarted() {}

void ProcHandler::onReadyReadStandardError()
{
    QString text = QString::fromUtf8(process->readAllStandardError());
    // A child that echoes what it was sent must not put the password into
    // the debug output.
    if (!password.isEmpty())
        text.replace(password, QStringLiteral("********"));
    processDebug() << "Error:" << text;
}

void ProcHandler::onErrorOccurred(QProcess::ProcessError error)
{
    if (error == QProcess::FailedToStart)
        emit startFailed(process->errorString());
}

void ProcHandler::onStateChanged(QProcess::ProcessState newState)
{
    Q_UNUSED(newState)
}
