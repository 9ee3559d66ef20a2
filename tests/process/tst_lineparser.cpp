#include "lineparser.h"

#include <QTest>

namespace {

QStringList describe(const QList<RobotInfo> &robots)
{
    QStringList list;
    for (const RobotInfo &r : robots)
        list.append(r.id + QLatin1Char('|') + r.name);
    return list;
}

// A valid log line padded with blanks to exactly size bytes.
QByteArray paddedLine(qsizetype size)
{
    QByteArray line = R"({"msg":"padded"})";
    line.append(QByteArray(size - line.size(), ' '));
    return line;
}

} // namespace

class TestLineParser : public QObject
{
    Q_OBJECT

private slots:
    void parsesLines_data();
    void parsesLines();
    void splitsLines_data();
    void splitsLines();
};

void TestLineParser::parsesLines_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("msg");
    QTest::addColumn<QString>("workspace");
    QTest::addColumn<QStringList>("robots");
    QTest::addColumn<QString>("skipReason");

    const QString none;
    const QStringList noRobots;
    using L = ProtocolLine;

    // The status table.
    QTest::newRow("no status") << QByteArray(R"({"time":"T1","level":"info","msg":"hello"})")
                               << int(L::Log) << "T1"
                               << "info"
                               << "hello" << none << noRobots << none;
    QTest::newRow("empty status") << QByteArray(
                                         R"({"time":"T","level":"info","msg":"m","status":""})")
                                  << int(L::Log) << "T"
                                  << "info"
                                  << "m" << none << noRobots << none;
    QTest::newRow("unknown status")
        << QByteArray(R"({"msg":"m","status":"running"})") << int(L::Log) << none << none << "m"
        << none << noRobots << none;
    QTest::newRow("started") << QByteArray(R"({"msg":"up","status":"started","level":"info"})")
                             << int(L::Log) << none << "info"
                             << "up" << none << noRobots << none;
    QTest::newRow("stopped") << QByteArray(R"({"msg":"down","status":"stopped"})") << int(L::Log)
                             << none << none << "down" << none << noRobots << none;
    QTest::newRow("connected")
        << QByteArray(R"({"time":"T2","level":"info","msg":"Robot up","status":"connected"})")
        << int(L::Connected) << "T2"
        << "info"
        << "Robot up" << none << noRobots << none;
    QTest::newRow("connecting, info")
        << QByteArray(R"({"level":"info","msg":"m","status":"connecting"})") << int(L::Log) << none
        << "info"
        << "m" << none << noRobots << none;
    QTest::newRow("connecting, error")
        << QByteArray(R"({"time":"T3","level":"error","msg":"denied","status":"connecting"})")
        << int(L::AuthFailed) << "T3"
        << "error"
        << "denied" << none << noRobots << none;
    QTest::newRow("connecting, Error")
        << QByteArray(R"({"level":"Error","status":"connecting"})") << int(L::Log) << none
        << "Error" << none << none << noRobots << none;
    QTest::newRow("Connected") << QByteArray(R"({"status":"Connected"})") << int(L::Log) << none
                               << none << none << none << noRobots << none;
    QTest::newRow("waiting_input")
        << QByteArray(R"({"time":"T","level":"info","msg":"Password","status":"waiting_input"})")
        << int(L::InputRequest) << none << "info"
        << "Password" << none << noRobots << none;
    QTest::newRow("logged_in")
        << QByteArray(R"({"msg":"in","status":"logged_in","workspace":"Acme Corp"})")
        << int(L::LoggedIn) << none << none << "in"
        << "Acme Corp" << noRobots << none;
    QTest::newRow("logged_in, no workspace")
        << QByteArray(R"({"status":"logged_in"})") << int(L::LoggedIn) << none << none << none
        << none << noRobots << none;
    QTest::newRow("waiting_selection")
        << QByteArray(
               R"({"status":"waiting_selection","items":[{"id":"a","name":"Alpha"},{"id":"b","name":"Bravo"}]})")
        << int(L::RobotList) << none << none << none << none << QStringList{"a|Alpha", "b|Bravo"}
        << none;

    // What the protocol leaves loose.
    QTest::newRow("item is a number")
        << QByteArray(R"({"status":"waiting_selection","items":[42,{"id":"b","name":"Bravo"}]})")
        << int(L::RobotList) << none << none << none << none << QStringList{"|", "b|Bravo"} << none;
    QTest::newRow("item lacks name, id not a string")
        << QByteArray(R"({"status":"waiting_selection","items":[{"id":"a"},{"id":7,"name":"N"}]})")
        << int(L::RobotList) << none << none << none << none << QStringList{"a|", "|N"} << none;
    QTest::newRow("duplicate ids kept in order")
        << QByteArray(
               R"({"status":"waiting_selection","items":[{"id":"a","name":"1"},{"id":"a","name":"2"}]})")
        << int(L::RobotList) << none << none << none << none << QStringList{"a|1", "a|2"} << none;
    QTest::newRow("items missing")
        << QByteArray(R"({"status":"waiting_selection"})") << int(L::RobotList) << none << none
        << none << none << noRobots << none;
    QTest::newRow("items not an array")
        << QByteArray(R"({"status":"waiting_selection","items":{"id":"a"}})") << int(L::RobotList)
        << none << none << none << none << noRobots << none;
    QTest::newRow("time is a number")
        << QByteArray(R"({"time":1700000000,"level":"info","msg":"m"})") << int(L::Log) << none
        << "info"
        << "m" << none << noRobots << none;
    QTest::newRow("level is an object")
        << QByteArray(R"({"level":{"a":1},"msg":"m","extra":true})") << int(L::Log) << none << none
        << "m" << none << noRobots << none;
    QTest::newRow("status is a number") << QByteArray(R"({"status":3,"msg":"m"})") << int(L::Log)
                                        << none << none << "m" << none << noRobots << none;
    QTest::newRow("non-ASCII text")
        << QByteArray("{\"msg\":\"gr\xc3\xbc\xc3\x9f \xe2\x82\xac\"}") << int(L::Log) << none
        << none << QString::fromUtf8("grüß €") << none << noRobots << none;
    QTest::newRow("invalid UTF-8 decoded with replacement")
        << QByteArray("{\"msg\":\"a\xff"
                      "b\"}")
        << int(L::Log) << none << none
        << QString(QStringLiteral("a") + QChar(QChar::ReplacementCharacter) + QStringLiteral("b"))
        << none << noRobots << none;
    QTest::newRow("escaped quote") << QByteArray(R"({"msg":"say \"hi\""})") << int(L::Log) << none
                                   << none << "say \"hi\"" << none << noRobots << none;
    QTest::newRow("unicode escape")
        << QByteArray(R"({"msg":"caf\u00e9"})") << int(L::Log) << none << none
        << QString::fromUtf8("café") << none << noRobots << none;
    QTest::newRow("repeated key: the last counts")
        << QByteArray(R"({"msg":"first","msg":"second"})") << int(L::Log) << none << none
        << "second" << none << noRobots << none;
    QTest::newRow("repeated item key")
        << QByteArray(R"({"status":"waiting_selection","items":[{"id":"a","id":"b"}]})")
        << int(L::RobotList) << none << none << none << none << QStringList{"b|"} << none;
    QTest::newRow("control character in text")
        << QByteArray("{\"msg\":\"a\tb\"}") << int(L::Log) << none << none << "a\tb" << none
        << noRobots << none;
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf{\"msg\":\"m\"}") << int(L::Log)
                                     << none << none << "m" << none << noRobots << none;
    QTest::newRow("nested unknown member")
        << QByteArray(R"({"msg":"m","extra":{"a":[1,null,true]}})") << int(L::Log) << none << none
        << "m" << none << noRobots << none;
    QTest::newRow("items outside a robot list")
        << QByteArray(R"({"msg":"m","items":[{"id":"a"}]})") << int(L::Log) << none << none << "m"
        << none << noRobots << none;
    QTest::newRow("carriage return") << QByteArray("{\"msg\":\"m\"}\r") << int(L::Log) << none
                                     << none << "m" << none << noRobots << none;

    // Skipped lines.
    QTest::newRow("not JSON") << QByteArray("plain text") << int(L::Skipped) << none << none << none
                              << none << noRobots << none;
    QTest::newRow("cut off") << QByteArray(R"({"msg":"half)") << int(L::Skipped) << none << none
                             << none << none << noRobots << none;
    QTest::newRow("garbage after object") << QByteArray(R"({"msg":"m"} x)") << int(L::Skipped)
                                          << none << none << none << none << noRobots << none;
    QTest::newRow("empty line") << QByteArray() << int(L::Skipped) << none << none << none << none
                                << noRobots << none;
    QTest::newRow("bare number") << QByteArray("42") << int(L::Skipped) << none << none << none
                                 << none << noRobots << none;
    QTest::newRow("array") << QByteArray(R"([{"msg":"m"}])") << int(L::Skipped) << none << none
                           << none << none << noRobots << "Document is not an object";
    QTest::newRow("empty object") << QByteArray(" { } ") << int(L::Skipped) << none << none << none
                                  << none << noRobots << none;

    // The line cap.
    QTest::newRow("line at the cap") << paddedLine(MaxProtocolLineLength) << int(L::Log) << none
                                     << none << "padded" << none << noRobots << none;
    QTest::newRow("line over the cap")
        << paddedLine(MaxProtocolLineLength + 1) << int(L::Skipped) << none << none << none << none
        << noRobots
        << QStringLiteral("Line longer than %1 bytes dropped (%2 bytes)")
               .arg(MaxProtocolLineLength)
               .arg(MaxProtocolLineLength + 1);
}

void TestLineParser::parsesLines()
{
    QFETCH(QByteArray, line);
    QFETCH(int, kind);

    const ProtocolLine parsed = parseProtocolLine(line);
    QVERIFY(parsed == parseProtocolLineReference(line));
    QCOMPARE(int(parsed.kind), kind);
    QTEST(parsed.time, "time");
    QTEST(parsed.level, "level");
    QTEST(parsed.msg, "msg");
    QTEST(parsed.workspace, "workspace");
    QTEST(describe(parsed.robots), "robots");
    QTEST(parsed.skipReason, "skipReason");
}

void TestLineParser::splitsLines_data()
{
    QTest::addColumn<QList<QByteArray>>("chunks");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QByteArray>("unfinished"); // what a final line feed would complete
    QTest::addColumn<int>("dropped");

    using Q = QList<QByteArray>;
    QTest::newRow("whole lines") << Q{"a\nb\n"} << 8 << Q{"a", "b"} << QByteArray() << 0;
    QTest::newRow("line split across chunks")
        << Q{"ab", "c\nd"} << 8 << Q{"abc"} << QByteArray("d") << 0;
    QTest::newRow("empty lines kept") << Q{"\n\nx\n"} << 8 << Q{"", "", "x"} << QByteArray() << 0;
    QTest::newRow("line exactly at the limit")
        << Q{"12345678\n"} << 8 << Q{"12345678"} << QByteArray() << 0;
    QTest::newRow("complete long line dropped")
        << Q{"a\n123456789\nb\n"} << 8 << Q{"a", "b"} << QByteArray() << 1;
    QTest::newRow("long line dropped across chunks")
        << Q{"a\n12345", "6789", "0123", "45\nb\n"} << 8 << Q{"a", "b"} << QByteArray() << 1;
    QTest::newRow("unfinished long line dropped")
        << Q{"a\n123456789"} << 8 << Q{"a"} << QByteArray() << 1;
    QTest::newRow("two long lines")
        << Q{"123456789\n", "123456789", "\nok\n"} << 8 << Q{"ok"} << QByteArray() << 2;
}

void TestLineParser::splitsLines()
{
    QFETCH(QList<QByteArray>, chunks);
    QFETCH(int, maxLength);
    QFETCH(QByteArray, unfinished);

    LineBuffer buffer(maxLength);
    QList<QByteArray> lines;
    QByteArray line;
    for (const QByteArray &chunk : chunks) {
        buffer.append(chunk);
        while (buffer.takeLine(&line))
            lines.append(line);
    }
    QTEST(lines, "lines");
    QTEST(buffer.takeDroppedCount(), "dropped");

    buffer.append("\n");
    if (buffer.takeLine(&line))
        QCOMPARE(line, unfinished);
    else
        QVERIFY(unfinished.isEmpty());
}

QTEST_GUILESS_MAIN(TestLineParser)
#include "tst_lineparser.moc"
