// The start-up reading of the credentials file: usable entries in document
// order, bad entries skipped with a problem, an unreadable file reported once.
#include "credentialdocument.h"
#include "storetest.h"

#include <QtTest>

using namespace CredentialStore;
using namespace StoreTest;

namespace {

// "name|identity|password|robot,robot" per workspace.
QStringList summary(const QList<StoredWorkspace> &workspaces)
{
    QStringList lines;
    for (const StoredWorkspace &w : workspaces)
        lines << QStringList{w.name, w.identity, w.password, w.robots.join(',')}.join('|');
    return lines;
}

} // namespace

// initTestCase calls ensurePrivateHome() once; init calls clearConfig() before each test function
// and before each data row, so no row sees files that another row left behind.
class TestStoreStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { ensurePrivateHome(); }
    void init() { clearConfig(); }

    void readWorkspaces_data();
    void readWorkspaces();
    void legacyFile();
    void unreadableFileGivesOneProblem();
    void specialFiles_data();
    void specialFiles();
    void documentIsNotChangedByReading();
};

// Columns: the file (null: none), the workspaces read, and the words each
// problem must contain (one entry per expected problem).
void TestStoreStartup::readWorkspaces_data()
{
    QTest::addColumn<QByteArray>("yaml");
    QTest::addColumn<QStringList>("workspaces");
    QTest::addColumn<QStringList>("problems");

    // A null QByteArray makes the test write no file, while QByteArray("") writes an empty one;
    // these two rows check that both read as nothing, with no problem.
    QTest::newRow("no file") << QByteArray() << QStringList{} << QStringList{};
    QTest::newRow("empty file") << QByteArray("") << QStringList{} << QStringList{};
    QTest::newRow("credentials missing")
        << QByteArray("other: 1") << QStringList{} << QStringList{};
    QTest::newRow("credentials null")
        << QByteArray("credentials:") << QStringList{} << QStringList{};
    QTest::newRow("credentials scalar")
        << QByteArray("credentials: x") << QStringList{} << QStringList{};
    QTest::newRow("credentials empty")
        << QByteArray("credentials: {}") << QStringList{} << QStringList{};
    // A null, scalar or empty credentials value gives no workspaces and no problem, but a sequence
    // is reported once, with the key in quotes.
    QTest::newRow("credentials a sequence")
        << QByteArray("credentials:\n  - {identity: i, password: cA==, robots: []}")
        << QStringList{} << QStringList{"\"credentials\""};

    // The expected lines keep file order (z before a) and the repeated r1 in order. The extra keys
    // connected_at, vaults and later do not reject the entry, and an empty password '' is accepted
    // as an empty field.
    QTest::newRow("document order, duplicate robot id")
        << QByteArray("credentials:\n"
                      "  z.example:\n"
                      "    identity: z@example.com\n"
                      "    password: eg==\n"
                      "    connected_at: 2024-01-01T00:00:00.000Z\n"
                      "    robots: [r1, r2, r1]\n"
                      "    vaults: {v: s}\n"
                      "    later: key\n"
                      "  a.example: {identity: a@example.com, password: '', robots: []}\n")
        << QStringList{"z.example|z@example.com|z|r1,r2,r1", "a.example|a@example.com||"}
        << QStringList{};

    // An entry that lacks identity or password, or is null or a list, yields neither a workspace
    // nor a problem. Compare the badEntries rows below, which are reported.
    QTest::newRow("entries without identity or password are skipped silently")
        << QByteArray("credentials:\n"
                      "  no-password: {identity: i, robots: []}\n"
                      "  no-identity: {password: cA==, robots: []}\n"
                      "  empty: {}\n"
                      "  null-entry:\n"
                      "  list-entry: [identity, password]\n"
                      "  good: {identity: g, password: Zw==, robots: [r]}\n")
        << QStringList{"good|g|g|r"} << QStringList{};

    // Every bad entry sits between two good ones, which are kept.
    const QByteArray good1("  first: {identity: f, password: Zg==, robots: [r1]}\n");
    const QByteArray good2("  last: {identity: l, password: bA==, robots: []}\n");
    const QStringList goods{"first|f|f|r1", "last|l|l|"};
    // Each pair is a row name and one entry for the key "bad". Unlike the silent cases above,
    // every one of these has both identity and password keys, or is a plain scalar, and must give
    // a problem.
    const QList<QPair<const char *, QByteArray>> badEntries{
        {"scalar entry", "  bad: just text\n"},
        {"identity null", "  bad: {identity: , password: cA==, robots: []}\n"},
        {"identity a mapping", "  bad: {identity: {a: b}, password: cA==, robots: []}\n"},
        {"password a sequence", "  bad: {identity: i, password: [p], robots: []}\n"},
        {"password null", "  bad: {identity: i, password: ~, robots: []}\n"},
        {"robots missing", "  bad: {identity: i, password: cA==}\n"},
        {"robots a scalar", "  bad: {identity: i, password: cA==, robots: r1}\n"},
        {"robots a mapping", "  bad: {identity: i, password: cA==, robots: {r1: x}}\n"},
        {"robots null", "  bad: {identity: i, password: cA==, robots: ~}\n"},
        {"robots item a sequence", "  bad: {identity: i, password: cA==, robots: [r1, [r2]]}\n"},
        {"robots item null", "  bad: {identity: i, password: cA==, robots: [r1, ~]}\n"},
    };
    // Each row puts its entry between good1 and good2 to show that one bad entry loses neither
    // neighbour; the single problem must quote the name "bad".
    for (const auto &[row, entry] : badEntries) {
        QTest::newRow(row) << QByteArray("credentials:\n") + good1 + entry + good2 << goods
                           << QStringList{"\"bad\""};
    }
    // The explicit "? [bad]" key makes the workspace name a sequence, and the problem mentions the
    // name rather than quoting it.
    QTest::newRow("name not a single value")
        << QByteArray("credentials:\n") + good1 +
               "  ? [bad]\n  : {identity: i, password: cA==, robots: []}\n" + good2
        << goods << QStringList{"name"};
    // bad2 has no password, so it is skipped silently. bad1 (a scalar) and bad3 (no robots) are
    // reported, in document order, which is why the problem list holds two items, not three.
    QTest::newRow("two bad entries")
        << QByteArray("credentials:\n  bad1: x\n") + good1 + "  bad2: {identity: i}\n" +
               "  bad3: {identity: i, password: p}\n" + good2
        << goods << QStringList{"\"bad1\"", "\"bad3\""};
    // Both entries named w read as the first one ("one", "MQ==" decoded to "1", robots [a]), so
    // two identical lines are expected and no problem is raised.
    QTest::newRow("repeated name reads its first entry")
        << QByteArray("credentials:\n  w: {identity: one, password: MQ==, robots: [a]}\n"
                      "  w: {identity: two, password: Mg==, robots: [b]}\n")
        << QStringList{"w|one|1|a", "w|one|1|a"} << QStringList{};

    // The password is stored as Base64 of the UTF-8 bytes, and the decoded text must come back
    // with all its non-ASCII characters.
    QTest::newRow("password Base64 of UTF-8")
        << QByteArray("credentials:\n  w: {identity: i, password: '") +
               QString::fromUtf8("p\xc3\xa4ss \xe5\xaf\x86\xe7\xa0\x81 \xe2\x9c\x93")
                   .toUtf8()
                   .toBase64() +
               "', robots: []}"
        << QStringList{QString::fromUtf8("w|i|p\xc3\xa4ss \xe5\xaf\x86\xe7\xa0\x81 \xe2\x9c\x93|")}
        << QStringList{};
    // The single-quoted scalar folds its line breaks into spaces. The expected "pass" shows that
    // spaces, '*' and folded breaks are skipped and the unpadded rest still decodes.
    QTest::newRow("password with stray characters")
        << QByteArray("credentials:\n  w: {identity: i, password: 'c G*F\nz\ncw', robots: []}")
        << QStringList{"w|i|pass|"} << QStringList{};
    QTest::newRow("unparsable") << QByteArray("credentials:\n  a: {identity: i\n  b: c")
                                << QStringList{} << QStringList{"could not be read"};

    // A file that is not empty but holds no usable document is damaged.
    QTest::newRow("first byte NUL")
        << QByteArray(1, '\0') + "credentials:\n  ws1: {identity: a, password: cA==, robots: []}\n"
        << QStringList{} << QStringList{"not UTF-8 text"};
    // "cre" parses as one top-level scalar, not a mapping, so the file counts as damaged rather
    // than empty.
    QTest::newRow("truncated to a single value")
        << QByteArray("cre") << QStringList{} << QStringList{"single value"};
    QTest::newRow("list at the top")
        << QByteArray("- credentials\n- a.example\n") << QStringList{} << QStringList{"a list"};
    // Nothing in these could be lost.
    QTest::newRow("comments only")
        << QByteArray("# none yet\n\n") << QStringList{} << QStringList{};
    // An explicit null document, like a file of comments only, holds nothing that could be lost,
    // so it reads as no workspaces and no problem.
    QTest::newRow("null document") << QByteArray("--- ~\n") << QStringList{} << QStringList{};
}

void TestStoreStartup::readWorkspaces()
{
    QFETCH(QByteArray, yaml);
    QFETCH(QStringList, workspaces);
    QFETCH(QStringList, problems);

    if (!yaml.isNull())
        writeFile(yamlPath(), yaml);

    const StartupRead read = CredentialStore::readWorkspaces();
    QCOMPARE(summary(read.workspaces), workspaces);
    // The counts are compared first so that the at(i) lookups below stay in range. Each problem
    // must contain its expected words and the YAML path.
    QCOMPARE(read.problems.size(), problems.size());
    for (int i = 0; i < problems.size(); ++i) {
        QVERIFY2(read.problems.at(i).contains(problems.at(i)), qPrintable(read.problems.at(i)));
        QVERIFY2(read.problems.at(i).contains(yamlPath()), qPrintable(read.problems.at(i)));
    }
    // message() must be exactly the problems joined by newlines, so for rows without problems it
    // is empty.
    QCOMPARE(read.message(), read.problems.join('\n'));
    QCOMPARE(readFile(yamlPath()), yaml); // reading never writes
}

// Only the JSON file exists. "b2xk" decodes to "old", the single "robot" becomes a one-item robot
// list, and the YAML file must still not exist after reading.
void TestStoreStartup::legacyFile()
{
    writeFile(jsonPath(), R"({"workspace": "old.example", "identity": "o@example.com",
                              "password": "b2xk", "robot": "r0", "vaults": {"v": "s"}})");
    const StartupRead read = CredentialStore::readWorkspaces();
    QCOMPARE(summary(read.workspaces), QStringList{"old.example|o@example.com|old|r0"});
    QVERIFY(read.problems.isEmpty());
    QVERIFY(!QFileInfo::exists(yamlPath()));
}

void TestStoreStartup::unreadableFileGivesOneProblem()
{
    // Valid YAML nested deeper than the parser allows counts as unparsable.
    writeFile(yamlPath(), "credentials: " + QByteArray(5000, '['));
    // The legacy file is valid, but an existing unreadable YAML file takes precedence: no
    // workspaces come from the JSON, and exactly one problem names the YAML path.
    writeFile(jsonPath(), R"({"workspace": "old.example", "identity": "o", "password": "bw=="})");

    const StartupRead read = CredentialStore::readWorkspaces();
    QVERIFY(read.workspaces.isEmpty());
    QCOMPARE(read.problems.size(), 1);
    QVERIFY2(
        read.message().startsWith("The credentials file " + yamlPath() + " could not be read: "),
        qPrintable(read.message()));

    // tryLoad() reports the same failure by returning false with a message naming the path, while
    // load() raises the parser's exception instead.
    YAML::Node doc;
    QString error;
    QVERIFY(!tryLoad(&doc, &error));
    QVERIFY(error.contains(yamlPath()));
    QVERIFY_THROWS_EXCEPTION(YAML::ParserException, load());
}

// Columns: what is at credentials.yaml and credentials.json (null: nothing;
// else as createAt() makes it), the file the problem names, and words of its
// reason. Each is reported at once: none is waited on or read to the end.
void TestStoreStartup::specialFiles_data()
{
    QTest::addColumn<QByteArray>("yaml");
    QTest::addColumn<QByteArray>("json");
    // yamlNamed selects which path the single problem and FileError::path() must name: the YAML
    // file, or the legacy JSON file when the YAML is absent or empty.
    QTest::addColumn<bool>("yamlNamed");
    QTest::addColumn<QString>("reason");

    const QByteArray none;
    const QByteArray legacy(R"({"workspace": "old.example", "identity": "o", "password": "bw=="})");
    QTest::newRow("pipe") << QByteArray("pipe") << legacy << true << "not a regular file";
    QTest::newRow("device") << QByteArray("device") << legacy << true << "not a regular file";
    // A socket is not refused as not regular, unlike a pipe or a device; it fails when opened, and
    // that is the reason expected here.
    QTest::newRow("socket") << QByteArray("socket") << legacy << true << "cannot be opened";
    QTest::newRow("folder") << QByteArray("folder") << legacy << true << "folder";
    QTest::newRow("too large") << QByteArray("too large") << legacy << true << "larger than 1 MiB";
    QTest::newRow("legacy pipe") << none << QByteArray("pipe") << false << "not a regular file";
    QTest::newRow("legacy device") << none << QByteArray("device") << false << "not a regular file";
    // An empty YAML file does not hide the legacy file: the legacy file is read, and because it is
    // too large the problem names the JSON path.
    QTest::newRow("legacy too large, empty yaml")
        << QByteArray("") << QByteArray("too large") << false << "larger than 1 MiB";
}

void TestStoreStartup::specialFiles()
{
    QFETCH(QByteArray, yaml);
    QFETCH(QByteArray, json);
    QFETCH(bool, yamlNamed);
    QFETCH(QString, reason);

    if (!yaml.isNull())
        createAt(yamlPath(), yaml);
    if (!json.isNull())
        createAt(jsonPath(), json);

    const StartupRead read = CredentialStore::readWorkspaces();
    QVERIFY(read.workspaces.isEmpty());
    QCOMPARE(read.problems.size(), 1);
    const QString expected = QStringLiteral("The credentials file %1 could not be read: ")
                                 .arg(yamlNamed ? yamlPath() : jsonPath());
    QVERIFY2(read.message().startsWith(expected), qPrintable(read.message()));
    QVERIFY2(read.message().contains(reason), qPrintable(read.message()));

    // load() says the same through the exception its callers expect.
    try {
        load();
        QFAIL("load() did not throw");
    } catch (const FileError &error) {
        QCOMPARE(error.path(), yamlNamed ? yamlPath() : jsonPath());
        QVERIFY2(error.reason().contains(reason), qPrintable(error.reason()));
    }
    // Asked for directly, an unusable legacy file gives an empty document.
    if (!yamlNamed)
        QVERIFY(migrateLegacy().IsNull());
}

void TestStoreStartup::documentIsNotChangedByReading()
{
    const QByteArray text("credentials:\n"
                          "  a: {identity: i, password: cA==, robots: []}\n"
                          "  b: {identity: i}\n"
                          "  c: [x]\n"
                          "  d: ~");
    // Only "a" is usable ("cA==" decodes to "p"). b lacks a password, c is a list and d is null,
    // so all three are skipped silently.
    const YAML::Node doc = parseDocument(text);
    QCOMPARE(summary(CredentialStore::readWorkspaces(doc).workspaces), QStringList{"a|i|p|"});
    QByteArray after;
    // documentText() must give back the parsed bytes exactly, so any key that readWorkspaces(doc)
    // added to or changed in the node would show up in after.
    QVERIFY(documentText(doc, &after));
    QCOMPARE(after, text);
}

QTEST_GUILESS_MAIN(TestStoreStartup)
#include "tst_store_startup.moc"
