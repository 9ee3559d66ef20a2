#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// What a simulated child does besides the sign-in dialogue. Scenario files
// give these as JSON objects; later objects override earlier ones key by key
// (scenario "behaviour", then "robot" or "agent", then the connected robot's own).
struct Behaviour
{
    int statusDelayMs = 0;    // pause before every status line
    int logIntervalMs = 0;    // periodic log lines once connected; 0: none
    QStringList logLevels;    // cycled through by the periodic log lines
    QStringList logMessages;  // cycled through by the periodic log lines
    int logLimit = 0;         // periodic log lines in all; 0: no limit
    int flood = 0;            // log lines written as fast as possible once connected
    qint64 longLineBytes = 0; // one log line whose message has this many bytes, once connected
    bool garbage = false;     // lines that are not JSON objects, right after "started"
    QStringList rawLines;     // lines printed verbatim right after "started"
    QString prompt;           // a second prompt after "Password"
    QString promptAnswer;     // the answer that prompt expects; empty: any answer
    QString stderrText;       // written to standard error right after "started"
    int exitAfterMs = -1;     // exit this long after connecting; -1: never
    int exitCode = 0;
    int crashAfterMs = -1; // crash (SIGSEGV) this long after connecting; -1: never

    static Behaviour fromJson(const QJsonObject &object);
};

struct SimRobot
{
    QString id;
    QString name;
    QJsonObject behaviour;
};

struct SimUser
{
    QString identity;
    QString password;
};

struct SimWorkspace
{
    QString host;
    QString name;
    QList<SimUser> users;
    QList<SimRobot> robots;

    const SimRobot *robot(const QString &id) const;
    bool accepts(const QString &identity, const QString &password) const;
};

struct Scenario
{
    QString record; // file the invocations are recorded in; empty: none
    QJsonObject behaviour;
    QJsonObject robotBehaviour;
    QJsonObject agentBehaviour;
    QList<SimWorkspace> workspaces;

    const SimWorkspace *workspace(const QString &host) const;

    static Scenario demo();
    static Scenario fromJson(const QJsonObject &object);
    // Reads a scenario file; on failure returns false and sets error.
    static bool load(const QString &path, Scenario *scenario, QString *error);
};

// Overlays later objects on earlier ones, key by key.
QJsonObject mergeBehaviour(const QList<QJsonObject> &layers);

namespace Demo {
inline constexpr const char *host = "demo.lumenforge.io";
inline constexpr const char *workspaceName = "Demo Workspace";
inline constexpr const char *user = "demo@lumenforge.io";
inline constexpr const char *password = "lumenforge-demo";
} // namespace Demo
