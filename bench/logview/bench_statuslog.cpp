// The status dialog's log view under a flood: lines per second, the longest
// stall of the event loop and resident memory after 10,000 lines, further
// steps and at the end, for the view as it was (one cursor edit and one trim per line, undo
// history kept; copied below as the baseline) and as it is (StatusDialog with
// its LogAppender). Each runs in a fresh process.
// Usage: bench_statuslog [lines] [baseline lines] [lines per turn]
#include "floodrun.h"
#include "logappender.h"
#include "statusdialog.h"

#include <QApplication>
#include <QGridLayout>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>

#include <cstdio>
#include <cstdlib>

namespace {

struct Entry
{
    QString time;
    QString level;
    QString msg;
};

Entry makeEntry(qint64 i)
{
    static const char *const levels[] = {"info", "info", "info", "debug", "warn", "error"};
    return {QStringLiteral("2024-05-01T10:%1:%2.%3Z")
                .arg(10 + i % 50)
                .arg(10 + i % 49)
                .arg(100 + i % 900),
            QString::fromLatin1(levels[i % 6]),
            QStringLiteral("Work item %1 of queue Invoice intake processed: 3 documents, 12 fields")
                .arg(1000 + i)};
}

// The log view of the status dialog as it was (a rich-text view, its line
// built and appended one at a time, trimmed after each), kept as the baseline.
void appendOldWay(QTextEdit *logs, const QString &time, const QString &level, const QString &msg)
{
    QScrollBar *bar = logs->verticalScrollBar();
    const bool atBottom = bar->value() >= bar->maximum();
    QTextDocument *doc = logs->document();
    QTextCursor cursor(doc);
    cursor.movePosition(QTextCursor::End);
    if (!doc->isEmpty())
        cursor.insertBlock();
    cursor.insertText(time + QLatin1Char(' ') + level.toUpper() + QLatin1Char(' ') + msg);

    while (doc->blockCount() > StatusDialog::MaxLogLines) {
        QTextCursor first(doc->firstBlock());
        first.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
        first.removeSelectedText();
    }
    if (atBottom)
        bar->setValue(bar->maximum());
}

int measure(bool oldWay, qint64 total, int chunk)
{
    StatusDialog dialog;
    auto *logs = dialog.findChild<QWidget *>(QStringLiteral("logs"));
    auto *appender = dialog.findChild<LogAppender *>();
    QTextEdit *oldLogs = nullptr;
    QTextDocument *doc = nullptr;
    if (oldWay) {
        // The dialog as it was: a rich-text view in the log view's place.
        oldLogs = new QTextEdit(&dialog);
        oldLogs->setFont(logs->font());
        oldLogs->setReadOnly(true);
        auto *grid = dialog.findChild<QGridLayout *>(QStringLiteral("gridLayout"));
        grid->replaceWidget(logs, oldLogs);
        logs->hide();
        doc = oldLogs->document();
    } else {
        doc = dialog.findChild<QPlainTextEdit *>(QStringLiteral("logs"))->document();
    }
    dialog.show();
    if (!QTest::qWaitForWindowExposed(&dialog))
        return 1;
    const QList<qint64> checkpoints = bench::memoryCheckpoints(total);
    const bench::FloodResult result = bench::runFlood(
        total, chunk, checkpoints,
        [&](qint64 i) {
            const Entry e = makeEntry(i);
            if (oldWay)
                appendOldWay(oldLogs, e.time, e.level, e.msg);
            else
                dialog.handleLog(e.time, e.level, e.msg);
        },
        [&] {
            if (!oldWay)
                appender->flush();
        });
    bench::printResult(result);
    std::printf("blocks %d\n", doc->blockCount());
    return 0;
}

void report(const char *name, qint64 total, const QMap<QString, double> &r)
{
    std::printf("%-28s %8lld %10.0f %10.1f %6.0f   %s\n", name, static_cast<long long>(total),
                total / r.value(QStringLiteral("seconds")), r.value(QStringLiteral("gap_ms")),
                r.value(QStringLiteral("blocks")), bench::memoryText(r).constData());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--phase")) {
        return measure(args.value(1) == QLatin1String("old"), args.value(2).toLongLong(),
                       args.value(3).toInt());
    }
    const qint64 lines = args.size() > 0 ? args.at(0).toLongLong() : 100000;
    const qint64 baselineLines = args.size() > 1 ? args.at(1).toLongLong() : lines;
    const int chunk = args.size() > 2 ? args.at(2).toInt() : 460;

    std::printf("status dialog log view flood, %d lines per event-loop turn, platform %s\n", chunk,
                qPrintable(QGuiApplication::platformName()));
    std::printf("%-28s %8s %10s %10s %6s   %s\n", "", "lines", "lines/s", "stall ms", "blocks",
                "resident MiB after lines");
    const auto phase = [&](const char *which, qint64 n) {
        return bench::runPhase({QStringLiteral("--phase"), QString::fromLatin1(which),
                                QString::number(n), QString::number(chunk)});
    };
    report("before (line by line, undo)", baselineLines, phase("old", baselineLines));
    report("after (LogAppender)", lines, phase("new", lines));
    return 0;
}
