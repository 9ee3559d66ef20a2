#pragma once

class UnixSignalWatcher;

// Whether a panel offers a system tray: a StatusNotifierItem host on the
// session bus, or (on X11) a tray owning the system tray selection. Looked up
// directly, without asking Qt, which keeps its first answer about a D-Bus
// tray for the life of the process.
bool statusNotifierHostRegistered();
bool xembedTrayOwned();
bool trayHostPresent();

// Started at login, the program may come up before the desktop's panel. Waits
// for a system tray to appear, checking once every `intervalMs`, for at most
// `timeoutMs`, while the event loop keeps running; asks Qt only once a panel
// is there. Returns whether a tray is available; gives up early when
// `watcher` reports a quit request, and then sets *interrupted.
bool waitForSystemTray(int timeoutMs, int intervalMs, UnixSignalWatcher *watcher,
                       bool *interrupted);
