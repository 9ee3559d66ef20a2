// Start-up benchmark: the time from starting a program to its main window
// being mapped on the X display, and the program's peak memory at that
// moment, for lumenforge-tray with ten stored workspaces and for a minimal Qt
// Widgets program showing one window of the same size, side by side.
//
//   bench_startup TRAY MINIMAL [ROUNDS] [WORKSPACES] [TIMEOUT-S]
//
// (10 stored workspaces by default; a window not mapped within TIMEOUT-S,
// 15 by default, is reported as such.) WORKSPACES may list several counts,
// comma-separated ("600,3000,9000"): each round then measures each count,
// interleaved, and the figures of each are printed.
//
// Needs DISPLAY with a tray host (bench/startup/run.sh provides both). Every
// round gives each program a fresh HOME, TMPDIR and XDG_RUNTIME_DIR.
#include "benchsupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <poll.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

// The figures of one launch. Each stays at -1 when its moment was not reached: ms and peakMiB when
// no window of the awaited title was mapped in time, quitMs when the program did not start or did
// not end within 60 s of SIGTERM.
struct Sample
{
    double ms = -1;
    double peakMiB = -1;
    double quitMs = -1; // from SIGTERM to the program's end
};

// Reads the window's WM_NAME, up to 256 32-bit units, as UTF-8. With no reply it returns an empty
// string, so such a window never matches a title.
QString windowName(xcb_connection_t *c, xcb_window_t window)
{
    xcb_get_property_cookie_t cookie =
        xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(c, cookie, nullptr);
    if (!reply)
        return QString();
    QString name = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply)),
                                     xcb_get_property_value_length(reply));
    free(reply);
    return name;
}

// Starts `program` with a fresh HOME, TMPDIR and XDG_RUNTIME_DIR under `root`, and times from
// start() to the first MapNotify of a window named `title`. At that moment it reads the child's
// VmHWM, then sends SIGTERM and times the exit. The child has ended before `root` and its files
// are removed.
Sample measure(xcb_connection_t *c, const QString &program, const QString &title, int workspaces,
               int timeoutMs)
{
    QTemporaryDir root;
    const QString home = root.filePath(QStringLiteral("home"));
    QDir().mkpath(home + QStringLiteral("/.config/lumenforge"));
    QDir().mkpath(root.filePath(QStringLiteral("tmp")));
    QDir().mkpath(root.filePath(QStringLiteral("run")));
    // XDG_RUNTIME_DIR has to be private to its owner, hence mode 0700.
    QFile::setPermissions(root.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // With 0 workspaces, as for the minimal program, no credentials file is written.
    if (workspaces > 0) {
        QFile file(home + QStringLiteral("/.config/lumenforge/credentials.yaml"));
        file.open(QIODevice::WriteOnly);
        file.write(Bench::storedWorkspacesYaml(workspaces));
    }
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("TMPDIR"), root.filePath(QStringLiteral("tmp")));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root.filePath(QStringLiteral("run")));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/.config"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("disabled:"));

    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.setStandardOutputFile(QProcess::nullDevice());

    // Drop events left over from the previous round.
    while (xcb_generic_event_t *old = xcb_poll_for_event(c))
        free(old);

    Sample sample;
    QElapsedTimer clock;
    clock.start();
    child.start(program, {});
    // A program that fails to start yields a Sample with every figure at -1.
    if (!child.waitForStarted(5000))
        return sample;

    pollfd pfd{xcb_get_file_descriptor(c), POLLIN, 0};
    // Runs until the window is seen or the timeout has passed. When no event is queued, poll waits
    // at most 50 ms on the connection's socket, so the loop neither spins nor overshoots the
    // timeout by more than that.
    while (clock.elapsed() < timeoutMs && sample.ms < 0) {
        xcb_generic_event_t *event = xcb_poll_for_event(c);
        if (!event) {
            ::poll(&pfd, 1, 50);
            continue;
        }
        // The top bit of response_type marks events sent with SendEvent. Masking it lets those
        // count as map notifications too.
        if ((event->response_type & ~0x80) == XCB_MAP_NOTIFY) {
            const double at = double(clock.nsecsElapsed()) / 1e6;
            auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
            // Other top-level windows mapped meanwhile are skipped by their title. The time is
            // taken before the name's round trip, so that round trip is not counted.
            if (windowName(c, map->window) == title) {
                sample.ms = at;
                // VmHWM is the child's peak resident size so far, read while the child still runs.
                sample.peakMiB = Bench::statusMiB("VmHWM:", child.processId());
            }
        }
        free(event);
    }
    QElapsedTimer quitting;
    quitting.start();
    child.terminate();
    // A clean exit gets up to 60 s. Otherwise the child is killed and quitMs stays -1.
    if (child.waitForFinished(60000))
        sample.quitMs = double(quitting.nsecsElapsed()) / 1e6;
    else {
        child.kill();
        child.waitForFinished(5000);
    }
    return sample;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s TRAY MINIMAL [ROUNDS] [WORKSPACES[,...]] [TIMEOUT-S]\n",
                     argv[0]);
        return 2;
    }
    // ROUNDS defaults to 10 and TIMEOUT-S to 15. A non-numeric argument becomes 0 through toInt.
    const int rounds = args.size() > 3 ? args.at(3).toInt() : 10;
    QList<int> counts;
    // For example, "600,3000,9000" gives counts {600, 3000, 9000}. The tray keeps one Figures
    // entry per count, in that order.
    for (const QString &count : (args.size() > 4 ? args.at(4) : QStringLiteral("10")).split(','))
        counts.append(count.toInt());
    const int timeoutMs = (args.size() > 5 ? args.at(5).toInt() : 15) * 1000;

    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    // Substructure notification on the root window delivers a MapNotify for every top-level window
    // mapped on this screen, which is what measure() waits for.
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    // The figures of one program, round by round. `unmapped` counts the rounds in which no window
    // appeared.
    struct Figures
    {
        std::vector<double> ms, mem, quit;
        int unmapped = 0;
    };
    Figures minimal;
    std::vector<Figures> tray(counts.size());
    // One warm-up round each, not counted (page cache, font cache).
    measure(c, args.at(2), QStringLiteral("Minimal Window"), 0, timeoutMs);
    // The tray's warm-up uses only the first count.
    measure(c, args.at(1), QStringLiteral("Lumenforge Connect"), counts.first(), timeoutMs);
    for (int i = 0; i < rounds; ++i) {
        const Sample m = measure(c, args.at(2), QStringLiteral("Minimal Window"), 0, timeoutMs);
        // A missing baseline window ends the benchmark, since every ratio below divides by its
        // figures.
        if (m.ms < 0) {
            std::fprintf(stderr, "round %d: the minimal window was not mapped\n", i + 1);
            return 1;
        }
        minimal.ms.push_back(m.ms);
        minimal.mem.push_back(m.peakMiB);
        for (qsizetype k = 0; k < counts.size(); ++k) {
            const Sample t = measure(c, args.at(1), QStringLiteral("Lumenforge Connect"),
                                     counts.at(k), timeoutMs);
            Figures &f = tray[size_t(k)];
            // The quit time is kept even for a round with no window, so the summary can still
            // report how long SIGTERM took.
            if (t.quitMs >= 0)
                f.quit.push_back(t.quitMs);
            if (t.ms < 0) {
                ++f.unmapped;
                std::fprintf(stderr, "round %d: no window with %d workspaces within %d s\n", i + 1,
                             counts.at(k), timeoutMs / 1000);
                continue;
            }
            f.ms.push_back(t.ms);
            f.mem.push_back(t.peakMiB);
        }
    }
    xcb_disconnect(c);

    const double m = Bench::median(minimal.ms), mm = Bench::median(minimal.mem);
    std::printf("start-up to the main window mapped, median of %d rounds\n", rounds);
    std::printf("  minimal Qt Widgets window : %8.1f ms  peak %6.1f MiB\n", m, mm);
    bool allMapped = true;
    for (qsizetype k = 0; k < counts.size(); ++k) {
        const Figures &f = tray[size_t(k)];
        // When no round of a count mapped its window, only the SIGTERM median is printed. It is -1
        // if the program never exited in time.
        if (f.ms.empty()) {
            allMapped = false;
            std::printf("  lumenforge-tray, %5d ws : not mapped within %d s; SIGTERM then took "
                        "%.1f ms\n",
                        counts.at(k), timeoutMs / 1000, Bench::median(f.quit));
            continue;
        }
        const double t = Bench::median(f.ms), tm = Bench::median(f.mem);
        std::printf("  lumenforge-tray, %5d ws : %8.1f ms  peak %6.1f MiB  ratio %.2f (target <= "
                    "1.5)  memory ratio %.2f  SIGTERM to exit %.1f ms\n",
                    counts.at(k), t, tm, t / m, tm / mm, Bench::median(f.quit));
    }
    // The exit status is 1 only when some count never mapped in any round. A count that failed in
    // some rounds and mapped in others still passes.
    return allMapped ? 0 : 1;
}
