// Memory per connection: signs in to a simulated workspace, then connects and
// disconnects one robot again and again, and prints resident memory after 0,
// 100, 200 and 300 cycles (and the growth per cycle after the first 100).
//
//   bench_connections [CYCLES]      (default 300; offscreen, private HOME)
#include "benchsupport.h"
#include "configpaths.h"
#include "connectdialog.h"
#include "records.h"
#include "robotstree.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTreeWidgetItem>

#include <cstdio>
#include <cstdlib>
#include <malloc.h>

namespace {

// Bytes the heap has handed out and not taken back: what the program holds,
// apart from what the allocator keeps for reuse.
double heapInUseMiB()
{
    // mallinfo2() is glibc's heap summary, and uordblks is the bytes currently allocated; dividing
    // by 1024 twice gives MiB, so 3145728 bytes reads as 3.00.
    return double(mallinfo2().uordblks) / (1024.0 * 1024.0);
}

} // namespace

int main(int argc, char *argv[])
{
    // The private home and the simulator are set up before QApplication is constructed, so the
    // application starts with them from its first step.
    QTemporaryDir root;
    Bench::useOffscreenHome(root.path());
    Bench::useSimulator(LF_SIM_BIN_DIR, root.path());

    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resources);
    // A non-numeric argument reads as 0 through atoi, so no cycles run and only the starting
    // figures are printed.
    const int cycles = argc > 1 ? std::atoi(argv[1]) : 300;

    // The simulator's world is one workspace with one user and the one robot "r-1" that the cycles
    // drive, with its log written every 20 ms.
    const QJsonObject scenario{
        {"behaviour", QJsonObject{{"logIntervalMs", 20}, {"logLimit", 20}}},
        {"workspaces",
         QJsonArray{QJsonObject{
             {"host", "ws.example.test"},
             {"name", "Bench Workspace"},
             {"users", QJsonArray{QJsonObject{{"identity", "bench@example.test"},
                                              {"password", "bench-secret"}}}},
             {"robots", QJsonArray{QJsonObject{{"id", "r-1"}, {"name", "Robot 1"}}}}}}}};
    QFile file(root.path() + QStringLiteral("/scenario.json"));
    file.open(QIODevice::WriteOnly);
    file.write(QJsonDocument(scenario).toJson());
    file.close();
    // ConfigPaths reads HOME at call time, so these stored credentials land in the private tree
    // and let the window sign in on its own at start.
    QDir().mkpath(ConfigPaths::configDir());
    QFile credentials(ConfigPaths::credentialsYaml());
    credentials.open(QIODevice::WriteOnly);
    credentials.write("credentials:\n  ws.example.test:\n    identity: bench@example.test\n"
                      "    password: YmBqW7ozy4VhygV3\n    robots: []\n");
    credentials.close();

    Bench::Tray tray;
    ConnectDialog window(&tray, true);
    Workspace *ws = window.current();
    // On a timeout, the printout shows how far the sign-in got: the workspace count, the login's
    // workspace, whether a dialog is up, and the label texts of every other visible top-level
    // window.
    if (!Bench::waitFor([&] { return !window.signedInByName().isEmpty(); })) {
        std::printf("the sign-in did not complete (%d workspaces, login %s, dialog %d)\n",
                    int(window.allWorkspaces().size()),
                    ws->login ? qPrintable(ws->login->workspace) : "none",
                    int(window.isDialogShown()));
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w != &window && w->isVisible()) {
                for (QLabel *label : w->findChildren<QLabel *>())
                    std::printf("  %s\n", qPrintable(label->text()));
            }
        }
        return 1;
    }
    // The row is found by the robot id kept in column 0's UserRole data, not by its position under
    // the first top-level item.
    QTreeWidgetItem *header = ws->tree->topLevelItem(0);
    TreeItem *row = nullptr;
    for (int i = 0; i < header->childCount(); ++i) {
        if (header->child(i)->data(0, Qt::UserRole).toString() == QLatin1String("r-1"))
            row = treeItemOf(ws->tree, header->child(i));
    }
    if (!row)
        return 1;

    // Both lists start with the figure before any cycle, so entry k holds the figure after 100·k
    // cycles.
    QList<double> resident{Bench::residentMiB()};
    QList<double> heap{heapInUseMiB()};
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        row->connectAct()->trigger();
        // A cycle counts as connected only when the session is connected and its log view already
        // holds more than 5 blocks, so robot output has really passed through the view.
        if (!Bench::waitFor([&] {
                const Session *s = ws->sessions.value(QStringLiteral("r-1"));
                return s && s->connected && s->logView && s->logView->document()->blockCount() > 5;
            })) {
            std::printf("cycle %d: the robot did not connect\n", cycle);
            return 1;
        }
        row->disconnectAct()->trigger();
        // A predicate that is never true makes waitFor simply run the event loop for a short
        // while.
        Bench::waitFor([] { return false; }, 5); // deferred deletions
        // Figures are taken only every 100th cycle, so cycles past the last multiple of 100 are
        // not sampled.
        if (cycle % 100 == 0) {
            resident.append(Bench::residentMiB());
            heap.append(heapInUseMiB());
            if (qEnvironmentVariableIsSet("LF_BENCH_COUNT_OBJECTS"))
                std::printf("  cycle %d: %d widgets, %d children of the window\n", cycle,
                            int(QApplication::allWidgets().size()), int(window.children().size()));
        }
    }
    std::printf("resident memory after 0, 100, 200, ... connect/disconnect cycles (MiB):");
    for (double mib : resident)
        std::printf(" %.1f", mib);
    std::printf("\nheap in use after the same cycles (MiB):");
    for (double mib : heap)
        std::printf(" %.2f", mib);
    std::printf("\n");
    // This skips the first 100 cycles. With 300 cycles the list holds 4 entries, so a rise from
    // 50.0 to 52.0 MiB between entries 1 and 3 gives 2.0·1024/(100·2) = 10.24 KiB a cycle.
    if (resident.size() >= 3)
        std::printf("growth per cycle after the first 100: %.1f KiB\n",
                    (resident.constLast() - resident.at(1)) * 1024.0 /
                        (100.0 * (resident.size() - 2)));
    // _Exit runs no destructors and no exit handlers, so neither window.exit() nor the widgets'
    // teardown happens.
    if (qEnvironmentVariableIsSet("LF_BENCH_EXIT_EARLY"))
        std::_Exit(0); // leaves what the window holds to a heap profiler's "leaked"
    window.exit();
    return 0;
}
