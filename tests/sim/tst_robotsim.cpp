// lumenforge-sim on its own: the credentials it remembers, its record, its
// demo data and its answers to unexpected input.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <yaml-cpp/yaml.h>

namespace {

// SimRun appends a program name to this build-defined prefix, so the prefix ends with a slash.
const QString simBin = QStringLiteral(LF_BINARY_DIR "/sim-bin/");
const QString password = QStringLiteral("s3cret-Pass");

// The keys come in iteration order; the comparisons below expect that order to match the order in
// the file.
QStringList keys(const YAML::Node &map)
{
    QStringList list;
    for (const auto &item : map)
        list.append(QString::fromStdString(item.first.as<std::string>()));
    return list;
}

QStringList scalars(const YAML::Node &sequence)
{
    QStringList list;
    for (const auto &item : sequence)
        list.append(QString::fromStdString(item.as<std::string>()));
    return list;
}

// QDir::homePath follows HOME, so the file lives under whatever home the test run uses.
QString credentialsFile()
{
    return QDir::homePath() + QStringLiteral("/.config/lumenforge/credentials.yaml");
}

void writeCredentials(const QByteArray &text)
{
    // Opening with WriteOnly does not create missing folders, so the parent path is made first.
    QDir().mkpath(QFileInfo(credentialsFile()).absolutePath());
    QFile file(credentialsFile());
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text);
}

// One run of the simulator, driven line by line.
class SimRun
{
public:
    explicit SimRun(const QString &program, const QStringList &arguments)
    {
        // start does not wait for the program. A program that fails to start shows up later, when
        // waitForStatus returns an empty object.
        process.start(simBin + program, arguments);
    }
    ~SimRun()
    {
        // Killing and waiting here ends the simulator even when a failed QVERIFY has left the test
        // early.
        process.kill();
        process.waitForFinished();
    }

    // Reads output until a line with the status arrives; returns that line.
    QJsonObject waitForStatus(const QString &status)
    {
        // Lines that have already been read are checked first, starting at cursor, so a status
        // that arrived together with earlier output is not missed. Each line is passed over only
        // once, so waiting again for the same status needs a new line.
        for (;;) {
            while (cursor < lines.size()) {
                const QJsonObject line = lines.at(cursor++);
                if (line.value(QLatin1String("status")).toString() == status)
                    return line;
            }
            // This returns false after 30 seconds without output or once the process has ended;
            // callers check the empty result with isEmpty.
            if (!process.waitForReadyRead(30000))
                return QJsonObject();
            // Only whole lines are taken, and a partial line waits for the next read. A line that
            // is not a JSON object parses to an empty object, which matches no status.
            while (process.canReadLine())
                lines.append(QJsonDocument::fromJson(process.readLine()).object());
        }
    }

    void send(const QString &line) { process.write(line.toUtf8() + '\n'); }

    // Ends standard input; true when the program then ended by itself.
    bool finish()
    {
        // Closing standard input tells the simulator that input has ended. The lines still
        // buffered are read afterwards, so messages sees output from the very end. The result is
        // false after a 30 second timeout or on a crash.
        process.closeWriteChannel();
        if (!process.waitForFinished(30000))
            return false;
        while (process.canReadLine())
            lines.append(QJsonDocument::fromJson(process.readLine()).object());
        return process.exitStatus() == QProcess::NormalExit;
    }

    // This scans every line read so far, not only those from cursor onward.
    QStringList messages(const QString &level) const
    {
        QStringList list;
        for (const QJsonObject &line : lines) {
            if (line.value(QLatin1String("level")).toString() == level)
                list.append(line.value(QLatin1String("msg")).toString());
        }
        return list;
    }

    QProcess process;
    QList<QJsonObject> lines;
    // Index of the next line that waitForStatus examines.
    int cursor = 0;
};

QStringList robotArgs(bool remember)
{
    // With --stdin the test supplies the password and the robot id on standard input. Without
    // --remember no credentials file may appear, as writesNothingWithoutRemember checks.
    QStringList args{QStringLiteral("connect"),
                     QStringLiteral("-i"),
                     QStringLiteral("alice@example.test"),
                     QStringLiteral("-w"),
                     QStringLiteral("ws.example.test"),
                     QStringLiteral("--stdin")};
    if (remember)
        args.append(QStringLiteral("--remember"));
    return args;
}

// Signs in, connects the robot and ends standard input.
void connectRobot(const QString &robotId, bool remember = true)
{
    // The statuses must arrive in this order: waiting_input, then after the password
    // waiting_selection, then after the robot id connected. A missing status ends the helper
    // through QVERIFY.
    SimRun run(QStringLiteral("lumenforge-robot"), robotArgs(remember));
    QVERIFY(!run.waitForStatus(QStringLiteral("waiting_input")).isEmpty());
    run.send(password);
    QVERIFY(!run.waitForStatus(QStringLiteral("waiting_selection")).isEmpty());
    run.send(robotId);
    QVERIFY(!run.waitForStatus(QStringLiteral("connected")).isEmpty());
    QVERIFY(run.finish());
    // Errors are counted only after finish, because finish collects the last lines.
    QCOMPARE(run.messages(QStringLiteral("error")), QStringList());
}

} // namespace

class TestRobotSim : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void remembersIntoExistingDocument();
    void createsEntryAndAppendsRobotsOnce();
    void writesNothingWithoutRemember();
    void leavesUnreadableFileAlone();
    void recordsInvocation();
    void demoWorkspace();
    void rejectsBadCommandLine();

private:
    // The folder is created in init and deleted in cleanup, so each test function gets a fresh
    // folder and a fresh record file.
    QTemporaryDir *dir = nullptr;
    QString recordPath;
};

void TestRobotSim::init()
{
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    recordPath = dir->filePath(QStringLiteral("record.jsonl"));
    // init runs before every test function. The variables set here are inherited by each simulator
    // that QProcess starts, and removing the credentials file gives every test an empty start.
    qputenv("LUMENFORGE_SIM_RECORD", recordPath.toLocal8Bit());
    qputenv("LUMENFORGE_SIM_SCENARIO", LF_SOURCE_DIR "/tests/scenarios/basic.json");
    QFile::remove(credentialsFile());
}

void TestRobotSim::cleanup()
{
    delete dir;
    dir = nullptr;
}

void TestRobotSim::remembersIntoExistingDocument()
{
    // This document has a comment, sections other than credentials, and unknown keys in both
    // entries. The checks below require that a save keeps all of them, in their order, and changes
    // only the entry for the workspace that was used.
    writeCredentials(R"(# written by hand
settings:
  theme: dark
credentials:
  other.example.test:
    identity: bob@example.test
    password: Ym9i
    robots: [b-1]
    custom: keep me
  ws.example.test:
    note: first key
    identity: old@example.test
    password: b2xk
    robots:
      - r-1
    vaults:
      v1: vault-secret
    extra: 42
trailer: true
)");
    connectRobot(QStringLiteral("r-2"));

    const YAML::Node root = YAML::LoadFile(credentialsFile().toStdString());
    QCOMPARE(keys(root), (QStringList{"settings", "credentials", "trailer"}));
    QCOMPARE(root["settings"]["theme"].as<std::string>(), "dark");
    QCOMPARE(keys(root["credentials"]), (QStringList{"other.example.test", "ws.example.test"}));

    const YAML::Node other = root["credentials"]["other.example.test"];
    QCOMPARE(keys(other), (QStringList{"identity", "password", "robots", "custom"}));
    QCOMPARE(other["password"].as<std::string>(), "Ym9i");
    QCOMPARE(scalars(other["robots"]), QStringList{"b-1"});

    const YAML::Node entry = root["credentials"]["ws.example.test"];
    // Existing keys keep their places, and connected_at, which the entry lacked, is added at the
    // end.
    QCOMPARE(keys(entry), (QStringList{"note", "identity", "password", "robots", "vaults", "extra",
                                       "connected_at"}));
    QCOMPARE(entry["identity"].as<std::string>(), "alice@example.test");
    // The password is stored Base64-encoded; decoding it must give the bytes that were typed.
    QCOMPARE(QByteArray::fromBase64(QByteArray::fromStdString(entry["password"].as<std::string>())),
             password.toUtf8());
    QCOMPARE(scalars(entry["robots"]), (QStringList{"r-1", "r-2"}));
    QCOMPARE(keys(entry["vaults"]), QStringList{"v1"});
    QCOMPARE(entry["vaults"]["v1"].as<std::string>(), "vault-secret");
    QCOMPARE(entry["extra"].as<int>(), 42);
    // Only the form is checked: a UTC timestamp with milliseconds. The value is not checked.
    QVERIFY(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$)"))
                .match(QString::fromStdString(entry["connected_at"].as<std::string>()))
                .hasMatch());
}

void TestRobotSim::createsEntryAndAppendsRobotsOnce()
{
    // The repeated r-2 must not be added twice, and r-1 goes after it. A new entry gets its keys
    // in this order, with vaults as an empty map.
    connectRobot(QStringLiteral("r-2"));
    connectRobot(QStringLiteral("r-2"));
    connectRobot(QStringLiteral("r-1"));

    const YAML::Node root = YAML::LoadFile(credentialsFile().toStdString());
    QCOMPARE(keys(root), QStringList{"credentials"});
    const YAML::Node entry = root["credentials"]["ws.example.test"];
    QCOMPARE(keys(entry),
             (QStringList{"identity", "password", "connected_at", "robots", "vaults"}));
    QCOMPARE(scalars(entry["robots"]), (QStringList{"r-2", "r-1"}));
    QVERIFY(entry["vaults"].IsMap());
    QCOMPARE(entry["vaults"].size(), std::size_t(0));
    const QFileDevice::Permissions secret = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    const QFileDevice::Permissions mode = QFileInfo(credentialsFile()).permissions();
    // The mask covers every owner, group and other bit, so the file must allow its owner to read
    // and write, and allow nothing else.
    QCOMPARE(mode & (secret | QFileDevice::ExeOwner | others), secret);
}

void TestRobotSim::writesNothingWithoutRemember()
{
    connectRobot(QStringLiteral("r-1"), false);
    // Without --remember no file is created, and init has removed any earlier file.
    QVERIFY(!QFileInfo::exists(credentialsFile()));
}

void TestRobotSim::leavesUnreadableFileAlone()
{
    const QByteArray broken = "credentials: [unclosed\n";
    writeCredentials(broken);
    SimRun run(QStringLiteral("lumenforge-robot"), robotArgs(true));
    QVERIFY(!run.waitForStatus(QStringLiteral("waiting_input")).isEmpty());
    run.send(password);
    QVERIFY(!run.waitForStatus(QStringLiteral("waiting_selection")).isEmpty());
    // No robot is sent; closing standard input ends the run. The error may come at any point
    // before the program exits, so it is counted only after finish. The broken file must then
    // remain byte for byte unchanged.
    QVERIFY(run.finish());
    QCOMPARE(run.messages(QStringLiteral("error")).size(), 1);
    QVERIFY(run.messages(QStringLiteral("error"))
                .at(0)
                .startsWith(QLatin1String("Credentials not saved")));
    QFile file(credentialsFile());
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), broken);
}

void TestRobotSim::recordsInvocation()
{
    SimRun run(QStringLiteral("lumenforge-robot"), robotArgs(false) << QStringLiteral("--lock"));
    QVERIFY(!run.waitForStatus(QStringLiteral("waiting_input")).isEmpty());
    run.send(password);
    const QJsonObject list = run.waitForStatus(QStringLiteral("waiting_selection"));
    QCOMPARE(list.value(QLatin1String("items")).toArray().size(), 3);
    // For an unknown id the program warns, shows the list again and keeps running.
    run.send(QStringLiteral("r-404"));
    // An unknown robot: a warning, and the list again.
    QVERIFY(!run.waitForStatus(QStringLiteral("waiting_selection")).isEmpty());
    QCOMPARE(run.messages(QStringLiteral("warn")),
             QStringList{QStringLiteral("No robot \"r-404\" in workspace Example Workspace")});
    run.send(QStringLiteral("r-3"));
    QVERIFY(!run.waitForStatus(QStringLiteral("connected")).isEmpty());
    QVERIFY(run.finish());
    QCOMPARE(run.process.exitCode(), 0);

    // The simulator writes one JSON object per event to the path in LUMENFORGE_SIM_RECORD. Each
    // event is turned into one string so that the whole sequence is compared at once. Any event
    // that is neither start nor stdin is written as an end line.
    QFile record(recordPath);
    QVERIFY(record.open(QIODevice::ReadOnly));
    QStringList events;
    while (!record.atEnd()) {
        const QJsonObject entry = QJsonDocument::fromJson(record.readLine()).object();
        QCOMPARE(entry.value(QLatin1String("name")).toString(), QStringLiteral("lumenforge-robot"));
        const QString event = entry.value(QLatin1String("event")).toString();
        if (event == QLatin1String("start"))
            events << QStringLiteral("start ") + entry.value(QLatin1String("arguments"))
                                                     .toVariant()
                                                     .toStringList()
                                                     .join(QLatin1Char(' '));
        else if (event == QLatin1String("stdin"))
            events << QStringLiteral("stdin ") + entry.value(QLatin1String("line")).toString();
        else
            events << QStringLiteral("end %1 %2")
                          .arg(entry.value(QLatin1String("how")).toString())
                          .arg(entry.value(QLatin1String("code")).toInt());
    }
    QCOMPARE(events,
             (QStringList{"start connect -i alice@example.test -w ws.example.test --stdin --lock",
                          "stdin s3cret-Pass", "stdin r-404", "stdin r-3", "end stdin-closed 0"}));
}

void TestRobotSim::demoWorkspace()
{
    QProcess info;
    info.start(QStringLiteral(LF_BIN_DIR "/lumenforge-sim"), {QStringLiteral("--demo-info")});
    QVERIFY(info.waitForFinished(30000));
    QCOMPARE(info.exitCode(), 0);
    const QString text = QString::fromUtf8(info.readAllStandardOutput());
    // The lambda returns the first token that follows "Name:" in the --demo-info output, or an
    // empty string when that field is absent.
    const auto field = [&](const char *name) {
        return QRegularExpression(QLatin1String(name) + QStringLiteral(":\\s+(\\S+)"))
            .match(text)
            .captured(1);
    };
    QCOMPARE(field("Workspace"), QStringLiteral("demo.lumenforge.io"));

    // Without a scenario the demo data are what is accepted.
    qunsetenv("LUMENFORGE_SIM_SCENARIO");
    SimRun run(QStringLiteral("lumenforge-robot"),
               {QStringLiteral("connect"), QStringLiteral("-i"), field("Username"),
                QStringLiteral("-w"), field("Workspace"), QStringLiteral("--stdin")});
    QVERIFY(!run.waitForStatus(QStringLiteral("waiting_input")).isEmpty());
    run.send(field("Password"));
    const QJsonObject loggedIn = run.waitForStatus(QStringLiteral("logged_in"));
    QCOMPARE(loggedIn.value(QLatin1String("workspace")).toString(),
             QStringLiteral("Demo Workspace"));
    const QJsonArray items = run.waitForStatus(QStringLiteral("waiting_selection"))
                                 .value(QLatin1String("items"))
                                 .toArray();
    // The checks ask for at least five robots, each with a non-empty id and a non-empty name.
    QVERIFY(items.size() >= 5);
    for (const QJsonValue &item : items) {
        QVERIFY(!item.toObject().value(QLatin1String("id")).toString().isEmpty());
        QVERIFY(!item.toObject().value(QLatin1String("name")).toString().isEmpty());
    }
    QVERIFY(run.finish());
}

void TestRobotSim::rejectsBadCommandLine()
{
    // An unknown option makes the program exit with code 2 without reading input. In the record
    // the end event is expected as the second line, after start; the newline that ends the record
    // leaves an empty last element after split.
    SimRun run(QStringLiteral("lumenforge-agent"),
               {QStringLiteral("connect"), QStringLiteral("-x")});
    QVERIFY(run.process.waitForFinished(30000));
    QCOMPARE(run.process.exitCode(), 2);
    QFile record(recordPath);
    QVERIFY(record.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = record.readAll().split('\n');
    QVERIFY(lines.size() >= 2);
    const QJsonObject end = QJsonDocument::fromJson(lines.at(1)).object();
    QCOMPARE(end.value(QLatin1String("how")).toString(), QStringLiteral("usage"));
}

// No GUI is needed here, so the test uses a core application only.
QTEST_GUILESS_MAIN(TestRobotSim)
#include "tst_robotsim.moc"
