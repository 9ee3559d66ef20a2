// Start-up benchmark: the time from starting a program to its main window
// being mapped on the X display, and the program's peak memory at that
// moment, for lumenforge-tray with ten stored workspaces and for a minimal Qt
// Widgets program showing one window of the same size, side by side.
//
//   bench_startup TRAY MINIMAL [ROUNDS] [WORKSPACES]   (10 stored workspaces by default)
//
// Needs DISPLAY with a tray host (bench/startup/run.sh provides both). Every
// round gives each program a fresh HOME, TMPDIR and XDG_RUNTIME_DIR.
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <poll.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

struct Sample
{
    double ms = -1;
    double peakMiB = -1;
};

QString windowName(xcb_connection_t *c, xcb_window_t window)
{
    xcb_get_property_cookie_t cookie =
        xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256);
    xcb_get_property_reply_t *reply = xcb_get_property_reply(c, cookie, nullptr);
    if (!reply)
        return QString();
    const QString name = QString::fromUtf8(static_cast<const char *>(xcb_get_property_value(reply)),
                                           xcb_get_property_value_length(reply));
    free(reply);
    return name;
}

double peakMiB(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

QByteArray storedWorkspaces(int count)
{
    QByteArray yaml = "credentials:\n";
    for (int i = 1; i <= count; ++i) {
        yaml += "  ws" + QByteArray::number(i) + ".lumenforge.io:\n" + "    identity: user" +
                QByteArray::number(i) + "@example.com\n" + "    password: c2VjcmV0LXBhc3N3b3Jk\n" +
                "    robots: [r1, r2]\n";
    }
    return yaml;
}

Sample measure(xcb_connection_t *c, const QString &program, const QString &title, int workspaces)
{
    QTemporaryDir root;
    const QString home = root.filePath(QStringLiteral("home"));
    QDir().mkpath(home + QStringLiteral("/.config/lumenforge"));
    QDir().mkpath(root.filePath(QStringLiteral("tmp")));
    QDir().mkpath(root.filePath(QStringLiteral("run")));
    QFile::setPermissions(root.filePath(QStringLiteral("run")),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    if (workspaces > 0) {
        QFile file(home + QStringLiteral("/.config/lumenforge/credentials.yaml"));
        file.open(QIODevice::WriteOnly);
        file.write(storedWorkspaces(workspaces));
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
    if (!child.waitForStarted(5000))
        return sample;

    pollfd pfd{xcb_get_file_descriptor(c), POLLIN, 0};
    while (clock.elapsed() < 15000 && sample.ms < 0) {
        xcb_generic_event_t *event = xcb_poll_for_event(c);
        if (!event) {
            ::poll(&pfd, 1, 50);
            continue;
        }
        if ((event->response_type & ~0x80) == XCB_MAP_NOTIFY) {
            const double at = clock.nsecsElapsed() / 1e6;
            auto *map = reinterpret_cast<xcb_map_notify_event_t *>(event);
            if (windowName(c, map->window) == title) {
                sample.ms = at;
                sample.peakMiB = peakMiB(child.processId());
            }
        }
        free(event);
    }
    child.terminate();
    if (!child.waitForFinished(5000)) {
        child.kill();
        child.waitForFinished(5000);
    }
    return sample;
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
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: %s TRAY MINIMAL [ROUNDS]\n", argv[0]);
        return 2;
    }
    const int rounds = args.size() > 3 ? args.at(3).toInt() : 10;
    const int stored = args.size() > 4 ? args.at(4).toInt() : 10;

    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X display\n");
        return 2;
    }
    xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, screen->root, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);

    std::vector<double> trayMs, minimalMs, trayMem, minimalMem;
    // One warm-up round each, not counted (page cache, font cache).
    measure(c, args.at(2), QStringLiteral("Minimal Window"), 0);
    measure(c, args.at(1), QStringLiteral("Lumenforge Connect"), stored);
    for (int i = 0; i < rounds; ++i) {
        const Sample minimal = measure(c, args.at(2), QStringLiteral("Minimal Window"), 0);
        const Sample tray = measure(c, args.at(1), QStringLiteral("Lumenforge Connect"), stored);
        if (minimal.ms < 0 || tray.ms < 0) {
            std::fprintf(stderr, "round %d: a window was not mapped\n", i + 1);
            return 1;
        }
        minimalMs.push_back(minimal.ms);
        trayMs.push_back(tray.ms);
        minimalMem.push_back(minimal.peakMiB);
        trayMem.push_back(tray.peakMiB);
    }
    xcb_disconnect(c);

    const double t = median(trayMs), m = median(minimalMs);
    const double tm = median(trayMem), mm = median(minimalMem);
    std::printf("start-up to the main window mapped, median of %d rounds\n", rounds);
    std::printf("  minimal Qt Widgets window : %7.1f ms  peak %6.1f MiB\n", m, mm);
    std::printf("  lumenforge-tray, %2d ws    : %7.1f ms  peak %6.1f MiB\n", stored, t, tm);
    std::printf("  ratio (target <= 1.5)     : %7.2f      memory ratio (target <= 2) %.2f\n", t / m,
                tm / mm);
    return 0;
}
