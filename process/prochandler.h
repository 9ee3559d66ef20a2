#pragma once

#include "lineparser.h"
#include "robotinfo.h"

#include <QObject>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

// Runs one child process (lumenforge-robot or lumenforge-agent), turns the JSON
// lines it prints into signals and answers its prompts on its standard input.
class ProcHandler : public QObject
{
    Q_OBJECT

public:
    // Asks the user for the answer to a prompt other than "Password". Returns
    // true and fills answer when the user confirmed.
    using InputPrompt = std::function<bool(const QString &label, QString *answer)>;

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

private slots:
    void onStdoutAvailable();
    void onFinished(int exitCode, QProcess::ExitStatus exitStatus);
    void onStarted();
    void onReadyReadStandardError();
    void onErrorOccurred(QProcess::ProcessError error);
    void onStateChanged(QProcess::ProcessState newState);
    void SetParameters(QStringList newParams);

private:
    // Handles one line; false ends the reading pass.
    bool handleLine(const QByteArray &line);
    void answerPrompt(const QString &prompt);
    bool offerRobots(const QList<RobotInfo> &items);
    void writeLine(const QString &text);
    void reportDroppedLines();

    int kind;
    QProcess *process;
    QStringList params;
    QString password;
    QString robotId;

    LineBuffer stdoutLines;
    bool reading = false;
};
