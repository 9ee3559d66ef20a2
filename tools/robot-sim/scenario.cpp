/*
 * Builds the simulator's world, either from a JSON scenario file or from the built-in demo. The
 * world is a list of workspaces with their users and robots, plus behaviour objects at scenario,
 * role and robot level. Those objects stay raw JSON until a child knows its role and robot. Then
 * mergeBehaviour overlays them and Behaviour::fromJson turns the result into typed values with
 * defaults. Lookups by host and by robot id scan in order and return the first match, so a later
 * duplicate is never found.
 */
#include "scenario.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

namespace {

// A value that is not an array gives an empty list, and an item that is not a string becomes an
// empty string, because toArray and toString return empty values for the wrong type.
QStringList stringList(const QJsonValue &value)
{
    QStringList list;
    const QJsonArray array = value.toArray();
    for (const QJsonValue item : array)
        list.append(item.toString());
    return list;
}

} // namespace

Behaviour Behaviour::fromJson(const QJsonObject &object)
{
    Behaviour b;
    // Missing or mistyped keys fall back to the defaults given in each call: 0 for the counts and
    // delays, and -1 for the exit and crash timers.
    b.statusDelayMs = object.value(QLatin1String("statusDelayMs")).toInt(0);
    b.logIntervalMs = object.value(QLatin1String("logIntervalMs")).toInt(0);
    b.logLevels = stringList(object.value(QLatin1String("logLevels")));
    // Both lists get a non-empty default because periodicLog picks entries by logCount modulo the
    // list's size, which needs at least one entry.
    if (b.logLevels.isEmpty())
        b.logLevels = QStringList{QStringLiteral("info")};
    b.logMessages = stringList(object.value(QLatin1String("logMessages")));
    if (b.logMessages.isEmpty())
        b.logMessages = QStringList{QStringLiteral("Heartbeat sent to the orchestrator")};
    b.logLimit = object.value(QLatin1String("logLimit")).toInt(0);
    b.flood = object.value(QLatin1String("flood")).toInt(0);
    b.longLineBytes = qint64(object.value(QLatin1String("longLineBytes")).toDouble(0));
    b.garbage = object.value(QLatin1String("garbage")).toBool(false);
    b.rawLines = stringList(object.value(QLatin1String("rawLines")));
    b.prompt = object.value(QLatin1String("prompt")).toString();
    b.promptAnswer = object.value(QLatin1String("promptAnswer")).toString();
    b.stderrText = object.value(QLatin1String("stderr")).toString();
    // The default of -1 leaves the timer off: startActivity arms the exit and crash timers only
    // for values of 0 or more.
    b.exitAfterMs = object.value(QLatin1String("exitAfterMs")).toInt(-1);
    b.exitCode = object.value(QLatin1String("exitCode")).toInt(0);
    b.crashAfterMs = object.value(QLatin1String("crashAfterMs")).toInt(-1);
    return b;
}

const SimRobot *SimWorkspace::robot(const QString &id) const
{
    for (const SimRobot &r : robots) {
        if (r.id == id)
            return &r;
    }
    return nullptr;
}

// Accepts when any listed user matches both identity and password exactly; a workspace with no
// users accepts no one.
bool SimWorkspace::accepts(const QString &identity, const QString &password) const
{
    for (const SimUser &u : users) {
        if (u.identity == identity && u.password == password)
            return true;
    }
    return false;
}

const SimWorkspace *Scenario::workspace(const QString &host) const
{
    for (const SimWorkspace &w : workspaces) {
        if (w.host == host)
            return &w;
    }
    return nullptr;
}

// Later layers win key by key: {"flood":10,"logLimit":3} followed by {"flood":0} gives flood 0 and
// logLimit 3. A nested object is replaced whole, not merged.
QJsonObject mergeBehaviour(const QList<QJsonObject> &layers)
{
    QJsonObject merged;
    for (const QJsonObject &layer : layers) {
        for (auto it = layer.begin(); it != layer.end(); ++it)
            merged.insert(it.key(), it.value());
    }
    return merged;
}

// Only the base behaviour layer is set, and record stays empty, so the demo records nothing unless
// the record environment variable names a file.
Scenario Scenario::demo()
{
    Scenario s;
    s.behaviour = QJsonObject{
        {QStringLiteral("statusDelayMs"), 150},
        {QStringLiteral("logIntervalMs"), 2500},
        {QStringLiteral("logLevels"),
         QJsonArray{QStringLiteral("info"), QStringLiteral("info"), QStringLiteral("info"),
                    QStringLiteral("warn"), QStringLiteral("info"), QStringLiteral("error")}},
        {QStringLiteral("logMessages"),
         QJsonArray{QStringLiteral("Polling the work queue for new items"),
                    QStringLiteral("Picked up work item 1042: 3 documents attached"),
                    QStringLiteral("Extracted 12 fields from document scan-2291.pdf"),
                    QStringLiteral("Target application slow to respond, retrying in 5 s"),
                    QStringLiteral("Work item 1042 completed in 38.4 s"),
                    QStringLiteral("Work item 1043 failed: field 'Invoice total' not found")}},
    };
    SimWorkspace w;
    w.host = QLatin1String(Demo::host);
    w.name = QLatin1String(Demo::workspaceName);
    w.users.append(SimUser{QLatin1String(Demo::user), QLatin1String(Demo::password)});
    const QList<QPair<QString, QString>> robots = {
        {QStringLiteral("rb-invoice-01"), QStringLiteral("Invoice Intake")},
        {QStringLiteral("rb-payroll-02"), QStringLiteral("Payroll Reconciliation")},
        {QStringLiteral("rb-orders-03"), QStringLiteral("Order Entry")},
        {QStringLiteral("rb-reports-04"), QStringLiteral("Monthly Reports")},
        {QStringLiteral("rb-support-05"), QStringLiteral("Support Ticket Triage")},
        {QStringLiteral("rb-onboard-06"), QStringLiteral("HR Onboarding")},
    };
    for (const auto &r : robots)
        w.robots.append(SimRobot{r.first, r.second, QJsonObject()});
    s.workspaces.append(w);
    return s;
}

// Missing keys give empty strings, lists and objects; nothing is checked, so a workspace without a
// host or a user without a password is kept as it is.
Scenario Scenario::fromJson(const QJsonObject &object)
{
    Scenario s;
    s.record = object.value(QLatin1String("record")).toString();
    // The three behaviour layers are kept as raw objects here and are merged only once a child
    // knows its role and robot.
    s.behaviour = object.value(QLatin1String("behaviour")).toObject();
    s.robotBehaviour = object.value(QLatin1String("robot")).toObject();
    s.agentBehaviour = object.value(QLatin1String("agent")).toObject();
    const QJsonArray workspaces = object.value(QLatin1String("workspaces")).toArray();
    for (const QJsonValue value : workspaces) {
        const QJsonObject wo = value.toObject();
        SimWorkspace w;
        w.host = wo.value(QLatin1String("host")).toString();
        w.name = wo.value(QLatin1String("name")).toString();
        const QJsonArray users = wo.value(QLatin1String("users")).toArray();
        for (const QJsonValue u : users) {
            const QJsonObject uo = u.toObject();
            w.users.append(SimUser{uo.value(QLatin1String("identity")).toString(),
                                   uo.value(QLatin1String("password")).toString()});
        }
        const QJsonArray robots = wo.value(QLatin1String("robots")).toArray();
        for (const QJsonValue r : robots) {
            const QJsonObject ro = r.toObject();
            w.robots.append(SimRobot{ro.value(QLatin1String("id")).toString(),
                                     ro.value(QLatin1String("name")).toString(),
                                     ro.value(QLatin1String("behaviour")).toObject()});
        }
        s.workspaces.append(w);
    }
    return s;
}

bool Scenario::load(const QString &path, Scenario *scenario, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1: %2").arg(path, file.errorString());
        return false;
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // An empty file, a JSON syntax error and a top-level array all fail here.
    if (!document.isObject()) {
        *error = QStringLiteral("%1 is not a JSON object: %2").arg(path, parseError.errorString());
        return false;
    }
    *scenario = fromJson(document.object());
    return true;
}
