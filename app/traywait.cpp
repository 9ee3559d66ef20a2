#include "traywait.h"

#include "unixsignals.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QSystemTrayIcon>
#include <QTimer>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {
const QString WatcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
// A watcher that does not answer within this is taken as absent for now.
constexpr int WatcherCallMs = 500;

struct FreeDeleter
{
    void operator()(void *p) const { std::free(p); }
};
template <typename T> using XcbReply = std::unique_ptr<T, FreeDeleter>;
} // namespace

bool statusNotifierHostRegistered()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return false;
    QDBusMessage get = QDBusMessage::createMethodCall(
        WatcherService, QStringLiteral("/StatusNotifierWatcher"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    // Only a watcher that runs counts: never have the bus start one.
    get.setAutoStartService(false);
    get << WatcherService << QStringLiteral("IsStatusNotifierHostRegistered");
    const QDBusMessage reply = bus.call(get, QDBus::Block, WatcherCallMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return qvariant_cast<QDBusVariant>(reply.arguments().constFirst()).variant().toBool();
}

bool xembedTrayOwned()
{
    const auto *x11 =
        qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    // A tray on any screen of the display means the panel is up; Qt then
    // decides whether it is on ours.
    const int screens = xcb_setup_roots_length(xcb_get_setup(connection));
    for (int screen = 0; screen < screens; ++screen) {
        const QByteArray name = "_NET_SYSTEM_TRAY_S" + QByteArray::number(screen);
        const XcbReply<xcb_intern_atom_reply_t> atom(xcb_intern_atom_reply(
            connection,
            xcb_intern_atom(connection, 1, static_cast<uint16_t>(name.size()), name.constData()),
            nullptr));
        if (!atom || atom->atom == XCB_ATOM_NONE)
            continue;
        const XcbReply<xcb_get_selection_owner_reply_t> owner(xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, atom->atom), nullptr));
        if (owner && owner->owner != XCB_WINDOW_NONE)
            return true;
    }
    return false;
}

bool trayHostPresent()
{
    return statusNotifierHostRegistered() || xembedTrayOwned();
}

bool waitForSystemTray(int timeoutMs, int intervalMs, UnixSignalWatcher *watcher, bool *interrupted)
{
    *interrupted = false;
    // Qt answers whether a D-Bus tray exists once and keeps the answer: asked
    // before the panel's watcher is up, it would never see the tray.
    const auto available = [] {
        return trayHostPresent() && QSystemTrayIcon::isSystemTrayAvailable();
    };
    if (available())
        return true;

    QDeadlineTimer deadline(timeoutMs);
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(intervalMs);
    bool appeared = false;
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        appeared = available();
        if (appeared || deadline.hasExpired())
            loop.quit();
    });
    if (watcher) {
        QObject::connect(watcher, &UnixSignalWatcher::quitRequested, &loop, [&] {
            *interrupted = true;
            loop.quit();
        });
    }
    tick.start();
    loop.exec();
    if (*interrupted)
        return false;
    // Out of time: Qt has the last word, whatever the panels showed.
    return appeared || QSystemTrayIcon::isSystemTrayAvailable();
}
