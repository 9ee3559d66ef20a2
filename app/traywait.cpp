#include "traywait.h"

#include "unixsignals.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QSystemTrayIcon>
#include <QTimer>

bool waitForSystemTray(int timeoutMs, int intervalMs, UnixSignalWatcher *watcher, bool *interrupted)
{
    *interrupted = false;
    if (QSystemTrayIcon::isSystemTrayAvailable())
        return true;

    QDeadlineTimer deadline(timeoutMs);
    QEventLoop loop;
    QTimer tick;
    tick.setInterval(intervalMs);
    QObject::connect(&tick, &QTimer::timeout, &loop, [&] {
        if (QSystemTrayIcon::isSystemTrayAvailable() || deadline.hasExpired())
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
    return !*interrupted && QSystemTrayIcon::isSystemTrayAvailable();
}
