// Listing benchmark: a stored workspace signs in at start-up and the protocol
// simulator lists N robots to it. For each N it prints the time from the
// window's sign-in start to every row listed and the tree painted, the growth
// of resident memory over that time, the longest event-loop stall, and the
// longest a SIGTERM (sent every 20 ms from another thread) waited for the
// event loop to read it.
//
//   bench_listing [ROUNDS] [TIMEOUT-S] [N...]   (default 1 round, 120 s,
//                                               1000 3000 10000)
//
// Each measurement runs in a child process of its own (offscreen, private
// HOME); the sizes are interleaved round by round.
#include "configpaths.h"
#include "connectdialog.h"
#include "records.h"
#include "robotstree.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSocketNotifier>
#include <QTemporaryDir>
#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <map>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

class Tray : public QObject
{
    Q_OBJECT
public slots:
    void minimizedToTray() {}
};

double residentMiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

int signalPipe[2] = {-1, -1};

void onSigterm(int)
{
    // What the program's own watcher does: the handler only writes to a pipe.
    const qint64 sent = monotonicNs();
    const ssize_t written = ::write(signalPipe[1], &sent, sizeof sent);
    (void)written;
}

void writeFixtures(const QString &dir, int robots)
{
    QJsonArray list;
    for (int r = 1; r <= robots; ++r) {
        list.append(QJsonObject{{"id", QStringLiteral("robot-%1").arg(r)},
                                {"name", QStringLiteral("Invoice robot %1").arg(r)}});
    }
    const QJsonObject scenario{
        {"workspaces",
         QJsonArray{QJsonObject{{"host", "big.example.test"},
                                {"name", "Big Workspace"},
                                {"users", QJsonArray{QJsonObject{{"identity", "bench@example.test"},
                                                                 {"password", "bench-secret"}}}},
                                {"robots", list}}}}};
    QFile file(dir + QStringLiteral("/scenario.json"));
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(scenario).toJson(QJsonDocument::Compact));
    QDir().mkpath(ConfigPaths::configDir());
    QFile credentials(ConfigPaths::credentialsYaml());
    credentials.open(QIODevice::WriteOnly);
    credentials.write("credentials:\n  big.example.test:\n    identity: bench@example.test\n"
                      "    password: YmVuY2gtc2VjcmV0\n    robots: []\n");
}

// One measurement; prints "RESULT N MS RSS-GROWTH STALL SIGTERM" (MS -1 when
// the rows were not shown in time).
int measureOne(int argc, char *argv[], int robots, int timeoutS)
{
    QTemporaryDir root;
    qputenv("HOME", root.path().toUtf8());
    qputenv("TMPDIR", root.path().toUtf8());
    qputenv("XDG_RUNTIME_DIR", root.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("PATH", QByteArray(LF_SIM_BIN_DIR ":") + qgetenv("PATH"));
    qputenv("LUMENFORGE_SIM_SCENARIO", (root.path() + QStringLiteral("/scenario.json")).toUtf8());
    qputenv("QT_LOGGING_RULES", "lumenforge.*.debug=false");

    QApplication app(argc, argv);
    writeFixtures(root.path(), robots);

    if (::pipe(signalPipe) != 0)
        return 2;
    std::signal(SIGTERM, onSigterm);
    qint64 longestSignalWaitNs = 0;
    QSocketNotifier notifier(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&notifier, &QSocketNotifier::activated, [&] {
        qint64 sent = 0;
        if (::read(signalPipe[0], &sent, sizeof sent) == sizeof sent)
            longestSignalWaitNs = std::max(longestSignalWaitNs, monotonicNs() - sent);
    });

    Tray tray;
    ConnectDialog window(&tray, true);
    const double rssBefore = residentMiB();
    Workspace *ws = window.current();

    // Painted after every row is there: the viewport's next paint.
    bool allRows = false;
    bool painted = false;
    struct PaintWatch : QObject
    {
        bool *allRows;
        bool *painted;
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::Paint && *allRows)
                *painted = true;
            return false;
        }
    } watch;
    watch.allRows = &allRows;
    watch.painted = &painted;
    if (ws && ws->tree)
        ws->tree->viewport()->installEventFilter(&watch);

    constexpr int Tick = 5;
    qint64 longestStallNs = 0;
    QElapsedTimer sinceTick;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longestStallNs = std::max(longestStallNs, sinceTick.nsecsElapsed() - Tick * 1'000'000);
        sinceTick.restart();
    });

    std::atomic<bool> stop{false};
    std::thread sender([&stop] {
        while (!stop) {
            ::kill(::getpid(), SIGTERM);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });

    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    ticker.start(Tick);
    double shownMs = -1;
    while (clock.elapsed() < timeoutS * 1000) {
        app.processEvents(QEventLoop::WaitForMoreEvents, 5);
        if (!allRows && ws && ws->tree) {
            QTreeWidgetItem *header = ws->tree->topLevelItem(0);
            // The placeholder row goes on holding the first place.
            allRows = header && header->childCount() >= robots + 1;
            if (allRows)
                ws->tree->viewport()->update();
        }
        if (painted) {
            shownMs = double(clock.nsecsElapsed()) / 1e6;
            break;
        }
    }
    // A little longer, so that what the listing left queued counts too.
    QElapsedTimer tail;
    tail.start();
    while (shownMs >= 0 && tail.elapsed() < 200)
        app.processEvents(QEventLoop::WaitForMoreEvents, 5);
    const double rssAfter = residentMiB();
    stop = true;
    sender.join();
    app.processEvents();
    std::printf("RESULT %d %.1f %.1f %.1f %.1f\n", robots, shownMs, rssAfter - rssBefore,
                double(longestStallNs) / 1e6, double(longestSignalWaitNs) / 1e6);
    std::fflush(stdout);
    std::signal(SIGTERM, SIG_DFL);
    window.exit();
    return shownMs >= 0 ? 0 : 1;
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char *argv[])
{
    Q_INIT_RESOURCE(resources);
    if (argc >= 4 && QByteArray(argv[1]) == "--one")
        return measureOne(argc, argv, std::atoi(argv[2]), std::atoi(argv[3]));

    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = args.size() > 1 ? args.at(1).toInt() : 1;
    const int timeoutS = args.size() > 2 ? args.at(2).toInt() : 120;
    std::vector<int> sizes;
    for (int i = 3; i < args.size(); ++i)
        sizes.push_back(args.at(i).toInt());
    if (sizes.empty())
        sizes = {1000, 3000, 10000};

    struct Figures
    {
        std::vector<double> ms, rss, stall, sigterm;
        int failed = 0;
    };
    std::map<int, Figures> results;
    for (int round = 0; round < rounds; ++round) {
        for (const int n : sizes) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(app.applicationFilePath(),
                        {QStringLiteral("--one"), QString::number(n), QString::number(timeoutS)});
            child.waitForFinished((timeoutS + 60) * 1000);
            const QList<QByteArray> fields = child.readAllStandardOutput().trimmed().split(' ');
            Figures &f = results[n];
            if (fields.size() != 6 || fields.at(0) != "RESULT" || fields.at(2).toDouble() < 0) {
                ++f.failed;
                std::printf("%6d robots: not shown within %d s\n", n, timeoutS);
                std::fflush(stdout);
                continue;
            }
            f.ms.push_back(fields.at(2).toDouble());
            f.rss.push_back(fields.at(3).toDouble());
            f.stall.push_back(fields.at(4).toDouble());
            f.sigterm.push_back(fields.at(5).toDouble());
        }
    }
    std::printf("robot listing to every row shown, median of %d round(s)\n", rounds);
    std::printf("  robots   listed+shown   RSS growth   longest stall   SIGTERM waited\n");
    for (const int n : sizes) {
        const Figures &f = results[n];
        if (f.ms.empty()) {
            std::printf("  %6d   not shown within %d s\n", n, timeoutS);
            continue;
        }
        std::printf("  %6d   %9.1f ms   %7.1f MiB   %10.1f ms   %11.1f ms\n", n, median(f.ms),
                    median(f.rss), median(f.stall), median(f.sigterm));
    }
    return 0;
}

#include "bench_listing.moc"
