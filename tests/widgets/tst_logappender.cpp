#include "logappender.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSet>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTimer>

#include <functional>

namespace {

// The text of a batch: its lines separated by paragraph separators.
QString joined(const QStringList &lines)
{
    return lines.join(QChar::ParagraphSeparator);
}

QStringList numbered(int from, int to)
{
    QStringList lines;
    for (int i = from; i <= to; ++i)
        lines.append(QStringLiteral("line %1").arg(i));
    return lines;
}

QStringList blocks(const QTextDocument *doc)
{
    QStringList texts;
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
        texts.append(b.text());
    return texts;
}

// What a log view holds when every line is appended on its own, followed by
// removing the first block while there are more than the cap.
void appendLineByLine(QPlainTextEdit *view, const QString &line, int cap)
{
    view->appendPlainText(line);
    QTextDocument *doc = view->document();
    while (cap > 0 && doc->blockCount() > cap) {
        QTextCursor first(doc);
        first.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        first.removeSelectedText();
    }
}

// The blocks a line becomes in a document of its own.
QStringList lineBlocks(const QString &line)
{
    QTextDocument doc;
    QTextCursor(&doc).insertText(line);
    return blocks(&doc);
}

// Follows the lines sent to a view and tells whether a state of the view is a
// run of the newest lines up to one of them: the last blocks, at most the cap,
// of what appending the lines one by one without a cap leaves, up to a line no
// older than the one checked before. That leaves no room for a line lost,
// doubled or out of order.
class NewestRun
{
public:
    explicit NewestRun(int maxBlocks) : cap(maxBlocks) {}

    void send(const QString &line)
    {
        // Appending an empty line to a document without text leaves it so.
        if (!all.isEmpty() || !line.isEmpty())
            all += lineBlocks(line);
        ends.append(all.size());
    }

    // Empty if `shown` is such a run, else what is wrong with it.
    QString check(const QStringList &shown)
    {
        if (cap > 0 && shown.size() > cap)
            return QStringLiteral("%1 blocks, over the cap").arg(shown.size());
        for (qsizetype k = upTo; k < ends.size(); ++k) {
            if (endsAt(shown, ends.at(k))) {
                upTo = k;
                return {};
            }
        }
        return QStringLiteral("not the newest lines up to one sent after line %1: %2 ... %3")
            .arg(upTo)
            .arg(shown.constFirst(), shown.constLast());
    }

private:
    // Whether `shown` is the last blocks of the first `end`.
    bool endsAt(const QStringList &shown, qsizetype end) const
    {
        if (end == 0)
            return shown == QStringList{QString()};
        if (shown.size() > end)
            return false;
        for (qsizetype i = 1; i <= shown.size(); ++i) {
            if (shown.at(shown.size() - i) != all.at(end - i))
                return false;
        }
        return true;
    }

    const int cap;
    QStringList all;             // the blocks of all lines sent
    QList<qsizetype> ends = {0}; // the blocks of the first k lines, by k
    qsizetype upTo = 0;          // the line the last run checked ends at
};

// Lines in turns of the sizes given, line number i (from 0) being line(i).
QList<QStringList> turnsOf(const QList<int> &sizes, const std::function<QString(int)> &line)
{
    QList<QStringList> turns;
    int i = 0;
    for (const int size : sizes) {
        QStringList turn;
        for (int n = 0; n < size; ++n)
            turn.append(line(i++));
        turns.append(turn);
    }
    return turns;
}

QList<int> repeated(int size, int times)
{
    return QList<int>(times, size);
}

// A pair of views: the reference fed line by line and the one fed through a
// LogAppender.
struct ViewPair
{
    QPlainTextEdit reference;
    QPlainTextEdit subject;
    LogAppender *appender;
    int cap;

    explicit ViewPair(int maxBlocks)
        : appender(new LogAppender(&subject, maxBlocks)), cap(maxBlocks)
    {
    }
};

} // namespace

class TestLogAppender : public QObject
{
    Q_OBJECT

private slots:
    void blockCount_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<int>("count");
        QTest::newRow("plain") << "12:00 INFO started" << 1;
        QTest::newRow("empty") << "" << 1;
        QTest::newRow("line feeds") << "a\nb\n" << 3;
        QTest::newRow("crlf is one break") << "a\r\nb" << 2;
        QTest::newRow("lone cr") << "a\rb\r" << 3;
        QTest::newRow("lf then cr is two") << "a\n\rb" << 3;
        QTest::newRow("paragraph separator") << QStringLiteral("a\u2029b") << 2;
        QTest::newRow("frame markers") << QStringLiteral("a\ufdd0b\ufdd1c") << 3;
        QTest::newRow("line separator is no break") << QStringLiteral("a\u2028b") << 1;
        QTest::newRow("vertical tab and form feed are no breaks") << "a\vb\fc" << 1;
    }

    void blockCount()
    {
        QFETCH(QString, line);
        QFETCH(int, count);
        QCOMPARE(logLineBlockCount(line), count);
        // The count agrees with what a document makes of the line.
        QTextDocument doc;
        QTextCursor(&doc).insertText(line);
        QCOMPARE(doc.blockCount(), count);
    }

    // Which lines survive a batch, decided without a view.
    void plan_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<int>("blockCount");
        QTest::addColumn<bool>("documentEmpty");
        QTest::addColumn<int>("cap");
        QTest::addColumn<int>("removeBlocks");
        QTest::addColumn<bool>("newBlock");
        QTest::addColumn<QString>("text");

        const QStringList none;
        QTest::newRow("empty document, below the cap")
            << QStringList{"a", "b"} << 1 << true << 3 << 0 << false << joined({"a", "b"});
        QTest::newRow("kept below the cap")
            << QStringList{"c"} << 2 << false << 3 << 0 << true << "c";
        QTest::newRow("exactly at the cap")
            << QStringList{"b", "c"} << 1 << false << 3 << 0 << true << joined({"b", "c"});
        QTest::newRow("one over the cap")
            << QStringList{"c", "d"} << 2 << false << 3 << 1 << true << joined({"c", "d"});
        QTest::newRow("batch fills the cap") << QStringList{"c", "d", "e"} << 2 << false << 3 << 2
                                             << false << joined({"c", "d", "e"});
        QTest::newRow("many times over the cap")
            << numbered(1, 10) << 3 << false << 3 << 3 << false << joined(numbered(8, 10));
        QTest::newRow("leading blocks of a line cut")
            << QStringList{"a", "x\ny\nz\nw"} << 1 << false << 3 << 1 << false << "y\nz\nw";
        QTest::newRow("crlf counted once")
            << QStringList{"p\r\nq"} << 2 << false << 3 << 1 << true << "p\r\nq";
        QTest::newRow("cut after crlf and cr")
            << QStringList{QStringLiteral("p\r\nq\rr\u2029s")} << 1 << true << 2 << 0 << false
            << QStringLiteral("r\u2029s");
        QTest::newRow("empty lines leave an empty document empty")
            << QStringList{"", "", "a"} << 1 << true << 3 << 0 << false << "a";
        QTest::newRow("only empty lines on an empty document")
            << QStringList{"", ""} << 1 << true << 3 << 0 << false << QString();
        QTest::newRow("empty lines after text are kept")
            << QStringList{"", "b"} << 1 << false << 3 << 0 << true << joined({"", "b"});
        QTest::newRow("no cap") << QStringList{"a"} << 50000 << false << 0 << 0 << true << "a";
        QTest::newRow("cap of one")
            << QStringList{"a", "b\nc"} << 1 << false << 1 << 1 << false << "c";
        QTest::newRow("nothing queued") << none << 5 << false << 3 << 0 << false << QString();
    }

    void plan()
    {
        QFETCH(QStringList, lines);
        QFETCH(int, blockCount);
        QFETCH(bool, documentEmpty);
        QFETCH(int, cap);
        QFETCH(int, removeBlocks);
        QFETCH(bool, newBlock);
        QFETCH(QString, text);
        const LogBatch batch = planLogBatch(lines, blockCount, documentEmpty, cap);
        QCOMPARE(batch.removeBlocks, removeBlocks);
        QCOMPARE(batch.newBlock, newBlock);
        QCOMPARE(batch.text, text);
    }

    // After every flush the view holds exactly what appending line by line
    // and trimming after each line gives.
    void matchesLineByLine_data()
    {
        QTest::addColumn<int>("cap");
        QTest::addColumn<QList<QStringList>>("batches");

        using Batches = QList<QStringList>;
        struct Case
        {
            const char *name;
            int cap;
            Batches batches;
        };
        const QList<Case> cases = {
            {"below the cap", 3, {{"a", "b"}}},
            {"exactly at the cap", 3, {{"a", "b", "c"}}},
            {"one over the cap", 3, {{"a", "b", "c", "d"}}},
            {"many times over the cap", 3, {numbered(1, 20)}},
            {"full, then one more", 3, {{"a", "b", "c"}, {"d"}}},
            {"old lines partly kept", 3, {{"a", "b"}, {"c", "d"}}},
            {"old lines all replaced", 3, {{"a", "b"}, {"c", "d", "e"}}},
            {"several batches", 3, {{"1", "2"}, {"3"}, {"4", "5", "6", "7"}, {"8"}}},
            {"line break fills the cap", 3, {{"a", "b\nc"}}},
            {"line break goes over the cap", 3, {{"a", "b\nc\nd"}}},
            {"one line over the cap alone", 3, {{"x\ny\nz\nw"}}},
            {"line cut in a full view", 3, {{"a", "b", "c"}, {"d\ne\nf\ng"}}},
            {"line cut behind another", 3, {{"a"}, {"b\nc", "d\ne"}}},
            {"crlf and cr", 5, {{"a\r\nb", "c\rd"}}},
            {"crlf at the cap", 2, {{"x", "a\r\nb"}}},
            {"cr at the end, lf at the start", 5, {{"a\r", "\nb"}, {"c\r"}, {"\n"}}},
            {"other breaks",
             5,
             {{QStringLiteral("a\u2029b"), "c\n\rd", QStringLiteral("e\u2028f"),
               QStringLiteral("g\ufdd0h")}}},
            {"empty lines on an empty view", 3, {{"", "", "a"}}},
            {"only empty lines, then text", 3, {{"", ""}, {""}, {"b"}}},
            {"empty lines after text", 3, {{"a", ""}, {"", "b"}}},
            {"empty line kept after a dropped line", 2, {{"a", "", "b"}}},
            {"dropped empty lines on an empty view", 2, {{"", "", "", "a", "b"}}},
            {"trailing line break", 3, {{"a\n"}, {"b"}}},
            {"leading line break on an empty view", 3, {{"\na"}}},
            {"cap of one", 1, {{"a", "b\nc"}, {"d\n"}, {"", "e"}, {"f\n", ""}, {"g"}}},
            {"session cap, old lines partly kept", 8192, {numbered(1, 8000), numbered(8001, 8300)}},
            {"session cap, twice over", 8192, {numbered(1, 2 * 8192 + 5)}},
        };
        for (const Case &c : cases)
            QTest::newRow(c.name) << c.cap << c.batches;
    }

    void matchesLineByLine()
    {
        QFETCH(int, cap);
        QFETCH(QList<QStringList>, batches);

        ViewPair views(cap);
        for (const QStringList &batch : batches) {
            for (const QString &line : batch) {
                appendLineByLine(&views.reference, line, cap);
                views.appender->append(line);
            }
            views.appender->flush();
            QCOMPARE(views.appender->pendingLines(), 0);
            QCOMPARE(blocks(views.subject.document()), blocks(views.reference.document()));
        }
    }

    void flushesOnTheNextTurnOfTheEventLoop()
    {
        QPlainTextEdit view;
        auto *appender = new LogAppender(&view, 8192);
        QCOMPARE(appender->parent(), &view);
        appender->append(QStringLiteral("first"));
        appender->append(QStringLiteral("second"));
        QVERIFY(view.document()->isEmpty());
        QTRY_COMPARE(blocks(view.document()), QStringList({"first", "second"}));
    }

    // A flood is held bounded and goes into the view as one edit, not one
    // per line; the document keeps no undo history.
    void floodIsOneBoundedEdit()
    {
        QPlainTextEdit view;
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const int cap = 100;
        LogAppender appender(&view, cap);
        QTextDocument *doc = view.document();
        int edits = 0;
        connect(doc, &QTextDocument::contentsChange, this, [&] { ++edits; });

        for (int round = 1; round <= 3; ++round) {
            for (const QString &line : numbered(1, 5 * cap))
                appender.append(line);
            QCOMPARE(appender.pendingLines(), cap);
            QCOMPARE(edits, 0);
            appender.flush();
            QVERIFY2(edits <= 3, qPrintable(QString::number(edits)));
            edits = 0;
        }
        QCOMPARE(blocks(doc), numbered(4 * cap + 1, 5 * cap));
        QVERIFY(!doc->isUndoRedoEnabled());
        QCOMPARE(doc->availableUndoSteps(), 0);
        QScrollBar *bar = view.verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());
    }

    // The view changes a step at a time, from the event loop, also when a
    // flood fills the cap; whenever it changes it holds a run of the newest
    // lines up to one of them, and once nothing waits exactly what appending
    // line by line leaves. It keeps its document throughout.
    void stepsHoldTheNewestLines_data()
    {
        QTest::addColumn<int>("cap");
        QTest::addColumn<QList<QStringList>>("turns");

        const auto plain = [](int i) {
            return QStringLiteral("line %1").arg(i);
        };
        // Floods that overflow the cap within a turn, and a stream that does not.
        QTest::newRow("plain lines")
            << 200
            << turnsOf(repeated(1000, 6) + repeated(450, 6) + repeated(150, 6) + repeated(30, 6),
                       plain);
        QTest::newRow("lines of several blocks")
            << 100 << turnsOf(repeated(400, 6) + repeated(30, 3), [](int i) {
                   if (i % 3 == 0)
                       return QStringLiteral("a%1\nb%1").arg(i);
                   if (i % 7 == 0)
                       return QStringLiteral("c%1\r\nd%1\re%1").arg(i);
                   return QStringLiteral("line %1").arg(i);
               });
        QTest::newRow("a line longer than the cap") << 50 << turnsOf(repeated(300, 4), [](int i) {
            if (i % 97 != 0)
                return QStringLiteral("line %1").arg(i);
            QStringList parts;
            for (int b = 0; b < 60; ++b)
                parts.append(QStringLiteral("long %1 part %2").arg(i).arg(b));
            return parts.join(QLatin1Char('\n'));
        });
        QTest::newRow("empty lines among text")
            << 100 << turnsOf(repeated(400, 6) + repeated(30, 3), [](int i) {
                   return i % 2 == 0 || i % 5 == 0 ? QString() : QStringLiteral("line %1").arg(i);
               });
        QTest::newRow("empty lines on an empty view first")
            << 100 << turnsOf(QList<int>{500} + repeated(400, 3), [](int i) {
                   return i < 500 ? QString() : QStringLiteral("line %1").arg(i);
               });
        QTest::newRow("cap of one") << 1 << turnsOf(repeated(200, 4), [](int i) {
            return i % 3 == 0 ? QString() : QStringLiteral("line %1").arg(i);
        });
        QTest::newRow("no cap") << 0 << turnsOf(repeated(300, 4), plain);
    }

    void stepsHoldTheNewestLines()
    {
        QFETCH(int, cap);
        QFETCH(QList<QStringList>, turns);

        QPlainTextEdit view;
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QPlainTextEdit reference;
        LogAppender appender(&view, cap);
        appender.setStepBudget(1); // the smallest steps: 64 lines each

        NewestRun run(cap);
        QString fault;
        QSet<QTextDocument *> documents;
        QTimer watch; // times out on every turn of the event loop
        connect(&watch, &QTimer::timeout, this, [&] {
            documents.insert(view.document());
            if (fault.isEmpty())
                fault = run.check(blocks(view.document()));
        });
        watch.start(0);
        for (const QStringList &turn : turns) {
            for (const QString &line : turn) {
                run.send(line);
                appendLineByLine(&reference, line, cap);
                appender.append(line);
            }
            QTest::qWait(5); // a step or more
        }
        QTRY_COMPARE(appender.pendingLines(), 0);
        watch.stop();
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(blocks(view.document()), blocks(reference.document()));
        documents.insert(view.document());
        QCOMPARE(documents.size(), 1);
        QTextDocument *doc = view.document();
        QVERIFY(!doc->isUndoRedoEnabled());
        QCOMPARE(doc->defaultFont(), view.font());
        QScrollBar *bar = view.verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());
    }

    // Once the queue alone fills the cap, the view's text is replaced by a
    // step's worth of the queued lines, and the rest follow a step at a time:
    // no edit puts in all the cap keeps.
    void floodGoesInStepByStep()
    {
        QPlainTextEdit view;
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const int cap = 1000;
        LogAppender appender(&view, cap);
        appender.setStepBudget(1);
        // Once a step was measured, a step puts in 64 lines.
        for (const QString &line : numbered(1, 100))
            appender.append(line);
        QTRY_COMPARE(appender.pendingLines(), 0);

        QTextDocument *doc = view.document();
        int most = 0;
        int inserts = 0;
        connect(doc, &QTextDocument::contentsChange, this, [&](int from, int, int added) {
            if (added == 0)
                return;
            const int lines = doc->findBlock(from + added - 1).blockNumber() -
                              doc->findBlock(from).blockNumber() + 1;
            most = std::max(most, lines);
            ++inserts;
        });
        for (const QString &line : numbered(101, 5100))
            appender.append(line);
        QCOMPARE(appender.pendingLines(), cap);
        QTRY_COMPARE(appender.pendingLines(), 0);
        QCOMPARE(blocks(doc), numbered(4101, 5100));
        QVERIFY2(most <= 64, qPrintable(QString::number(most)));
        QVERIFY(inserts >= cap / 64);
        QScrollBar *bar = view.verticalScrollBar();
        QCOMPARE(bar->value(), bar->maximum());
    }

    // flush() puts in all that waits at once, also between steps, and clear()
    // drops it.
    void flushAndClearBetweenSteps()
    {
        QPlainTextEdit view;
        view.resize(400, 300);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        const int cap = 200;
        LogAppender appender(&view, cap);
        appender.setStepBudget(1);

        const QStringList sent = numbered(1, 1000);
        for (const QString &line : sent)
            appender.append(line);
        QCoreApplication::processEvents(); // a step
        appender.flush();
        QCOMPARE(appender.pendingLines(), 0);
        QCOMPARE(blocks(view.document()), sent.mid(sent.size() - cap));

        for (int i = 0; i < 1000; ++i)
            appender.append(QStringLiteral("dropped %1").arg(i));
        QCoreApplication::processEvents();
        appender.clear();
        QCOMPARE(appender.pendingLines(), 0);
        QVERIFY(view.document()->isEmpty());
        QTest::qWait(20);
        QVERIFY(view.document()->isEmpty());
        appender.append(QStringLiteral("after"));
        QTRY_COMPARE(blocks(view.document()), QStringList({"after"}));
    }

    void clearDropsQueuedLines()
    {
        QPlainTextEdit view;
        LogAppender appender(&view, 3);
        appender.append(QStringLiteral("a"));
        appender.flush();
        appender.append(QStringLiteral("b"));
        appender.clear();
        QVERIFY(view.document()->isEmpty());
        QCOMPARE(appender.pendingLines(), 0);
        QTest::qWait(0);
        QVERIFY(view.document()->isEmpty());

        appender.append(QStringLiteral("c"));
        appender.flush();
        QCOMPARE(blocks(view.document()), QStringList({"c"}));
        QVERIFY(!view.document()->isUndoRedoEnabled());
    }
};

QTEST_MAIN(TestLogAppender)
#include "tst_logappender.moc"
