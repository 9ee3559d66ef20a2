// Stored-workspace loading benchmark: the main window opens on a credentials
// file of N workspaces. For each N it prints the time from the window's
// construction to its first paint, the time until every stored workspace is
// built (and the window painted again), the event loop's longest stall and the
// longest a SIGTERM (sent every 20 ms) waited for the event loop between the
// two, resident memory once loaded, and then what quitting costs (the
// window's way out and its destruction).
//
//   bench_storedload [ROUNDS] [N...]   (default 1 round, 600 3000 9000)
//
// Each measurement runs in a child process of its own (offscreen, private
// HOME); the sizes are interleaved round by round.
#include "benchsupport.h"
#include "configpaths.h"
#include "connectdialog.h"

#include <QApplication>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>

namespace {

constexpr int TimeoutS = 300;

// Whether the widget was painted since the flag was last cleared.
struct PaintWatch : QObject
{
    bool painted = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted = true;
        return false;
    }
};

// One measurement; prints "RESULT N SHOWN-MS LOADED-MS STALL SIGTERM RSS QUIT-MS".
int measureOne(int argc, char *argv[], int workspaces)
{
    QTemporaryDir root;
    Bench::useOffscreenHome(root.path());
    qputenv("XDG_RUNTIME_DIR", root.path().toUtf8());

    QApplication app(argc, argv);
    QDir().mkpath(ConfigPaths::configDir());
    QFile credentials(ConfigPaths::credentialsYaml());
    if (!credentials.open(QIODevice::WriteOnly))
        return 2;
    credentials.write(Bench::storedWorkspacesYaml(workspaces));
    credentials.close();

    Bench::Tray tray;
    QElapsedTimer clock;
    clock.start();
    auto owned = std::make_unique<ConnectDialog>(&tray, false);
    ConnectDialog &window = *owned;
    PaintWatch watch;
    window.installEventFilter(&watch);
    Bench::waitFor([&] { return watch.painted; }, TimeoutS * 1000);
    const double shownMs = watch.painted ? double(clock.nsecsElapsed()) / 1e6 : -1;

    // From the window shown on: what is left to load runs from the event loop.
    Bench::StallWatch stalls;
    Bench::SigtermWatch sigterm;
    stalls.start();

    const bool loaded = Bench::waitFor([&] { return !window.isLoadingStored(); }, TimeoutS * 1000);
    watch.painted = false;
    window.update();
    Bench::waitFor([&] { return watch.painted; }, 5000);
    const double loadedMs = loaded ? double(clock.nsecsElapsed()) / 1e6 : -1;
    // A little longer, so that what the loading left queued counts too.
    Bench::waitFor([] { return false; }, 200);
    const double rss = Bench::residentMiB();
    sigterm.stop();

    // What quitting costs once everything is built: the way out and the
    // window's destruction.
    QElapsedTimer quitting;
    quitting.start();
    window.exit();
    owned.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const double quitMs = double(quitting.nsecsElapsed()) / 1e6;

    std::printf("RESULT %d %.1f %.1f %.1f %.1f %.1f %.1f\n", workspaces, shownMs, loadedMs,
                stalls.longestMs(), sigterm.longestWaitMs(), rss, quitMs);
    std::fflush(stdout);
    return loaded ? 0 : 1;
}

} // namespace

int main(int argc, char *argv[])
{
    Q_INIT_RESOURCE(resources);
    if (argc >= 3 && QByteArray(argv[1]) == "--one")
        return measureOne(argc, argv, std::atoi(argv[2]));

    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int rounds = args.size() > 1 ? args.at(1).toInt() : 1;
    const std::vector<int> sizes = Bench::sizesFrom(args, 2, {600, 3000, 9000});

    const std::map<int, Bench::SizeFigures> results =
        Bench::runRounds(sizes, rounds, 6, 1, (TimeoutS + 60) * 1000, {}, [](int n) {
            std::printf("%6d workspaces: not loaded within %d s\n", n, TimeoutS);
            std::fflush(stdout);
        });
    std::printf("stored workspaces loaded (offscreen), median of %d round(s)\n", rounds);
    std::printf("  workspaces   window shown   all built   longest stall   SIGTERM waited     RSS"
                "      quit\n");
    for (const int n : sizes) {
        const Bench::SizeFigures &f = results.at(n);
        if (f.empty()) {
            std::printf("  %10d   not loaded within %d s\n", n, TimeoutS);
            continue;
        }
        std::printf("  %10d   %9.1f ms   %7.0f ms   %10.1f ms   %11.1f ms   %5.0f MiB   %5.0f ms\n",
                    n, f.median(0), f.median(1), f.median(2), f.median(3), f.median(4),
                    f.median(5));
    }
    return 0;
}
