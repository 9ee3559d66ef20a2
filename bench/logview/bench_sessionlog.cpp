// A visible session log view (styled as in the main window) fed by one robot
// flooding realistic log lines: each line goes through parseProtocolLine and
// the "time LEVEL msg" format into a LogAppender with the 8192-line cap.
// Prints lines per second as a ratio to bare QJsonDocument::fromJson on the
// same lines, the longest stall of the event loop and resident memory after
// 10,000 lines and at the end; for comparison, the same view fed line by line
// (appendPlainText and a trim per line) for a shorter run. Each measurement
// runs in a fresh process.
// Usage: bench_sessionlog [lines] [line-by-line lines] [lines per turn] [rounds]
#include "benchsupport.h"
#include "floodrun.h"
#include "lineparser.h"
#include "logappender.h"
#include "logline.h"
#include "styles.h"

#include <QApplication>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextCursor>
#include <QVBoxLayout>

#include <cstdio>
#include <vector>

namespace {

constexpr int MaxLines = 8192;

// About 140 bytes, like a robot's log line.
QByteArray makeLine(qint64 i)
{
    static const char *const levels[] = {"info", "info", "info", "debug", "warn", "error"};
    return R"({"time":"2024-05-01T10:)" + QByteArray::number(10 + i % 50) + ":" +
           QByteArray::number(10 + i % 49) + "." + QByteArray::number(100 + i % 900) +
           R"(Z","level":")" + levels[i % 6] + R"(","msg":"Work item )" +
           QByteArray::number(100000 + i) +
           R"( of queue Invoice intake processed: 3 documents, 12 fields"})";
}

// The lines fed to the view and to the bare parser, cycled through: made once,
// so that neither measurement includes making them.
const QList<QByteArray> &linePool()
{
    static const QList<QByteArray> pool = [] {
        QList<QByteArray> lines;
        for (int i = 0; i < 4096; ++i)
            lines.append(makeLine(i));
        return lines;
    }();
    return pool;
}

const QByteArray &lineAt(qint64 i)
{
    const QList<QByteArray> &pool = linePool();
    return pool.at(i % pool.size());
}

int measureBare(qint64 total)
{
    qint64 bytes = 0;
    for (qint64 i = 0; i < total; ++i)
        bytes += lineAt(i).size();
    qint64 sink = 0;
    double best = -1;
    double bestCpu = -1;
    for (int round = 0; round < 4; ++round) {
        QElapsedTimer timer;
        const double cpuStart = bench::cpuSeconds();
        timer.start();
        for (qint64 i = 0; i < total; ++i)
            sink += QJsonDocument::fromJson(lineAt(i)).isObject();
        const double seconds = timer.nsecsElapsed() / 1e9;
        const double cpu = bench::cpuSeconds() - cpuStart;
        if (round > 0) { // the first is a warm-up
            best = best < 0 ? seconds : std::min(best, seconds);
            bestCpu = bestCpu < 0 ? cpu : std::min(bestCpu, cpu);
        }
    }
    std::printf("lines_per_s %.1f\n", total / best);
    std::printf("lines_per_cpu_s %.1f\n", total / bestCpu);
    std::printf("bytes_per_line %.1f\n", double(bytes) / total);
    return sink == 4 * total ? 0 : 1;
}

// The session log view as the main window builds it.
struct SessionView
{
    QWidget window;
    QPlainTextEdit *view;

    SessionView()
    {
        window.setStyleSheet(QStringLiteral("background-color: #36393f"));
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        view = new QPlainTextEdit(&window);
        view->setReadOnly(true);
        view->setFont(resourceFont(QStringLiteral(":/fonts/Poppins-Regular.ttf")));
        view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        view->setStyleSheet(
            QStringLiteral("font-size: 1.1em; background-color: #36393f; color: #fff; margin: 0px; "
                           "padding: 8px; selection-background-color: #c0cdda; border: 0; "));
        layout->addWidget(view);
        // The log page's part of the 993 x 568 main window.
        window.resize(993 - 260, 568 - 48);
    }
};

int measureFlood(bool lineByLine, qint64 total, int chunk)
{
    SessionView session;
    session.window.show();
    if (!QTest::qWaitForWindowExposed(&session.window))
        return 1;
    QPlainTextEdit *view = session.view;
    LogAppender appender(view, MaxLines);
    linePool();
    const QList<qint64> checkpoints = bench::memoryCheckpoints(total);
    qint64 shownEntries = 0;
    const bench::FloodResult result = bench::runFlood(
        total, chunk, checkpoints,
        [&](qint64 i) {
            const ProtocolLine parsed = parseProtocolLine(lineAt(i));
            if (!parsed.isLogEntry())
                return;
            ++shownEntries;
            const QString line = statusLogLine(parsed.time, parsed.level, parsed.msg);
            if (!lineByLine) {
                appender.append(line);
                return;
            }
            view->appendPlainText(line);
            QTextDocument *doc = view->document();
            while (doc->blockCount() > MaxLines) {
                QTextCursor first(doc);
                first.movePosition(QTextCursor::NextBlock, QTextCursor::KeepAnchor);
                first.removeSelectedText();
            }
        },
        [&] { appender.flush(); });
    bench::printResult(result);
    std::printf("blocks %d\n", view->document()->blockCount());
    return shownEntries == total ? 0 : 1;
}

void report(const char *name, qint64 total, const QMap<QString, double> &bare,
            const QMap<QString, double> &r)
{
    const double bareRate = bare.value(QStringLiteral("lines_per_s"));
    const double bareCpuRate = bare.value(QStringLiteral("lines_per_cpu_s"));
    const double rate = total / r.value(QStringLiteral("seconds"));
    const double cpuRate = total / r.value(QStringLiteral("cpu_seconds"));
    std::printf("%-24s %7lld %9.0f %9.0f %6.3f %6.3f %8.1f %6.0f   %s\n", name,
                static_cast<long long>(total), bareRate, rate, rate / bareRate,
                cpuRate / bareCpuRate, r.value(QStringLiteral("gap_ms")),
                r.value(QStringLiteral("blocks")), bench::memoryText(r).constData());
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resources);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--phase")) {
        const QString which = args.value(1);
        const qint64 total = args.value(2).toLongLong();
        if (which == QLatin1String("bare"))
            return measureBare(total);
        return measureFlood(which == QLatin1String("line-by-line"), total, args.value(3).toInt());
    }
    const qint64 lines = args.size() > 0 ? args.at(0).toLongLong() : 200000;
    const qint64 lineByLineLines = args.size() > 1 ? args.at(1).toLongLong() : 20000;
    const int chunk = args.size() > 2 ? args.at(2).toInt() : 460;
    const int rounds = args.size() > 3 ? args.at(3).toInt() : 3;
    const auto phase = [&](const char *which, qint64 n) {
        return bench::runPhase({QStringLiteral("--phase"), QString::fromLatin1(which),
                                QString::number(n), QString::number(chunk)});
    };

    std::printf("session log view flood, %d lines per event-loop turn, platform %s\n", chunk,
                qPrintable(QGuiApplication::platformName()));
    std::printf("ratio: lines per second against bare QJsonDocument::fromJson on the same lines, "
                "by wall-clock time and by CPU time of the process\n");
    std::printf("%-24s %7s %9s %9s %6s %6s %8s %6s   %s\n", "", "lines", "bare/s", "lines/s",
                "ratio", "cpu", "stall ms", "blocks", "resident MiB after lines");
    // Each round measures bare parsing and the flood side by side, each in a
    // fresh process; the ratios of a round compare the two.
    std::vector<double> ratios;
    std::vector<double> cpuRatios;
    for (int r = 0; r < rounds; ++r) {
        const QMap<QString, double> bare = phase("bare", lines);
        const QMap<QString, double> flood = phase("appender", lines);
        ratios.push_back(lines / flood.value(QStringLiteral("seconds")) /
                         bare.value(QStringLiteral("lines_per_s")));
        cpuRatios.push_back(lines / flood.value(QStringLiteral("cpu_seconds")) /
                            bare.value(QStringLiteral("lines_per_cpu_s")));
        report(qPrintable(QStringLiteral("LogAppender, round %1").arg(r + 1)), lines, bare, flood);
        if (r == rounds - 1 && lineByLineLines > 0)
            report("line by line (baseline)", lineByLineLines, bare,
                   phase("line-by-line", lineByLineLines));
    }
    std::printf("median ratio %.3f (by CPU time %.3f); targets: ratio >= 0.5, stall <= 50 ms, "
                "memory flat once the view is full\n",
                Bench::median(ratios), Bench::median(cpuRatios));
    return 0;
}
