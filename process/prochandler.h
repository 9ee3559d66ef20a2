#pragma once

#include "lineparser.h"
#include "outputlimit.h"
#include "robotinfo.h"
#include "secretmask.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

#include <sys/types.h>

class QSocketNotifier;

// Most bytes of answers that may wait for a child to read its standard input;
// answers beyond that are dropped.
constexpr qint64 MaxPendingInput = 64 * 1024;

// Whether text can be written to a child as exactly one line: no line break or
// NUL inside, valid text, and within MaxPendingInput with its line feed. When
// it cannot, why (when given) says so in words for the user.
bool isSendableLine(const QString &text, QString *why = nullptr);

// A child's standard error reaches the debug output at this rate at most, with
// bursts up to StderrBurst; lines beyond that are dropped and counted.
constexpr qint64 StderrBytesPerSecond = 32 * 1024;
constexpr qint64 StderrBurst = 256 * 1024;

// Runs one child process (lumenforge-robot or lumenforge-agent), turns the JSON
// lines it prints into signals and answers its prompts on its standard input.
class ProcHandler : public QObject
{
    Q_OBJECT

public:
    // Asks the user for the answer to a prompt other than "Password". Returns
    // true and fills answer when the user confirmed.
    using InputPrompt = std::function<bool(const QString &label, QString *answer)>;

    // The kinds of child a handler runs; stored only, nothing depends on it.
    static constexpr int AgentKind = 1;
    static constexpr int RobotKind = 2;

    ProcHandler(QObject *parent, int childKind);
    ~ProcHandler() override;

    void Start(const QString &program, const QStringList &arguments);
    void Kill();
    void SetPassword(const QString &newPassword);
    void SetRobotId(const QString &id);

    int handlerKind() const { return kind; }
    QStringList parameters() const { return params; }

    // Installs the prompt used for every handler; without one such prompts go
    // unanswered.
    static void setInputPrompt(InputPrompt prompt);

signals:
    void receivedLog(QString time, QString level, QString msg);
    void loggedIn(QString wsName);
    void robotsListed(QList<RobotInfo *> robots);
    void robotSelected(RobotInfo *robot);
    void robotConnected(RobotInfo *robot);
    void authFailed();
    void onExit(int exitCode, QProcess::ExitStatus exitStatus);
    // The program could not be started (not found, not executable, ...).
    void startFailed(QString reason);
    // An answer (the password, a typed answer, the robot id) could not be
    // written as one line and was not sent; reason says why, in words for the
    // user. The child keeps waiting for it.
    void inputRefused(QString reason);

private slots:
    void onStdoutAvailable();
    void onFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onStarted();
    void onReadyReadStandardError();
    void onErrorOccurred(QProcess::ProcessError error);
    void onStateChanged(QProcess::ProcessState newState);
    void SetParameters(QStringList newParams);

private:
    // What a handled line means for the reading pass.
    enum class Flow
    {
        Continue,  // go on with the next line
        EndPass,   // end this pass; the lines after it follow on the next turn
        Stopped,   // the output was discarded (Kill or a new Start): deliver nothing more
        Destroyed, // the handler was deleted meanwhile: touch nothing
    };

    Flow handleLine(const QByteArray &line, const QPointer<ProcHandler> &self);
    Flow answerPrompt(const QString &prompt, const QPointer<ProcHandler> &self);
    Flow offerRobots(const QList<RobotInfo> &items, const QPointer<ProcHandler> &self);
    bool writeLine(const QString &text);
    void refuseInput(const QString &reason);
    void reportDroppedLines();
    void reportDroppedStandardError();
    void endDescendants(pid_t root);

    bool openOutput(int *childEnd);
    bool readOutput();
    void closeOutput();
    void discardOutput();
    void setReading(bool on);
    void continuePass();
    void emitPendingExit();
    void printStandardError(const QByteArray &text);

    int kind;
    QProcess *process;
    QStringList params;
    QString password;
    QString robotId;

    // The running child: its process id (also its process group) and the tag
    // its descendants inherit.
    pid_t childPid = 0;
    QByteArray childTag;

    // Standard output comes through a pipe of our own rather than through the
    // process object, so that reading can stop: the child is then held back
    // by the full pipe instead of its output piling up here.
    int outputFd = -1;
    QSocketNotifier *outputNotifier = nullptr;
    LineBuffer stdoutLines;
    LineBuffer stderrLines;
    SecretMask secrets;
    OutputRateLimit stderrLimit{StderrBytesPerSecond, StderrBurst};
    QElapsedTimer clock;

    bool inPass = false;
    bool continuationQueued = false;
    quint64 outputEpoch = 0; // changes whenever pending output is discarded
    quint64 passEpoch = 0;   // outputEpoch when the running pass began
    bool exitPending = false;
    int pendingExitCode = 0;
    QProcess::ExitStatus pendingExitStatus = QProcess::NormalExit;
    bool inputStalled = false;
};
