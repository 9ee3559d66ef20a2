// Scale benchmark: five stored workspaces with ten remembered robots each
// sign in at start-up (--auto-start), every robot reconnects and logs 20 lines
// a second through the protocol simulator. Over the measuring window it
// prints the longest event-loop stall (target at most 100 ms), the share of
// one core the window's process used, and its resident memory.
//
//   bench_scale [SECONDS]      (default 30; runs offscreen in a private HOME)
#include "benchsupport.h"
#include "configpaths.h"
#include "connectdialog.h"
#include "records.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <sys/resource.h>

namespace {

constexpr int Workspaces = 5;
constexpr int RobotsPerWorkspace = 10;

double cpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

void writeFixtures(const QString &dir)
{
    QJsonArray workspaces;
    QByteArray yaml = "credentials:\n";
    for (int w = 1; w <= Workspaces; ++w) {
        const QString host = QStringLiteral("ws%1.example.test").arg(w);
        QJsonArray robots;
        QByteArray remembered;
        for (int r = 1; r <= RobotsPerWorkspace; ++r) {
            const QString id = QStringLiteral("w%1-r%2").arg(w).arg(r);
            robots.append(QJsonObject{{"id", id}, {"name", QStringLiteral("Robot %1").arg(r)}});
            remembered += (r > 1 ? ", " : "") + id.toUtf8();
        }
        workspaces.append(
            QJsonObject{{"host", host},
                        {"name", QStringLiteral("Workspace %1").arg(w)},
                        {"users", QJsonArray{QJsonObject{{"identity", "bench@example.test"},
                                                         {"password", "bench-secret"}}}},
                        {"robots", robots}});
        yaml += "  " + host.toUtf8() + ":\n    identity: bench@example.test\n" +
                "    password: YmVuY2gtc2VjcmV0\n    robots: [" + remembered + "]\n";
    }
    const QJsonObject scenario{
        {"behaviour", QJsonObject{{"logIntervalMs", 50},
                                  {"logMessages", QJsonArray{"processing queue item 1234 of "
                                                             "the nightly invoice batch"}}}},
        {"workspaces", workspaces}};
    QFile file(dir + QStringLiteral("/scenario.json"));
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(scenario).toJson());
    QDir().mkpath(ConfigPaths::configDir());
    QFile credentials(ConfigPaths::credentialsYaml());
    credentials.open(QIODevice::WriteOnly);
    credentials.write(yaml);
}

} // namespace

int main(int argc, char *argv[])
{
    QTemporaryDir root;
    Bench::useOffscreenHome(root.path());
    Bench::useSimulator(LF_SIM_BIN_DIR, root.path());

    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resources);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 30;
    writeFixtures(root.path());

    Bench::Tray tray;
    ConnectDialog window(&tray, true);

    auto connectedCount = [&window] {
        int n = 0;
        for (Workspace *ws : window.allWorkspaces()) {
            for (Session *s : std::as_const(ws->sessions))
                n += s->connected ? 1 : 0;
        }
        return n;
    };

    QElapsedTimer clock;
    clock.start();
    Bench::waitFor([&] { return connectedCount() >= Workspaces * RobotsPerWorkspace; }, 60000, 50);
    const int connected = connectedCount();
    std::printf("connected %d of %d robots in %.1f s\n", connected, Workspaces * RobotsPerWorkspace,
                clock.elapsed() / 1000.0);

    // The longest gap between two ticks of a 5 ms ticker, less the period, is
    // the longest time the event loop was busy with something else.
    Bench::StallWatch stalls;
    const double cpuBefore = cpuSeconds();
    const double rssBefore = Bench::residentMiB();
    QElapsedTimer window_clock;
    window_clock.start();
    stalls.start();
    QTimer::singleShot(seconds * 1000, &app, &QCoreApplication::quit);
    app.exec();
    const double wall = window_clock.nsecsElapsed() / 1e9;
    const double cpu = cpuSeconds() - cpuBefore;

    std::printf("measured %.1f s with %d robots connected\n", wall, connectedCount());
    std::printf("  longest event-loop stall : %6.1f ms (target <= 100)\n", stalls.longestMs());
    std::printf("  CPU share of one core    : %6.1f %%\n", 100.0 * cpu / wall);
    std::printf("  resident memory          : %6.1f MiB at the start, %.1f MiB at the end\n",
                rssBefore, Bench::residentMiB());
    window.exit();
    return connected == Workspaces * RobotsPerWorkspace ? 0 : 1;
}
