#include "childprocesses.h"
#include "runguard.h"
#include "standardstreams.h"
#include "startoptions.h"
#include "translation.h"
#include "tray.h"
#include "traywait.h"
#include "unixsignals.h"

#include <QApplication>
#include <QMessageBox>
#include <QSystemTrayIcon>
#include <QTranslator>

#include <cstdio>

namespace {
const QString ApplicationKey = QStringLiteral("Sx1IuD0nZd5RxR9vTb9OuU8tHt6VwM4f");
// How long a start at login waits for the desktop's panel to offer a tray.
constexpr int TrayWaitMs = 30000;
constexpr int TrayPollMs = 1000;
} // namespace

int main(int argc, char *argv[])
{
    // Before anything opens a file or a socket: a closed standard stream
    // must not become, say, the display connection.
    if (!ensureStandardStreams())
        return 1;

    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::Round);

    RunGuard guard(ApplicationKey);
    if (!guard.tryToRun()) {
        if (guard.errorString().isEmpty())
            return 0; // another instance of this user runs
        std::fprintf(stderr,
                     "lumenforge-tray: cannot tell whether Lumenforge is already running: %s\n",
                     qPrintable(guard.errorString()));
        return 1;
    }

    // Whatever the children start stays ours (orphans come to this process,
    // not to init), and ends with this process however it ends. The watchdog
    // is forked while this process still has a single thread.
    becomeChildSubreaper();
    startChildWatchdog();

    Q_INIT_RESOURCE(resources);

    StartOptions::record(argc, argv);
    QApplication app(argc, argv);

    // Every text from here on, the no-tray message too, in the user's
    // language (LC_ALL, LC_MESSAGES, LANG) when the program has it.
    QTranslator qtTranslator;
    installQtTranslation(&qtTranslator, QLocale::system());
    QTranslator translator;
    installTranslation(&translator, QLocale::system());

    // SIGTERM, SIGINT and SIGHUP (a desktop logout) take the same way out as
    // the tray menu's Quit, whenever they come: also while a modal dialog
    // (the no-tray message, a child's prompt) runs an event loop of its own.
    // Before the tray exists they end whatever loop runs and main returns.
    UnixSignalWatcher signalWatcher;
    Tray *running = nullptr;
    bool quitAsked = false;
    QObject::connect(&signalWatcher, &UnixSignalWatcher::quitRequested, &app, [&] {
        quitAsked = true;
        if (running)
            QMetaObject::invokeMethod(running, "quit");
        else
            QCoreApplication::exit(0);
    });

    // Started at login, the panel may not be up yet: wait for its tray (and
    // leave Qt's question until a panel is there). Otherwise ask once.
    bool trayAvailable = false;
    if (StartOptions::autoStart()) {
        bool interrupted = false;
        trayAvailable = waitForSystemTray(TrayWaitMs, TrayPollMs, &signalWatcher, &interrupted);
        if (interrupted || quitAsked)
            return 0;
    } else {
        trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    }
    if (!trayAvailable) {
        QMessageBox::critical(nullptr, QObject::tr("Lumenforge"),
                              QObject::tr("Lumenforge couldn't detect any system tray on "
                                          "this system."),
                              QMessageBox::Ok, QMessageBox::NoButton);
        return quitAsked ? 0 : 1;
    }

    QApplication::setQuitOnLastWindowClosed(false);

    // Reaps the orphans adopted meanwhile; once the tray is gone, it ends
    // what the children left running.
    OrphanReaper orphanReaper;

    Tray tray;
    tray.hide();
    running = &tray;
    if (quitAsked)
        QMetaObject::invokeMethod(&tray, "quit", Qt::QueuedConnection);

    const int status = app.exec();
    running = nullptr;
    return status;
}
