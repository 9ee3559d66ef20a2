#pragma once

class UnixSignalWatcher;

// Started at login, the program may come up before the desktop's panel. Waits
// for a system tray to appear, checking once every `intervalMs`, for at most
// `timeoutMs`, while the event loop keeps running. Returns whether a tray is
// available; gives up early when `watcher` reports a quit request, and then
// sets *interrupted.
bool waitForSystemTray(int timeoutMs, int intervalMs, UnixSignalWatcher *watcher,
                       bool *interrupted);
