#pragma once

#include "record.h"
#include "scenario.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class QSocketNotifier;
class QTimer;

// One simulated child, lumenforge-robot or lumenforge-agent: prints JSON lines
// on standard output and reads its answers from standard input.
class SimChild : public QObject
{
    Q_OBJECT

public:
    enum class Role
    {
        Robot,
        Agent
    };

    SimChild(Role role, const QString &programName, const Scenario &scenario,
             const QString &recordPath, QObject *parent = nullptr);

    // Starts the dialogue; arguments come without the program name.
    void run(const QStringList &arguments);

    // Ends the program: records how, then exits with code.
    [[noreturn]] void finish(const QString &how, int code);
    // Records the signal, then lets it end the program.
    [[noreturn]] void dieOf(int sig);

private:
    bool parseArguments(const QStringList &arguments);
    void readInput();
    void waitForInput(std::function<void(const QString &)> handler);
    void deliverInput();

    void status(QJsonObject line, std::function<void()> next, std::function<void()> before = {});
    void log(const QString &level, const QString &msg);
    void print(const QJsonObject &line);
    void printRaw(const QByteArray &bytes);

    void afterStarted();
    void onPassword(const QString &password);
    void onPromptAnswer(const QString &answer);
    void rejected(const QString &msg);
    void signedIn();
    void listRobots();
    void onRobotChoice(const QString &id);
    void rememberRobotIfAsked(const SimRobot &robot);
    void robotConnected(const SimRobot &robot);
    void startActivity(const Behaviour &b);
    void floodBatch(int from);
    void periodicLog();

    Role role;
    QString name;
    Scenario scenario;
    Recorder recorder;
    Behaviour behaviour;
    Behaviour activity;

    QString identity;
    QString host;
    bool useStdin = false;
    bool remember = false;
    bool lock = false;
    QString password;
    const SimWorkspace *workspace = nullptr;

    QSocketNotifier *stdinNotifier = nullptr;
    QByteArray inputBuffer;
    QList<QString> pendingInput;
    std::function<void(const QString &)> inputHandler;
    bool dialogueOver = false;

    QTimer *logTimer = nullptr;
    int logCount = 0;
};
