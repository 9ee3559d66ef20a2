// The changing operations of the credential store: removeWorkspace and
// storeRobots, on good files and on files they must refuse to touch.
#include "credentialdocument.h"
#include "storetest.h"

#include <QtTest>

#include <atomic>
#include <csignal>
#include <fcntl.h>
#include <sys/resource.h>
#include <thread>
#include <unistd.h>

using namespace CredentialStore;
using namespace StoreTest;

namespace {

const char *const kThree = R"(# written by the robot
credentials:
  a.example:
    identity: a@example.com
    password: YQ==
    robots: [r1]
  b.example:
    identity: b@example.com
    password: Yg==
    robots:
      - r2
      - r3
    vaults: {v1: s1}
  c.example: {identity: c@example.com, password: Yw==, robots: []}
settings: {theme: dark})";

const char *const kLegacy = R"({"workspace": "old.example", "identity": "o@example.com",
                                "password": "bw==", "robot": "r0"})";

// Marks rows after which the file must be exactly as before.
const QByteArray kUnchanged("unchanged");

// Files on which no change may be made.
void addBrokenRows(const QString &name)
{
    QTest::newRow("unparsable") << QByteArray("credentials:\n  a: [b\n  c: d") << name << kUnchanged
                                << false;
    QTest::newRow("bad indentation")
        << QByteArray("credentials:\n  a.example:\n    identity: i\n   password: p") << name
        << kUnchanged << false;
    QTest::newRow("nested too deep")
        << QByteArray("credentials: ") + QByteArray(3000, '[') << name << kUnchanged << false;
    QTest::newRow("credentials a sequence")
        << QByteArray("credentials:\n  - a.example\n  - b.example") << name << kUnchanged << false;
    QTest::newRow("unreadable") << QByteArray("socket") << name << kUnchanged << false;
    // Readable, but the emitter writes this key (300 control characters,
    // escaped to 1200) as an implicit key, which the parser rejects past 1024
    // characters: the change must not make the file unreadable.
    QTest::newRow("key too long to write back")
        << QByteArray("credentials:\n  a.example: {robots: []}\n  ? \"") +
               QByteArray("\\x05").repeated(300) + "\"\n  : {robots: []}"
        << name << kUnchanged << false;
    // The emitter replaces invalid UTF-8 in a quoted scalar: written back, the
    // other writer's identity would change.
    QTest::newRow("scalar that would not write back the same")
        << QByteArray("credentials:\n  a.example: {robots: []}\n"
                      "  z.example: {identity: \"i\\x17\x91\", password: cA==, robots: [x]}")
        << name << kUnchanged << false;
    QTest::newRow("aliases that loop")
        << QByteArray("credentials: &c\n  a.example: {robots: []}\n  self: *c") << name
        << kUnchanged << false;
    // Files that exist but hold no usable document are damaged, not missing:
    // writing over them would destroy what the other writer can recover.
    QTest::newRow("first byte NUL")
        << QByteArray(1, '\0') + "credentials:\n  ws1: {identity: a, password: cA==, robots: []}\n"
        << name << kUnchanged << false;
    QTest::newRow("truncated to a single value")
        << QByteArray("cre") << name << kUnchanged << false;
    QTest::newRow("list at the top")
        << QByteArray("- credentials\n- a.example\n") << name << kUnchanged << false;
    // Nothing to read, or too much: never waited on, never read to the end.
    QTest::newRow("pipe") << QByteArray("pipe") << name << kUnchanged << false;
    QTest::newRow("device") << QByteArray("device") << name << kUnchanged << false;
    QTest::newRow("folder") << QByteArray("folder") << name << kUnchanged << false;
    QTest::newRow("too large") << QByteArray("too large") << name << kUnchanged << false;
}

} // namespace

class TestStoreOperations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ensurePrivateHome(); }
    void init() { clearConfig(); }

    void removeWorkspace_data();
    void removeWorkspace();
    void storeRobots_data();
    void storeRobots();
    void onlyLegacyFile();
    void eachChangeReloadsTheFile();
    void nonAsciiPasswordSurvivesChanges();
    void secretsNeverLogged();
    void inPlaceRewriterNeverLosesIdentity();
    void failedChangesSayWhy_data();
    void failedChangesSayWhy();
    void linkToAFileIsWrittenThrough();
};

// Columns: the file before (null: none; a name createAt() knows: that), the
// workspace name, the file after ("unchanged": byte-for-byte as before, or
// still missing) and whether the operation succeeds.
void TestStoreOperations::removeWorkspace_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("ok");

    QTest::newRow("middle entry") << QByteArray(kThree) << "b.example"
                                  << QByteArray("credentials:\n"
                                                "  a.example:\n"
                                                "    identity: a@example.com\n"
                                                "    password: YQ==\n"
                                                "    robots: [r1]\n"
                                                "  c.example: {identity: c@example.com, "
                                                "password: Yw==, robots: []}\n"
                                                "settings: {theme: dark}")
                                  << true;
    // Nothing to remove: the file is not touched at all (its comment stays).
    QTest::newRow("unknown name writes nothing")
        << QByteArray(kThree) << "x.example" << kUnchanged << true;
    QTest::newRow("names are case-sensitive")
        << QByteArray("credentials:\n  a.example: {robots: []}") << "A.example"
        << QByteArray("credentials:\n  a.example: {robots: []}") << true;
    QTest::newRow("only entry") << QByteArray("credentials:\n  a.example:\n    identity: i")
                                << "a.example" << QByteArray("credentials:\n  {}") << true;
    QTest::newRow("first of a repeated name")
        << QByteArray("credentials:\n  a: {n: 1}\n  b: {n: 2}\n  a: {n: 3}") << "a"
        << QByteArray("credentials:\n  b: {n: 2}\n  a: {n: 3}") << true;
    QTest::newRow("entry that is a single value")
        << QByteArray("credentials:\n  a: text\n  b: {n: 2}") << "a"
        << QByteArray("credentials:\n  b: {n: 2}") << true;
    QTest::newRow("other entry a single value")
        << QByteArray("credentials:\n  a: text\n  b: {n: 2}") << "b"
        << QByteArray("credentials:\n  a: text") << true;
    QTest::newRow("credentials null") << QByteArray("credentials: ~\nkeep: 1") << "a"
                                      << QByteArray("credentials: ~\nkeep: 1") << true;
    QTest::newRow("no credentials key")
        << QByteArray("keep: 1 # comment") << "a" << kUnchanged << true;
    QTest::newRow("no file") << QByteArray() << "a" << kUnchanged << true;
    QTest::newRow("empty file") << QByteArray("") << "a" << kUnchanged << true;
    addBrokenRows(QStringLiteral("a.example"));
}

void TestStoreOperations::removeWorkspace()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, name);
    QFETCH(QByteArray, after);
    QFETCH(bool, ok);

    if (!before.isNull())
        createAt(yamlPath(), before);
    const QByteArray onDisk = snapshot(yamlPath());

    const StoreResult result = CredentialStore::removeWorkspace(name);
    QCOMPARE(result.ok, ok);
    QCOMPARE(bool(result), ok);
    if (ok)
        QVERIFY(result.error.isEmpty());
    else
        QVERIFY2(result.error.contains(yamlPath()), qPrintable(result.error));

    if (after == kUnchanged) {
        QCOMPARE(snapshot(yamlPath()), onDisk);
        QCOMPARE(configFiles(), before.isNull() ? QStringList() : QStringList{"credentials.yaml"});
    } else {
        QCOMPARE(readFile(yamlPath()), after);
    }
}

void TestStoreOperations::storeRobots_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<bool>("ok");

    QTest::newRow("flow list replaced by a block list")
        << QByteArray(kThree) << "a.example"
        << QByteArray("credentials:\n"
                      "  a.example:\n"
                      "    identity: a@example.com\n"
                      "    password: YQ==\n"
                      "    robots:\n"
                      "      - n1\n"
                      "      - n1\n"
                      "      - \"null\"\n"
                      "  b.example:\n"
                      "    identity: b@example.com\n"
                      "    password: Yg==\n"
                      "    robots:\n"
                      "      - r2\n"
                      "      - r3\n"
                      "    vaults: {v1: s1}\n"
                      "  c.example: {identity: c@example.com, password: Yw==, robots: []}\n"
                      "settings: {theme: dark}")
        << true;
    QTest::newRow("inside a flow entry")
        << QByteArray("credentials:\n  c.example: {identity: c, robots: [], z: 1}") << "c.example"
        << QByteArray("credentials:\n  c.example: {identity: c, robots: [n1, n1, \"null\"], z: 1}")
        << true;
    QTest::newRow("robots missing: appended")
        << QByteArray("credentials:\n  a:\n    identity: i\n    password: p\n  b: {}") << "a"
        << QByteArray("credentials:\n  a:\n    identity: i\n    password: p\n    robots:\n"
                      "      - n1\n      - n1\n      - \"null\"\n  b: {}")
        << true;
    // An entry is the other writer's to create: robots alone would make one
    // without identity or password, and an entry that vanished may be one
    // the other writer is rewriting.
    QTest::newRow("unknown name") << QByteArray("credentials:\n  a:\n    robots: []\nz: 1")
                                  << "new.example" << kUnchanged << false;
    QTest::newRow("credentials missing") << QByteArray("z: 1") << "w" << kUnchanged << false;
    QTest::newRow("credentials null")
        << QByteArray("credentials:\nz: 1") << "w" << kUnchanged << false;
    QTest::newRow("entry null") << QByteArray("credentials:\n  w:\n  v: 1") << "w" << kUnchanged
                                << false;
    QTest::newRow("no file") << QByteArray() << "w" << kUnchanged << false;
    QTest::newRow("empty file") << QByteArray("") << "w" << kUnchanged << false;
    QTest::newRow("other entry a single value")
        << QByteArray("credentials:\n  a: text\n  w: {robots: []}") << "w"
        << QByteArray("credentials:\n  a: text\n  w: {robots: [n1, n1, \"null\"]}") << true;
    // The new list replaces the entry's node; whatever shared the old one
    // through an alias keeps it.
    QTest::newRow("list shared through an alias")
        << QByteArray("credentials:\n  a: {identity: i, robots: &r [r1]}\n"
                      "  b: {identity: j, robots: *r}")
        << "a"
        << QByteArray("credentials:\n  a: {identity: i, robots: [n1, n1, \"null\"]}\n"
                      "  b: {identity: j, robots: [r1]}")
        << true;
    // The new entry shares its other keys and values with the old one, which
    // "b" still holds: the emitter writes them as aliases.
    QTest::newRow("entry shared through an alias")
        << QByteArray("credentials:\n  a: &e {identity: i, robots: [r1]}\n  b: *e") << "a"
        << QByteArray("credentials:\n  a: {&1 identity: &2 i, &3 robots: [n1, n1, \"null\"]}\n"
                      "  b: {*1 : *2, *3 : [r1]}")
        << true;
    addBrokenRows(QStringLiteral("a.example"));
    QTest::newRow("entry a single value") << QByteArray("credentials:\n  a.example: text\n  b: {}")
                                          << "a.example" << kUnchanged << false;
    QTest::newRow("entry a sequence")
        << QByteArray("credentials:\n  a.example: [r1, r2]") << "a.example" << kUnchanged << false;
    QTest::newRow("credentials a single value")
        << QByteArray("credentials: none") << "a.example" << kUnchanged << false;
}

void TestStoreOperations::storeRobots()
{
    QFETCH(QByteArray, before);
    QFETCH(QString, name);
    QFETCH(QByteArray, after);
    QFETCH(bool, ok);

    if (!before.isNull())
        createAt(yamlPath(), before);
    const QByteArray onDisk = snapshot(yamlPath());

    const StoreResult result = CredentialStore::storeRobots(
        name, {QStringLiteral("n1"), QStringLiteral("n1"), QStringLiteral("null")});
    QCOMPARE(result.ok, ok);
    if (ok)
        QVERIFY(result.error.isEmpty());
    else
        QVERIFY2(result.error.contains(yamlPath()), qPrintable(result.error));

    if (after == kUnchanged) {
        QCOMPARE(snapshot(yamlPath()), onDisk);
        QCOMPARE(configFiles(), before.isNull() ? QStringList() : QStringList{"credentials.yaml"});
    } else {
        QCOMPARE(readFile(yamlPath()), after);
        if (ok) {
            const YAML::Node robots = load()["credentials"][name]["robots"];
            QCOMPARE(robots.as<QList<QString>>(), (QList<QString>{"n1", "n1", "null"}));
        }
    }
}

void TestStoreOperations::onlyLegacyFile()
{
    writeFile(jsonPath(), kLegacy);
    QVERIFY(CredentialStore::storeRobots(QStringLiteral("old.example"), {}).ok);
    QCOMPARE(maskTimestamp(readFile(yamlPath())), QByteArray("credentials:\n"
                                                             "  old.example:\n"
                                                             "    identity: o@example.com\n"
                                                             "    password: bw==\n"
                                                             "    connected_at: \"<TIME>\"\n"
                                                             "    robots:\n"
                                                             "      []\n"
                                                             "    vaults:\n"
                                                             "      {}"));
    QCOMPARE(readFile(jsonPath()), QByteArray(kLegacy));

    // From now on the YAML file is used; the legacy file is not read again.
    writeFile(jsonPath(), R"({"workspace": "other.example"})");
    QVERIFY(CredentialStore::removeWorkspace(QStringLiteral("old.example")).ok);
    QCOMPARE(readFile(yamlPath()), QByteArray("credentials:\n  {}"));
}

void TestStoreOperations::eachChangeReloadsTheFile()
{
    writeFile(yamlPath(), "credentials:\n  a: {robots: [r1]}\n  b: {robots: [r2]}");
    QVERIFY(CredentialStore::storeRobots(QStringLiteral("a"), {QStringLiteral("x")}).ok);
    QVERIFY(CredentialStore::storeRobots(QStringLiteral("b"), {QStringLiteral("y")}).ok);
    // "y" is a boolean to a YAML 1.1 reader.
    QCOMPARE(readFile(yamlPath()), QByteArray("credentials:\n  a: {robots: [x]}\n"
                                              "  b: {robots: [\"y\"]}"));

    // The other writer adds an entry and a key between two changes.
    writeFile(yamlPath(), readFile(yamlPath()) + "\n  c: {identity: i}\nrobot_version: 3\n");
    QVERIFY(CredentialStore::removeWorkspace(QStringLiteral("a")).ok);
    QVERIFY(CredentialStore::storeRobots(QStringLiteral("c"), {}).ok);
    QCOMPARE(readFile(yamlPath()), QByteArray("credentials:\n  b: {robots: [\"y\"]}\n"
                                              "  c: {identity: i, robots: []}\n"
                                              "robot_version: 3"));
}

void TestStoreOperations::nonAsciiPasswordSurvivesChanges()
{
    const QString password = QString::fromUtf8("p\xc3\xa4ss w\xc3\xb6rd \xe5\xaf\x86 \xe2\x9c\x93");
    const QByteArray encoded = password.toUtf8().toBase64();
    writeFile(yamlPath(), "credentials:\n  w:\n    identity: i\n    password: " + encoded +
                              "\n    robots: []\n");

    QVERIFY(CredentialStore::storeRobots(QStringLiteral("w"), {QStringLiteral("r")}).ok);
    QVERIFY(readFile(yamlPath()).contains("password: " + encoded));
    const StartupRead read = readWorkspaces();
    QCOMPARE(read.problems, QStringList());
    QCOMPARE(read.workspaces.size(), 1);
    QCOMPARE(read.workspaces.first().password, password);
}

namespace {
QStringList capturedLog;
void captureMessage(QtMsgType, const QMessageLogContext &, const QString &message)
{
    capturedLog << message;
}
} // namespace

void TestStoreOperations::secretsNeverLogged()
{
    QLoggingCategory::setFilterRules(QStringLiteral("lumenforge.*=true"));
    capturedLog.clear();
    const QtMessageHandler previous = qInstallMessageHandler(captureMessage);

    const QByteArray secretDoc("credentials:\n"
                               "  w:\n"
                               "    identity: i\n"
                               "    password: U2VjcmV0UGFzc3dvcmQ=\n" // SecretPassword
                               "    robots: {not: a list}\n"
                               "    vaults: {v: VaultSecret}\n"
                               "  broken: VaultSecret\n");
    writeFile(yamlPath(), secretDoc);
    readWorkspaces();
    CredentialStore::storeRobots(QStringLiteral("broken"), {});
    CredentialStore::removeWorkspace(QStringLiteral("w"));
    writeFile(yamlPath(), secretDoc + "  x: [VaultSecret");
    readWorkspaces();
    CredentialStore::storeRobots(QStringLiteral("w"), {});
    writeFile(jsonPath(), R"({"workspace": "j", "password": "U2VjcmV0UGFzc3dvcmQ=",
                              "vaults": {"v": "VaultSecret"}})");
    QFile::remove(yamlPath());
    readWorkspaces();
    save(load());

    qInstallMessageHandler(previous);
    QLoggingCategory::setFilterRules(QString());

    QVERIFY(!capturedLog.isEmpty()); // the failures above were logged
    for (const QString &line : std::as_const(capturedLog)) {
        QVERIFY2(!line.contains(QLatin1String("VaultSecret")), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String("U2VjcmV0UGFzc3dvcmQ")), qPrintable(line));
        QVERIFY2(!line.contains(QLatin1String("SecretPassword")), qPrintable(line));
    }
}

// Another program rewrites the file in place, as the robot program does:
// truncate, a few milliseconds, then the whole text. A change that reads the
// file in that instant must never write a file without the identity and
// password it held.
void TestStoreOperations::inPlaceRewriterNeverLosesIdentity()
{
    const QByteArray theirs("credentials:\n  ws.example:\n    identity: u@example.com\n"
                            "    password: cA==\n    robots: [r0]\n    vaults: {v: s}\n");
    writeFile(yamlPath(), theirs);
    const QByteArray path = QFile::encodeName(yamlPath());

    std::atomic<bool> stop{false};
    std::atomic<int> rewrites{0};
    QByteArray lostIn; // what the writer found before a rewrite, when it lacked the identity
    std::thread writer([&] {
        while (!stop) {
            // The file is the writer's own text or a change's, never half of
            // either: changes replace it whole.
            const QByteArray found = readFile(yamlPath());
            if (lostIn.isEmpty() && !(found.contains("identity: u@example.com") &&
                                      found.contains("password: cA==") && found.contains("v: s")))
                lostIn = found.isEmpty() ? QByteArray("<empty>") : found;
            const int fd = ::open(path.constData(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, 0600);
            if (fd < 0)
                continue;
            ::usleep(4000);
            if (::write(fd, theirs.constData(), size_t(theirs.size())) != theirs.size())
                lostIn = "<short write>";
            ::close(fd);
            ++rewrites;
            ::usleep(1000);
        }
    });

    QStringList failures;
    bool anyStored = false;
    for (int i = 0; i < 30; ++i) {
        const StoreResult stored = CredentialStore::storeRobots(QStringLiteral("ws.example"),
                                                                {QStringLiteral("r%1").arg(i)});
        const StoreResult removed = CredentialStore::removeWorkspace(QStringLiteral("other"));
        anyStored = anyStored || stored.ok;
        for (const StoreResult &result : {stored, removed}) {
            if (!result.ok && !result.error.contains(yamlPath()))
                failures << result.error;
        }
        ::usleep(useconds_t(700 * (i % 7)));
    }
    // Let the writer look at what the last change left.
    for (const int seen = rewrites; rewrites < seen + 2;)
        ::usleep(1000);
    stop = true;
    writer.join();

    QVERIFY2(lostIn.isEmpty(), lostIn.constData());
    QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
    QVERIFY(anyStored);
    QVERIFY(readFile(yamlPath()).contains("identity: u@example.com"));
}

// A change that cannot be saved says so, naming the file and the reason, and
// leaves what was there.
void TestStoreOperations::failedChangesSayWhy_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("reason");
    QTest::newRow("read-only file") << "read-only file"
                                    << "read-only";
    QTest::newRow("dangling link") << "dangling link"
                                   << "does not exist";
    QTest::newRow("link loop") << "link loop"
                               << "";
    QTest::newRow("disk full") << "disk full"
                               << "";
    QTest::newRow("read-only folder") << "read-only folder"
                                      << "";
}

void TestStoreOperations::failedChangesSayWhy()
{
    QFETCH(QString, how);
    QFETCH(QString, reason);
    if (how == "read-only folder" && ::geteuid() == 0)
        QSKIP("root writes into read-only folders");

    const QByteArray old(kThree);
    const QString elsewhere = QDir::homePath() + "/elsewhere/credentials.yaml";
    // The folder a dangling link points into exists: only the file is missing.
    QDir(QDir::homePath() + "/elsewhere").removeRecursively();
    QVERIFY(QDir().mkpath(QDir::homePath() + "/elsewhere"));
    if (how == "dangling link") {
        QVERIFY(QDir().mkpath(configDir()));
        QVERIFY(QFile::link(elsewhere, yamlPath()));
    } else if (how == "link loop") {
        QVERIFY(QDir().mkpath(configDir()));
        QVERIFY(QFile::link(yamlPath(), yamlPath()));
    } else {
        writeFile(yamlPath(), old);
    }
    if (how == "read-only file")
        QVERIFY(QFile::setPermissions(yamlPath(), QFile::ReadOwner | QFile::ReadGroup));
    if (how == "read-only folder")
        QVERIFY(QFile::setPermissions(configDir(), QFile::ReadOwner | QFile::ExeOwner));
    const QByteArray before = snapshot(yamlPath());

    QList<StoreResult> results;
    struct rlimit saved
    {
    };
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
    auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (how == "disk full") {
        // The temporary file may not grow past 64 bytes, as on a full disk.
        struct rlimit small = saved;
        small.rlim_cur = 64;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
    }
    results << CredentialStore::storeRobots(QStringLiteral("b.example"), {QStringLiteral("n")})
            << CredentialStore::removeWorkspace(QStringLiteral("a.example"))
            << save(parseDocument(old));
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
    std::signal(SIGXFSZ, previousHandler);
    if (how == "read-only folder")
        QFile::setPermissions(configDir(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Through a dangling link storeRobots and removeWorkspace find no file,
    // and so nothing to change; save() has a document to write.
    const bool noFile = how == "dangling link" || how == "link loop";
    for (const StoreResult &result : std::as_const(results)) {
        if (noFile && result.ok)
            continue;
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(yamlPath()), qPrintable(result.error));
        if (!noFile || &result == &results.constLast())
            QVERIFY2(result.error.contains(reason), qPrintable(result.error));
    }
    QVERIFY(!results.constLast().ok);
    QCOMPARE(snapshot(yamlPath()), before);
    QVERIFY(!QFileInfo::exists(elsewhere));
    QCOMPARE(configFiles(), QStringList{"credentials.yaml"});
}

// credentials.yaml as a link to an existing file: that file is replaced (0600)
// and the link kept.
void TestStoreOperations::linkToAFileIsWrittenThrough()
{
    const QString target = QDir::homePath() + "/elsewhere/real.yaml";
    writeFile(target, kThree);
    QVERIFY(QDir().mkpath(configDir()));
    QVERIFY(QFile::link(target, yamlPath()));
    QVERIFY(CredentialStore::storeRobots(QStringLiteral("a.example"), {QStringLiteral("r9")}).ok);
    QVERIFY(QFileInfo(yamlPath()).isSymLink());
    QCOMPARE(QFileInfo(yamlPath()).symLinkTarget(), target);
    QVERIFY2(readFile(target).contains("robots:\n      - r9\n"), readFile(target).constData());
    QCOMPARE(modeOf(target), 0600);
    QDir(QFileInfo(target).absolutePath()).removeRecursively();
}

QTEST_GUILESS_MAIN(TestStoreOperations)
#include "tst_store_operations.moc"
