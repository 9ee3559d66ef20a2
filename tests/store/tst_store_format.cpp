// The credentials document: the Qt converters, load and save, the legacy
// migration, and how the file is written (atomic, private modes, failures).
#include "credentialdocument.h"
#include "storetest.h"

#include <QtTest>

#include <QProcess>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace CredentialStore;
using namespace StoreTest;

namespace {

// A document with every level of the schema and keys the tray does not know.
const char *const kFullDocument = R"(version: 2
credentials:
  b.example:
    identity: u@b.example
    password: cA==
    extra: x
    robots: [r1, r1]
    vaults:
      z: 1
      a: 2
  a.example: {identity: v}
trailer: [1, 2])";

// The single-workspace legacy JSON file: one robot id and two vaults listed b before a, so the
// migration rows can show that the written vaults come out sorted a before b.
const char *const kLegacy =
    R"({"workspace": "acme.lumenforge.io", "identity": "ann@acme.example",
        "password": "c2VjcmV0", "robot": "robot-7",
        "vaults": {"b": "vault-b", "a": "vault-a"}})";

} // namespace

// The private slots are run by QtTest in declaration order; each *_data slot supplies the rows for
// the slot of the same name without the suffix.
class TestStoreFormat : public QObject
{
    Q_OBJECT

private slots:
    // initTestCase() runs once before anything else, while init() runs before every test function
    // and again before every data row, so each row starts from whatever clearConfig() leaves
    // rather than from the previous row's files.
    void initTestCase() { ensurePrivateHome(); }
    void init() { clearConfig(); }

    void paths();
    void decodeString_data();
    void decodeString();
    void decodeList_data();
    void decodeList();
    void listItemNotScalarThrows();
    void encodedStringsReadBackUnchanged_data();
    void encodedStringsReadBackUnchanged();
    void encodeMapInKeyOrder();
    void stringsReadAsStringsElsewhere_data();
    void stringsReadAsStringsElsewhere();
    void whenStringsAreQuoted_data();
    void whenStringsAreQuoted();
    void documentsThatCannotBeVerified_data();
    void documentsThatCannotBeVerified();
    void timestamp_data();
    void timestamp();

    void loadAndSave_data();
    void loadAndSave();
    void migration_data();
    void migration();
    void migrationLeavesLegacyFileAlone();
    void loadWritesNothing();

    void modesOfNewFiles_data();
    void modesOfNewFiles();
    void modeOfReplacedFile();
    void failedSaveKeepsOldFile_data();
    void failedSaveKeepsOldFile();
};

// Both files are expected in the same folder under the home directory; the later tests build their
// fixtures with yamlPath(), jsonPath() and configDir() and rely on this layout.
void TestStoreFormat::paths()
{
    QCOMPARE(yamlPath(), QDir::homePath() + "/.config/lumenforge/credentials.yaml");
    QCOMPARE(jsonPath(), QDir::homePath() + "/.config/lumenforge/credentials.json");
}

// A plain number such as 12 must decode as the text "12", while null, ~, sequences and mappings
// are rejected rather than turned into an empty or placeholder string.
void TestStoreFormat::decodeString_data()
{
    QTest::addColumn<QByteArray>("yaml");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("value");

    QTest::newRow("plain") << QByteArray("abc") << true << "abc";
    QTest::newRow("quoted number") << QByteArray("'12'") << true << "12";
    QTest::newRow("number") << QByteArray("12") << true << "12";
    QTest::newRow("empty quoted") << QByteArray("''") << true << "";
    QTest::newRow("utf-8") << QByteArray("\"p\xc3\xa4ss \xe2\x9c\x93\"") << true
                           << QString::fromUtf8("p\xc3\xa4ss \xe2\x9c\x93");
    QTest::newRow("null word") << QByteArray("null") << false << "";
    QTest::newRow("tilde") << QByteArray("~") << false << "";
    QTest::newRow("sequence") << QByteArray("[a]") << false << "";
    QTest::newRow("mapping") << QByteArray("{a: b}") << false << "";
}

void TestStoreFormat::decodeString()
{
    QFETCH(QByteArray, yaml);
    QFETCH(bool, ok);
    QFETCH(QString, value);

    const YAML::Node node = YAML::Load(yaml.toStdString());
    QString decoded = QStringLiteral("untouched");
    // decode() is called directly to see its bool; node.as<QString>() runs the same converter, and
    // yaml-cpp throws TypedBadConversion<QString> when it returns false, which the else branch
    // checks.
    QCOMPARE(YAML::convert<QString>::decode(node, decoded), ok);
    if (ok) {
        QCOMPARE(decoded, value);
        QCOMPARE(node.as<QString>(), value);
    } else {
        QVERIFY_THROWS_EXCEPTION(YAML::TypedBadConversion<QString>, node.as<QString>());
    }
}

// Repeated ids must survive as they are, so the converter does no deduplication; a lone scalar, a
// null and a mapping are all rejected as lists.
void TestStoreFormat::decodeList_data()
{
    QTest::addColumn<QByteArray>("yaml");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QStringList>("value");

    QTest::newRow("flow") << QByteArray("[a, b]") << true << QStringList{"a", "b"};
    QTest::newRow("block") << QByteArray("- a\n- ''\n- 3") << true << QStringList{"a", "", "3"};
    QTest::newRow("repeated id") << QByteArray("[r1, r1]") << true << QStringList{"r1", "r1"};
    QTest::newRow("empty") << QByteArray("[]") << true << QStringList{};
    QTest::newRow("scalar") << QByteArray("r1") << false << QStringList{};
    QTest::newRow("null") << QByteArray("~") << false << QStringList{};
    QTest::newRow("mapping") << QByteArray("{a: b}") << false << QStringList{};
}

void TestStoreFormat::decodeList()
{
    QFETCH(QByteArray, yaml);
    QFETCH(bool, ok);
    QFETCH(QStringList, value);

    const YAML::Node node = YAML::Load(yaml.toStdString());
    // The "stale" seed shows both outcomes: a successful decode replaces the old contents
    // entirely, and a failed one leaves them untouched, as checked in the else branch.
    QList<QString> decoded{"stale"};
    QCOMPARE(YAML::convert<QList<QString>>::decode(node, decoded), ok);
    if (ok) {
        QCOMPARE(decoded, value); // emptied first: "stale" is gone
    } else {
        QCOMPARE(decoded, QList<QString>{"stale"});
        QVERIFY_THROWS_EXCEPTION(YAML::TypedBadConversion<QList<QString>>,
                                 node.as<QList<QString>>());
    }
}

// One item that is not a scalar makes the whole list conversion fail, and the exception seen is
// the item's QString conversion error rather than a list error.
void TestStoreFormat::listItemNotScalarThrows()
{
    for (const char *yaml : {"[a, [b]]", "[a, ~]", "[a, {b: c}]"}) {
        const YAML::Node node = YAML::Load(yaml);
        QVERIFY_THROWS_EXCEPTION(YAML::TypedBadConversion<QString>, node.as<QList<QString>>());
    }
    // A missing key is not a defined sequence.
    YAML::Node map = YAML::Load("a: 1");
    // map["robots"] on a key that is absent yields an undefined node, and converting that to a
    // list throws the list conversion error instead of returning an empty list.
    QVERIFY_THROWS_EXCEPTION(YAML::TypedBadConversion<QList<QString>>,
                             map["robots"].as<QList<QString>>());
}

// Every text here is used as a mapping key, as a list item and as a scalar value, so each must be
// quoted or escaped wherever the emitter writes it.
void TestStoreFormat::encodedStringsReadBackUnchanged_data()
{
    QTest::addColumn<QString>("text");
    // Words the parser would otherwise read as null, or as syntax.
    for (const char *text :
         {"null", "~",   "Null", "NULL", "true",        "",         " lead", "trail ",
          "a: b", "- x", "#c",   "'q'",  "\"d\"",       "*a",       "&b",    "!t",
          "%p",   "@at", "|",    "> f",  "multi\nline", "tab\there"})
        QTest::newRow(text[0] ? text : "empty") << QString::fromUtf8(text);
    // The empty string gets the row name "empty" in the loop above because text[0] is the
    // terminating zero byte; this row adds multi-byte UTF-8 to the round trip.
    QTest::newRow("non-ascii") << QString::fromUtf8(
        "p\xc3\xa4ss \xe5\xaf\x86\xe7\xa0\x81 \xe2\x9c\x93");
}

void TestStoreFormat::encodedStringsReadBackUnchanged()
{
    QFETCH(QString, text);

    YAML::Node doc;
    // Using the text as a key, in a list and as a plain value covers all three positions in one
    // emitted document; documentText() writes it and parseDocument() reads it back.
    doc[text] = QList<QString>{text, QStringLiteral("x")};
    doc["scalar"] = text;
    QByteArray emitted;
    QVERIFY(documentText(doc, &emitted));
    const YAML::Node back = parseDocument(emitted);
    QCOMPARE(back["scalar"].as<QString>(), text);
    QCOMPARE(back[text].as<QList<QString>>(), (QList<QString>{text, QStringLiteral("x")}));
}

void TestStoreFormat::encodeMapInKeyOrder()
{
    YAML::Node doc;
    // QMap iterates in key order, so b, a, c go in and a, b, c come out; "c" checks that an empty
    // value is written as "" rather than left blank, which would read back as null.
    doc["vaults"] = QMap<QString, QString>{{"b", "2"}, {"a", "1"}, {"c", ""}};
    doc["empty"] = QMap<QString, QString>{};
    QByteArray text;
    QVERIFY(documentText(doc, &text));
    // "1" and "2" are strings; unquoted, a resolving reader takes them for numbers.
    QCOMPARE(text, QByteArray("vaults:\n  a: \"1\"\n  b: \"2\"\n  c: \"\"\nempty:\n  {}"));
    // Reading the vaults back as a QMap must give the same strings, including "1" and "2" as text
    // and "" for c.
    const auto back = parseDocument(text)["vaults"].as<QMap<QString, QString>>();
    QCOMPARE(back, (QMap<QString, QString>{{"a", "1"}, {"b", "2"}, {"c", ""}}));
}

// Strings that a resolving YAML reader would take for another type if they
// were written plain.
void TestStoreFormat::stringsReadAsStringsElsewhere_data()
{
    QTest::addColumn<QString>("text");
    // Octal, hex, binary, exponent, sexagesimal, boolean, null, infinity, NaN, date, timestamp,
    // merge-key and value-key spellings, each of which must be emitted quoted.
    for (const char *text : {"0123",
                             "1e3",
                             "0x1F",
                             "true",
                             "yes",
                             "on",
                             "12:30",
                             "2024-01-01",
                             ".inf",
                             "Off",
                             "NO",
                             "y",
                             "N",
                             "~",
                             "null",
                             "-12",
                             "+1_000",
                             "0b101",
                             "0o17",
                             "09",
                             "1.5",
                             "-.5",
                             "6.8523015e+5",
                             ".NaN",
                             "190:20:30.15",
                             "2001-12-14t21:59:43.10-05:00",
                             "2024-05-01T10:11:12.345Z",
                             "2001-12-14 21:59:43.10 -5",
                             "<<",
                             "="})
        QTest::newRow(text) << QString::fromUtf8(text);
}

// Each string goes in as a workspace name and robot ids through
// storeRobots(), and as values the other writer had quoted, next to other
// entries' changes; Python's yaml module (a YAML 1.1 reader that resolves
// types) must read every one back as the same string.
void TestStoreFormat::stringsReadAsStringsElsewhere()
{
    QFETCH(QString, text);
    const QString python = QStringLiteral("/usr/bin/python3");
    // A missing interpreter fails the test with QFAIL rather than skipping it, so the check cannot
    // pass unnoticed.
    if (!QFileInfo::exists(python))
        QFAIL("/usr/bin/python3 with its yaml module (python3-yaml) is needed");

    // The double-quoted form written the way the other writer would have written it; no row
    // contains a quote or backslash, so wrapping the text is enough.
    const QByteArray quoted = "\"" + text.toUtf8() + "\"";
    // Three entries: "other" holds the text as an identity and a robot id, the entry named by the
    // text gets rewritten, and "third" is added to and then removed, so the Python check can
    // require the keys to be exactly ["other", v] in that order.
    writeFile(yamlPath(), "credentials:\n  other:\n    identity: " + quoted +
                              "\n    password: cA==\n    robots: [" + quoted + "]\n  " + quoted +
                              ": {identity: i, password: cA==, robots: []}\n"
                              "  third: {identity: t, password: cA==, robots: []}\n");
    QVERIFY(storeRobots(text, {text, QStringLiteral("r1")}).ok);
    QVERIFY(storeRobots(QStringLiteral("third"), {}).ok);
    QVERIFY(removeWorkspace(QStringLiteral("third")).ok);

    // A str never equals a number, a boolean, None or a date in Python.
    const char *const check = R"(
import sys, yaml
v = sys.argv[2]
with open(sys.argv[1], encoding="utf-8") as f:
    doc = yaml.safe_load(f)
c = doc["credentials"]
ok = (list(c.keys()) == ["other", v] and c["other"]["identity"] == v
      and c["other"]["robots"] == [v] and c[v]["robots"] == [v, "r1"])
print("ok" if ok else "read back as %r" % (doc,))
)";
    QProcess reader;
    // With python -c, sys.argv[1] is the file path and sys.argv[2] the text, matching the script
    // above.
    reader.start(python, {QStringLiteral("-c"), QString::fromUtf8(check), yamlPath(), text});
    QVERIFY(reader.waitForFinished(60000));
    const QByteArray output = reader.readAllStandardOutput().trimmed();
    QVERIFY2(reader.exitCode() == 0, reader.readAllStandardError().constData());
    // On a mismatch the message shows Python's reading of the document followed by the raw file,
    // so the misread scalar can be found.
    QVERIFY2(output == "ok", (output + "\n" + readFile(yamlPath())).constData());
}

// Columns: a string, and how storeRobots() writes it as a robot id. Only
// strings that need it are quoted; a plain scalar read from the file stays
// plain, whatever a resolver makes of it, since the other writer meant it so.
void TestStoreFormat::whenStringsAreQuoted_data()
{
    // The first list only looks like numbers, booleans, dates or nulls at the start and must stay
    // plain; the second list matches such a type exactly and must be written in double quotes.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("written");

    for (const char *text : {"robot-7", "a.example", "1.5x", "0x", "1e", "yes please", "on-call",
                             "2024-01", "12:3a", "0b2", "nully", "Yes!", "trueish", "0o8"})
        QTest::newRow(text) << QString::fromUtf8(text) << QByteArray(text);
    for (const char *text : {"0123", "1e3", "true", "ON", "12:30", ".inf", "2024-01-01", "="})
        QTest::newRow(text) << QString::fromUtf8(text) << "\"" + QByteArray(text) + "\"";
}

void TestStoreFormat::whenStringsAreQuoted()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, written);

    // Top-level keys with plain scalars that a resolver would read as a date, a boolean, a number
    // and a null; the expected file keeps them byte for byte, so only the new robot id's form
    // differs, and the flow-style entry stays in flow style.
    const QByteArray others("version: 2\nsince: 2024-01-01\nflags: [yes, 0123, ~]\n");
    writeFile(yamlPath(), others + "credentials:\n  w: {robots: []}");
    QVERIFY(storeRobots(QStringLiteral("w"), {text}).ok);
    QCOMPARE(readFile(yamlPath()), others + "credentials:\n  w: {robots: [" + written + "]}");
    // Whatever form was written, loading the file must give back the original text as the only
    // robot id.
    QCOMPARE(load()["credentials"]["w"]["robots"].as<QList<QString>>(), QList<QString>{text});
}

// Documents documentText() refuses, and the reason it gives.
void TestStoreFormat::documentsThatCannotBeVerified_data()
{
    QTest::addColumn<QByteArray>("yaml");
    QTest::addColumn<QString>("reason");

    // Ten levels of ten aliases: 10^10 values, from a few hundred bytes.
    QByteArray laughs("l0: &a0 [x, x, x, x, x, x, x, x, x, x]\n");
    for (int level = 1; level < 10; ++level) {
        const QByteArray prev = "*a" + QByteArray::number(level - 1);
        laughs += "l" + QByteArray::number(level) + ": &a" + QByteArray::number(level) + " [" +
                  QList<QByteArray>(10, prev).join(", ") + "]\n";
    }
    QTest::newRow("aliases that multiply") << laughs << "too large to verify";
    // The alias *c sits inside the very mapping anchored as &c, so following it never ends; this
    // must be reported as too deep rather than expanded.
    QTest::newRow("aliases that loop")
        << QByteArray("credentials: &c\n  z.example: {robots: []}\n  self: *c")
        << "nested too deeply to verify";
    // MaxFileSize 'x' characters plus the key push the emitted text past MaxFileSize, and the
    // expected error mentions 1 MiB.
    QTest::newRow("larger than the store reads")
        << QByteArray("credentials: {}\nlong: " + QByteArray(int(MaxFileSize), 'x'))
        << "larger than 1 MiB";
}

void TestStoreFormat::documentsThatCannotBeVerified()
{
    QFETCH(QByteArray, yaml);
    QFETCH(QString, reason);

    QByteArray text;
    QString error;
    // A refused document returns false, fills in the reason and leaves the output buffer empty, so
    // a caller cannot write a partial text.
    QVERIFY(!documentText(parseDocument(yaml), &text, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
    QVERIFY(text.isEmpty());
}

void TestStoreFormat::timestamp_data()
{
    using namespace std::chrono;
    QTest::addColumn<qint64>("microseconds");
    QTest::addColumn<QString>("expected");

    QTest::newRow("epoch") << qint64(0) << "1970-01-01T00:00:00.000Z";
    QTest::newRow("milliseconds") << qint64(1714558272345000) << "2024-05-01T10:11:12.345Z";
    // 999999 microseconds must give .999, not carry over into the next second: the sub-millisecond
    // part is dropped.
    QTest::newRow("cut, not rounded") << qint64(1714558272999999) << "2024-05-01T10:11:12.999Z";
    // Seven milliseconds must be written as .007, padded to three digits.
    QTest::newRow("padded") << qint64(1704067199007000) << "2023-12-31T23:59:59.007Z";
}

void TestStoreFormat::timestamp()
{
    QFETCH(qint64, microseconds);
    QFETCH(QString, expected);
    // The time point is built from a microsecond count, which system_clock's duration takes
    // without loss.
    const std::chrono::system_clock::time_point when{std::chrono::microseconds(microseconds)};
    QCOMPARE(CredentialStore::timestamp(when), expected);
}

// Each row: the files on disk, then what save(load()) leaves in
// credentials.yaml. "same" means the file must be byte-for-byte as before (or
// still missing): the document had no "credentials" key.
void TestStoreFormat::loadAndSave_data()
{
    // A null QByteArray means the file is not created at all, while QByteArray("") creates an
    // empty file; the rows depend on isNull() telling these apart.
    QTest::addColumn<QByteArray>("yaml"); // null: no file
    QTest::addColumn<QByteArray>("json"); // null: no file
    QTest::addColumn<QByteArray>("expected");

    const QByteArray none;
    const QByteArray same("same");
    // maskTimestamp() replaces the migration time with <TIME>, so this text can be compared
    // exactly; the vaults appear sorted although the legacy file lists b first.
    const QByteArray migrated("credentials:\n"
                              "  acme.lumenforge.io:\n"
                              "    identity: ann@acme.example\n"
                              "    password: c2VjcmV0\n"
                              "    connected_at: \"<TIME>\"\n"
                              "    robots:\n"
                              "      - robot-7\n"
                              "    vaults:\n"
                              "      a: vault-a\n"
                              "      b: vault-b");

    QTest::newRow("no files") << none << none << same;
    QTest::newRow("only legacy") << none << QByteArray(kLegacy) << migrated;
    QTest::newRow("empty yaml, no legacy") << QByteArray("") << none << same;
    QTest::newRow("empty yaml") << QByteArray("") << QByteArray(kLegacy) << migrated;
    QTest::newRow("comments only")
        << QByteArray("# nothing here\n\n# yet\n") << QByteArray(kLegacy) << migrated;
    QTest::newRow("null root") << QByteArray("~") << QByteArray(kLegacy) << migrated;
    // The legacy file is ignored as soon as a "credentials" key exists, and the YAML file, comment
    // included, must not be rewritten.
    QTest::newRow("credentials missing")
        << QByteArray("other: 1\n# kept as it is\n") << QByteArray(kLegacy) << same;
    // An empty value under credentials is kept as null and comes back as ~, with the sibling key
    // kept after it.
    QTest::newRow("credentials null")
        << QByteArray("credentials:\nother: 1") << none << QByteArray("credentials: ~\nother: 1");
    // The single-quoted 'none' is written back plain, because none needs no quoting.
    QTest::newRow("credentials scalar")
        << QByteArray("credentials: 'none'") << none << QByteArray("credentials: none");
    QTest::newRow("credentials sequence") << QByteArray("credentials:\n  - a\n  - b") << none
                                          << QByteArray("credentials:\n  - a\n  - b");
    // Entries of every malformed shape are kept as they are, including flow style, duplicate ids
    // and entry order; only the final newline is not reproduced.
    QTest::newRow("entries of every shape")
        << QByteArray("credentials:\n"
                      "  no-password: {identity: i, robots: []}\n"
                      "  no-identity: {password: cA==, robots: []}\n"
                      "  scalar: just text\n"
                      "  identity-map: {identity: {a: b}, password: cA==, robots: []}\n"
                      "  robots-missing: {identity: i, password: cA==}\n"
                      "  robots-scalar: {identity: i, password: cA==, robots: r1}\n"
                      "  twice: {identity: i, password: cA==, robots: [r1, r1]}\n")
        << none
        << QByteArray("credentials:\n"
                      "  no-password: {identity: i, robots: []}\n"
                      "  no-identity: {password: cA==, robots: []}\n"
                      "  scalar: just text\n"
                      "  identity-map: {identity: {a: b}, password: cA==, robots: []}\n"
                      "  robots-missing: {identity: i, password: cA==}\n"
                      "  robots-scalar: {identity: i, password: cA==, robots: r1}\n"
                      "  twice: {identity: i, password: cA==, robots: [r1, r1]}");
    // The full document is written back unchanged even though a legacy file exists: unknown keys,
    // vault order z before a, and the repeated robot id all stay.
    QTest::newRow("unknown keys keep their places")
        << QByteArray(kFullDocument) << QByteArray(kLegacy) << QByteArray(kFullDocument);
}

void TestStoreFormat::loadAndSave()
{
    QFETCH(QByteArray, yaml);
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, expected);

    if (!yaml.isNull())
        writeFile(yamlPath(), yaml);
    if (!json.isNull())
        writeFile(jsonPath(), json);

    const YAML::Node doc = load();
    // load() on its own must leave the YAML file exactly as the row set it up.
    QCOMPARE(readFile(yamlPath()), yaml); // loading writes nothing
    const StoreResult result = save(doc);
    QVERIFY2(result.ok, qPrintable(result.error));
    // A successful save must also carry no error text.
    QVERIFY(result.error.isEmpty());

    if (expected == "same") {
        QCOMPARE(readFile(yamlPath()), yaml);
        // For "same" rows the config folder exists only if the test itself wrote a file there;
        // saving a document without credentials creates no folder.
        QCOMPARE(QFileInfo::exists(configDir()), !yaml.isNull() || !json.isNull());
    } else {
        // The first comparison checks the written file; the second checks that loading what was
        // written and emitting it again gives the same text.
        QCOMPARE(maskTimestamp(readFile(yamlPath())), expected);
        // What was written loads back to the same text.
        QByteArray again;
        QVERIFY(documentText(load(), &again));
        QCOMPARE(maskTimestamp(again), expected);
    }
    // In every row the legacy JSON file is left exactly as written, or still missing.
    QCOMPARE(readFile(jsonPath()), json);
}

void TestStoreFormat::migration_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QByteArray>("expected");

    QTest::newRow("full, vaults b then a") << QByteArray(kLegacy)
                                           << QByteArray("credentials:\n"
                                                         "  acme.lumenforge.io:\n"
                                                         "    identity: ann@acme.example\n"
                                                         "    password: c2VjcmV0\n"
                                                         "    connected_at: \"<TIME>\"\n"
                                                         "    robots:\n"
                                                         "      - robot-7\n"
                                                         "    vaults:\n"
                                                         "      a: vault-a\n"
                                                         "      b: vault-b");
    // A missing robot becomes a list holding one empty string, and missing vaults become an empty
    // map written as {}.
    QTest::newRow("no robot, no vaults")
        << QByteArray(R"({"workspace": "w.example", "identity": "i", "password": "cA=="})")
        << QByteArray("credentials:\n"
                      "  w.example:\n"
                      "    identity: i\n"
                      "    password: cA==\n"
                      "    connected_at: \"<TIME>\"\n"
                      "    robots:\n"
                      "      - \"\"\n"
                      "    vaults:\n"
                      "      {}");
    // Expected result whenever the JSON is not an object: every field empty, the workspace key
    // itself "".
    const QByteArray allEmpty("credentials:\n"
                              "  \"\":\n"
                              "    identity: \"\"\n"
                              "    password: \"\"\n"
                              "    connected_at: \"<TIME>\"\n"
                              "    robots:\n"
                              "      - \"\"\n"
                              "    vaults:\n"
                              "      {}");
    QTest::newRow("invalid json") << QByteArray("{\"workspace\": \"w\", oops") << allEmpty;
    QTest::newRow("array") << QByteArray(R"(["w", "i"])") << allEmpty;
    QTest::newRow("empty file") << QByteArray("") << allEmpty;
    // Values that are not strings become "" while the vault keys are kept; the key n is quoted
    // like the one-letter words in the earlier string rows.
    QTest::newRow("values not strings")
        << QByteArray(R"({"workspace": 7, "identity": null, "password": true, "robot": ["r"],
                          "vaults": {"n": 1, "s": "x", "o": {}}})")
        << QByteArray("credentials:\n"
                      "  \"\":\n"
                      "    identity: \"\"\n"
                      "    password: \"\"\n"
                      "    connected_at: \"<TIME>\"\n"
                      "    robots:\n"
                      "      - \"\"\n"
                      "    vaults:\n"
                      "      \"n\": \"\"\n"
                      "      o: \"\"\n"
                      "      s: x");
    // A vaults value that is not an object gives an empty map, while the other fields migrate
    // normally.
    QTest::newRow("vaults not an object")
        << QByteArray(R"({"workspace": "w", "identity": "i", "password": "p", "robot": "r",
                          "vaults": ["a"]})")
        << QByteArray("credentials:\n"
                      "  w:\n"
                      "    identity: i\n"
                      "    password: p\n"
                      "    connected_at: \"<TIME>\"\n"
                      "    robots:\n"
                      "      - r\n"
                      "    vaults:\n"
                      "      {}");
    // Legacy values that look like YAML syntax or null are quoted on the way out, keys included.
    QTest::newRow("values that need quotes")
        << QByteArray(R"({"workspace": "null", "identity": "a: b", "password": "~",
                          "robot": "- r", "vaults": {"true": "#x"}})")
        << QByteArray("credentials:\n"
                      "  \"null\":\n"
                      "    identity: \"a: b\"\n"
                      "    password: \"~\"\n"
                      "    connected_at: \"<TIME>\"\n"
                      "    robots:\n"
                      "      - \"- r\"\n"
                      "    vaults:\n"
                      "      \"true\": \"#x\"");
    // An invalid byte in the workspace does not stop the migration: the expected key shows the
    // substituted bytes, while the valid identity passes through unchanged.
    QTest::newRow("invalid utf-8")
        << QByteArray("{\"workspace\": \"w\xff\", \"identity\": \"\xc3\xa4\"}")
        << QByteArray("credentials:\n"
                      "  w\xef\xbf\xbd:\n"
                      "    identity: \xc3\xa4\n"
                      "    password: \"\"\n"
                      "    connected_at: \"<TIME>\"\n"
                      "    robots:\n"
                      "      - \"\"\n"
                      "    vaults:\n"
                      "      {}");
}

void TestStoreFormat::migration()
{
    QFETCH(QByteArray, json);
    QFETCH(QByteArray, expected);

    writeFile(jsonPath(), json);
    // migrateLegacy() builds the document in memory only; nothing is written until save() below.
    const YAML::Node migratedDoc = migrateLegacy();
    QVERIFY(!QFileInfo::exists(yamlPath()));

    QVERIFY(save(migratedDoc).ok);
    const QByteArray written = readFile(yamlPath());
    QCOMPARE(maskTimestamp(written), expected);
    // Saving the migrated document must not touch the legacy file.
    QCOMPARE(readFile(jsonPath()), json);

    // The time stamp is the time of the migration, in UTC.
    const QRegularExpression stampLine(QStringLiteral("connected_at: \"(\\S+)\""));
    const QString stamp = stampLine.match(QString::fromUtf8(written)).captured(1);
    const QDateTime when = QDateTime::fromString(stamp, Qt::ISODateWithMs);
    QVERIFY2(when.isValid(), qPrintable(stamp));
    QCOMPARE(when.timeSpec(), Qt::UTC);
    QVERIFY(qAbs(when.msecsTo(QDateTime::currentDateTimeUtc())) < 60 * 60 * 1000);
}

void TestStoreFormat::migrationLeavesLegacyFileAlone()
{
    const QByteArray legacy(kLegacy);
    writeFile(jsonPath(), legacy);
    // Mode 0640 and the modification time are recorded so that any rewrite or chmod of the legacy
    // file would show up below.
    QFile::setPermissions(jsonPath(), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
    const QDateTime modified = QFileInfo(jsonPath()).lastModified();

    // Storing, removing the only workspace and saving again must all leave the JSON file alone;
    // once credentials exists in the YAML file the legacy data is not migrated again.
    QVERIFY(storeRobots(QStringLiteral("acme.lumenforge.io"), {QStringLiteral("r9")}).ok);
    QVERIFY(removeWorkspace(QStringLiteral("acme.lumenforge.io")).ok);
    QVERIFY(save(load()).ok);

    QCOMPARE(readFile(jsonPath()), legacy);
    QCOMPARE(modeOf(jsonPath()), 0640);
    QCOMPARE(QFileInfo(jsonPath()).lastModified(), modified);
    // The last save re-read the empty mapping in flow style.
    QCOMPARE(readFile(yamlPath()), QByteArray("credentials: {}"));
}

void TestStoreFormat::loadWritesNothing()
{
    writeFile(jsonPath(), kLegacy);
    // Two loads both see the migrated legacy data in memory, yet neither writes the YAML file, so
    // migration on load is repeated rather than stored.
    const YAML::Node first = load();
    const YAML::Node second = load();
    QVERIFY(!QFileInfo::exists(yamlPath()));
    // Only the legacy file is in the folder: load() writes no YAML file and no temporary file.
    QCOMPARE(configFiles(), QStringList{"credentials.json"});
    QCOMPARE(first["credentials"]["acme.lumenforge.io"]["identity"].as<QString>(),
             QStringLiteral("ann@acme.example"));
    QCOMPARE(second["credentials"]["acme.lumenforge.io"]["robots"].as<QList<QString>>(),
             QList<QString>{"robot-7"});
}

void TestStoreFormat::modesOfNewFiles_data()
{
    QTest::addColumn<int>("umask");
    QTest::newRow("umask 022") << 022;
    QTest::newRow("umask 000") << 0;
    QTest::newRow("umask 077") << 077;
}

void TestStoreFormat::modesOfNewFiles()
{
    QFETCH(int, umask);

    // Neither ~/.config nor ~/.config/lumenforge exists yet.
    QDir(QDir::homePath() + "/.config").removeRecursively();
    // ::umask returns the previous mask; it is restored before QVERIFY, since a failing QVERIFY
    // returns at once and would leave the process umask changed for later tests.
    const mode_t saved = ::umask(mode_t(umask));
    const bool stored =
        save(parseDocument("credentials:\n  w.example:\n    robots:\n      - r1")).ok;
    ::umask(saved);
    QVERIFY(stored);

    // The expected modes are the same for every umask row: folders 0700 and the file 0600.
    QCOMPARE(modeOf(QDir::homePath() + "/.config"), 0700);
    QCOMPARE(modeOf(configDir()), 0700);
    QCOMPARE(modeOf(yamlPath()), 0600);
    QCOMPARE(readFile(yamlPath()),
             QByteArray("credentials:\n  w.example:\n    robots:\n      - r1"));
    // Only the final file remains in the folder, no temporary left beside it.
    QCOMPARE(configFiles(), QStringList{"credentials.yaml"});
}

void TestStoreFormat::modeOfReplacedFile()
{
    // A file the other writer left readable by everyone, in a folder it made.
    writeFile(yamlPath(), kFullDocument);
    // The folder is set to 0705 and the file to 0644, as another writer might leave them.
    QVERIFY(QFile::setPermissions(configDir(), QFile::ReadOwner | QFile::WriteOwner |
                                                   QFile::ExeOwner | QFile::ReadOther |
                                                   QFile::ExeOther));
    QVERIFY(QFile::setPermissions(yamlPath(), QFile::ReadOwner | QFile::WriteOwner |
                                                  QFile::ReadGroup | QFile::ReadOther));
    QCOMPARE(modeOf(yamlPath()), 0644);

    // Rewriting the file through storeRobots() must make the file private, while the existing
    // folder keeps its mode.
    QVERIFY(storeRobots(QStringLiteral("b.example"), {}).ok);

    QCOMPARE(modeOf(yamlPath()), 0600);
    QCOMPARE(modeOf(configDir()), 0705); // an existing folder keeps its mode
    QCOMPARE(load()["credentials"]["b.example"]["robots"].as<QList<QString>>(), QList<QString>{});
    QCOMPARE(configFiles(), QStringList{"credentials.yaml"});
}

// Ways in which writing the file fails even for root; each must leave the old
// content (or the lack of a file) exactly as it was and report the failure.
void TestStoreFormat::failedSaveKeepsOldFile_data()
{
    // Row names and the "how" values differ; the test branches only on the "how" string.
    QTest::addColumn<QString>("how");
    QTest::newRow("disk full") << "file size limit";
    QTest::newRow("folder is a file") << "folder is a file";
    QTest::newRow("file is a folder") << "file is a folder";
}

void TestStoreFormat::failedSaveKeepsOldFile()
{
    QFETCH(QString, how);

    const QByteArray old(kFullDocument);
    // "folder is a file": configDir() is a regular file holding the old content, so the store's
    // folder cannot be used.
    if (how == "folder is a file") {
        QDir().mkpath(QDir::homePath() + "/.config");
        writeFile(configDir(), old);
    } else if (how == "file is a folder") {
        QVERIFY(QDir().mkpath(yamlPath()));
        writeFile(yamlPath() + "/keep", old);
    } else {
        writeFile(yamlPath(), old);
    }

    YAML::Node doc = parseDocument(old);
    // Two hundred long ids make the emitted text far larger than the 64-byte limit set below, so
    // the write fails part way through.
    doc["credentials"]["new.example"]["robots"] =
        QList<QString>(200, QStringLiteral("a-robot-id-long-enough-to-need-several-blocks"));

    StoreResult result;
    if (how == "file size limit") {
        // The temporary file may not grow past 64 bytes: the write fails half
        // way, as on a full disk.
        struct rlimit saved
        {
        };
        // The old limit is saved so it can be restored; ignoring SIGXFSZ makes a write past the
        // limit fail with an error instead of ending the process, which is the default action of
        // that signal.
        QCOMPARE(getrlimit(RLIMIT_FSIZE, &saved), 0);
        auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved;
        small.rlim_cur = 64;
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &small), 0);
        result = save(doc);
        // The limit and the signal handler are restored right after save() and before any further
        // check, so nothing later runs with the 64-byte limit.
        QCOMPARE(setrlimit(RLIMIT_FSIZE, &saved), 0);
        std::signal(SIGXFSZ, previousHandler);
    } else {
        result = save(doc);
    }

    QVERIFY(!result.ok);
    // The error must name the YAML path whichever way the write failed.
    QVERIFY2(result.error.contains(yamlPath()), qPrintable(result.error));
    if (how == "folder is a file") {
        QCOMPARE(readFile(configDir()), old);
    } else if (how == "file is a folder") {
        QVERIFY(QFileInfo(yamlPath()).isDir());
        QCOMPARE(readFile(yamlPath() + "/keep"), old);
        // The only entry in the config folder is the directory named credentials.yaml, so no
        // temporary file is left behind after the failure.
        QCOMPARE(configFiles(), QStringList{"credentials.yaml"});
    } else {
        QCOMPARE(readFile(yamlPath()), old);
        QCOMPARE(configFiles(), QStringList{"credentials.yaml"});
        // The same save succeeds once the limit is gone.
        QVERIFY(save(doc).ok);
        QVERIFY(readFile(yamlPath()).contains("new.example"));
    }
}

// QTEST_GUILESS_MAIN supplies main() with a QCoreApplication; the moc include is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestStoreFormat)
#include "tst_store_format.moc"
