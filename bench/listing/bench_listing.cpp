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
#include "benchsupport.h"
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
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QTreeWidgetItem>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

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
    Bench::useOffscreenHome(root.path());
    qputenv("XDG_RUNTIME_DIR", root.path().toUtf8());
    Bench::useSimulator(LF_SIM_BIN_DIR, root.path());

    QApplication app(argc, argv);
    writeFixtures(root.path(), robots);

    Bench::Tray tray;
    ConnectDialog window(&tray, true);
    const double rssBefore = Bench::residentMiB();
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

    Bench::SigtermWatch sigterm;
    Bench::StallWatch stalls;
    QElapsedTimer clock;
    clock.start();
    stalls.start();
    const bool shown = Bench::waitFor(
        [&] {
            if (!allRows && ws && ws->tree) {
                QTreeWidgetItem *header = ws->tree->topLevelItem(0);
                // The placeholder row goes on holding the first place.
                allRows = header && header->childCount() >= robots + 1;
                if (allRows)
                    ws->tree->viewport()->update();
            }
            return painted;
        },
        timeoutS * 1000, 5);
    const double shownMs = shown ? double(clock.nsecsElapsed()) / 1e6 : -1;
    // A little longer, so that what the listing left queued counts too.
    if (shown)
        Bench::waitFor([] { return false; }, 200, 5);
    const double rssAfter = Bench::residentMiB();
    sigterm.stop();
    std::printf("RESULT %d %.1f %.1f %.1f %.1f\n", robots, shownMs, rssAfter - rssBefore,
                stalls.longestMs(), sigterm.longestWaitMs());
    std::fflush(stdout);
    window.exit();
    return shownMs >= 0 ? 0 : 1;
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
    const std::vector<int> sizes = Bench::sizesFrom(args, 3, {1000, 3000, 10000});

    const std::map<int, Bench::SizeFigures> results =
        Bench::runRounds(sizes, rounds, 4, 0, (timeoutS + 60) * 1000, {QString::number(timeoutS)},
                         [timeoutS](int n) {
                             std::printf("%6d robots: not shown within %d s\n", n, timeoutS);
                             std::fflush(stdout);
                         });
    std::printf("robot listing to every row shown, median of %d round(s)\n", rounds);
    std::printf("  robots   listed+shown   RSS growth   longest stall   SIGTERM waited\n");
    for (const int n : sizes) {
        const Bench::SizeFigures &f = results.at(n);
        if (f.empty()) {
            std::printf("  %6d   not shown within %d s\n", n, timeoutS);
            continue;
        }
        std::printf("  %6d   %9.1f ms   %7.1f MiB   %10.1f ms   %11.1f ms\n", n, f.median(0),
                    f.median(1), f.median(2), f.median(3));
    }
    return 0;
}
