// The real log path under a flood: a child of this benchmark (this program,
// started again) asks for its password, and once the handler answers it writes
// N log lines of about 140 bytes as fast as the pipe takes them. They go
// through ProcHandler (pipe, line buffer, parser, masking with a password and
// an identity set), the "time LEVEL msg" format and a LogAppender with the
// 8192-line cap into a shown, styled log view. Measured from the child's first
// write (a CLOCK_MONOTONIC stamp it leaves in a file) until the view holds the
// last line; the longest stall is the longest gap between the ticks of a 1 ms
// timer over that span. The baseline is bare QJsonDocument::fromJson on the
// same lines. Bare parsing and the path run side by side in fresh processes,
// round after round; the medians of the rounds are printed.
// Usage: bench_logpath [lines, default 200000] [rounds, default 5]
// Run it on a display of its own with bench/logpath/run.sh, or offscreen.
#include "benchsupport.h"
#include "lineparser.h"
#include "logappender.h"
#include "logline.h"
#include "prochandler.h"
#include "styles.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QPlainTextEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int MaxLines = 8192;

double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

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
    return linePool().at(i % linePool().size());
}

bool writeAll(int fd, const char *data, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        size -= size_t(n);
    }
    return true;
}

// The child: asks for its password, then floods and waits for its end.
int runChild(qint64 total, const char *stampPath)
{
    std::string text;
    for (qint64 i = 0; i < total; ++i) {
        const QByteArray &line = lineAt(i);
        text.append(line.constData(), size_t(line.size()));
        text.push_back('\n');
    }
    const char prompt[] = "{\"status\":\"waiting_input\",\"msg\":\"Password\"}\n";
    if (!writeAll(STDOUT_FILENO, prompt, sizeof prompt - 1))
        return 1;
    char c = 0;
    while (::read(STDIN_FILENO, &c, 1) == 1 && c != '\n') {
    }
    const std::string stamp = std::to_string(Bench::monotonicNs());
    FILE *file = std::fopen(stampPath, "w");
    if (!file)
        return 1;
    std::fputs(stamp.c_str(), file);
    std::fclose(file);
    if (!writeAll(STDOUT_FILENO, text.data(), text.size()))
        return 1;
    while (::read(STDIN_FILENO, &c, 1) > 0) {
    }
    return 0;
}

int measureBare(qint64 total)
{
    linePool();
    qint64 sink = 0;
    double best = -1;
    double bestCpu = -1;
    for (int round = 0; round < 4; ++round) {
        QElapsedTimer timer;
        const double cpuStart = cpuSeconds();
        timer.start();
        for (qint64 i = 0; i < total; ++i)
            sink += QJsonDocument::fromJson(lineAt(i)).isObject();
        const double seconds = timer.nsecsElapsed() / 1e9;
        const double cpu = cpuSeconds() - cpuStart;
        if (round > 0) { // the first is a warm-up
            best = best < 0 ? seconds : std::min(best, seconds);
            bestCpu = bestCpu < 0 ? cpu : std::min(bestCpu, cpu);
        }
    }
    std::printf("lines_per_s %.1f\n", total / best);
    std::printf("lines_per_cpu_s %.1f\n", total / bestCpu);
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
        window.resize(993 - 260, 568 - 48);
    }
};

int measurePath(qint64 total)
{
    SessionView session;
    session.window.show();
    if (!QTest::qWaitForWindowExposed(&session.window))
        return 1;
    QPlainTextEdit *view = session.view;
    LogAppender appender(view, MaxLines);
    QTemporaryDir dir;
    const QString stampPath = dir.filePath(QStringLiteral("stamp"));

    ProcHandler handler(nullptr, 2);
    handler.SetPassword(QStringLiteral("Tr0ub4dor&3-horse"));
    qint64 received = 0;
    qint64 endNs = 0;
    double cpuStart = -1;
    QObject::connect(&handler, &ProcHandler::receivedLog, &appender,
                     [&](const QString &time, const QString &level, const QString &msg) {
                         if (received++ == 0)
                             cpuStart = cpuSeconds();
                         appender.append(statusLogLine(time, level, msg));
                     });

    QEventLoop loop;
    std::vector<qint64> ticks;
    ticks.reserve(1 << 16);
    QTimer meter;
    meter.setTimerType(Qt::PreciseTimer);
    meter.setInterval(1);
    double cpu = 0;
    QObject::connect(&meter, &QTimer::timeout, &loop, [&] {
        const qint64 now = Bench::monotonicNs();
        ticks.push_back(now);
        if (received == total && appender.pendingLines() == 0 && endNs == 0) {
            endNs = now;
            cpu = cpuSeconds() - cpuStart;
            loop.quit();
        }
    });
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(120000);
    meter.start();
    handler.Start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--child"), QString::number(total), stampPath,
                   QStringLiteral("-i"), QStringLiteral("robot-user@example.com")});
    loop.exec();
    handler.Kill();

    QFile stampFile(stampPath);
    if (endNs == 0 || !stampFile.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "the flood did not end: %lld of %lld lines\n",
                     static_cast<long long>(received), static_cast<long long>(total));
        return 1;
    }
    const qint64 startNs = stampFile.readAll().trimmed().toLongLong();
    qint64 longestGap = 0;
    for (size_t i = 1; i < ticks.size(); ++i) {
        if (ticks[i] > startNs)
            longestGap = std::max(longestGap, ticks[i] - std::max(ticks[i - 1], startNs));
    }
    // The view must end as appending line by line would leave it.
    QTextDocument *doc = view->document();
    const ProtocolLine last = parseProtocolLine(lineAt(total - 1));
    const bool complete = doc->blockCount() == std::min<qint64>(total, MaxLines) &&
                          doc->lastBlock().text() == statusLogLine(last.time, last.level, last.msg);
    std::printf("seconds %.6f\n", (endNs - startNs) / 1e9);
    std::printf("cpu_seconds %.6f\n", cpu);
    std::printf("gap_ms %.3f\n", longestGap / 1e6);
    std::printf("complete %d\n", complete ? 1 : 0);
    return complete ? 0 : 1;
}

QMap<QString, double> runPhase(const QStringList &args)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(-1);
    QMap<QString, double> values;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            values.insert(QString::fromLatin1(parts.at(0)), parts.at(1).toDouble());
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        std::fprintf(stderr, "phase %s failed\n", qPrintable(args.join(QLatin1Char(' '))));
    return values;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc > 3 && std::string(argv[1]) == "--child")
        return runChild(std::atoll(argv[2]), argv[3]);

    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resources);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == QLatin1String("--phase")) {
        const qint64 total = args.value(2).toLongLong();
        return args.value(1) == QLatin1String("bare") ? measureBare(total) : measurePath(total);
    }
    const qint64 lines = args.size() > 0 ? args.at(0).toLongLong() : 200000;
    const int rounds = args.size() > 1 ? args.at(1).toInt() : 5;
    const auto phase = [&](const char *which) {
        return runPhase(
            {QStringLiteral("--phase"), QString::fromLatin1(which), QString::number(lines)});
    };

    std::printf("log path: %lld lines from a child through ProcHandler into a shown log view, "
                "platform %s\n",
                static_cast<long long>(lines), qPrintable(QGuiApplication::platformName()));
    // "cpu ratio": the same by the CPU time of this process alone (not the
    // child's), which a busy machine disturbs less than the wall clock.
    std::printf("%-8s %10s %10s %7s %9s %9s\n", "round", "bare/s", "path/s", "ratio", "cpu ratio",
                "stall ms");
    std::vector<double> ratios;
    std::vector<double> rates;
    std::vector<double> bareRates;
    std::vector<double> stalls;
    std::vector<double> cpuRatios;
    for (int r = 0; r < rounds; ++r) {
        const QMap<QString, double> bare = phase("bare");
        const QMap<QString, double> path = phase("path");
        const double bareRate = bare.value(QStringLiteral("lines_per_s"));
        const double rate = lines / path.value(QStringLiteral("seconds"));
        const double stall = path.value(QStringLiteral("gap_ms"));
        ratios.push_back(rate / bareRate);
        const double cpuRatio = lines / path.value(QStringLiteral("cpu_seconds")) /
                                bare.value(QStringLiteral("lines_per_cpu_s"));
        cpuRatios.push_back(cpuRatio);
        rates.push_back(rate);
        bareRates.push_back(bareRate);
        stalls.push_back(stall);
        std::printf("%-8d %10.0f %10.0f %7.3f %9.3f %9.1f%s\n", r + 1, bareRate, rate,
                    rate / bareRate, cpuRatio, stall,
                    path.value(QStringLiteral("complete")) == 1 ? "" : "  (view incomplete)");
    }
    std::printf("median: bare %.0f lines/s, path %.0f lines/s, ratio %.3f (cpu %.3f), longest "
                "stall %.1f ms (worst round %.1f ms); targets: ratio >= 0.5, stall <= 16 ms\n",
                Bench::median(bareRates), Bench::median(rates), Bench::median(ratios),
                Bench::median(cpuRatios), Bench::median(stalls),
                *std::max_element(stalls.cbegin(), stalls.cend()));
    return 0;
}
