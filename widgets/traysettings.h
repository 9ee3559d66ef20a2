#pragma once

#include <QSettings>

// The one settings object of the program, on ~/.config/lumenforge/tray/tray.ini
// (INI format). It is built on first use, from the home directory the process
// has then, and never destroyed; QSettings writes changes back from the event
// loop. Nothing is opened before that first use, so main() runs before any
// settings file is touched.
//
// A tray.ini that exists but is not a regular file (a FIFO, a device, a
// directory) is never opened: reading a FIFO would block the program. The
// settings then live in memory only, and the window state is not kept.
//
// Use it as a pointer: traySettings->value(...), *traySettings.
class TraySettingsHandle
{
public:
    constexpr TraySettingsHandle() = default;

    QSettings *get() const;
    QSettings *operator->() const { return get(); }
    QSettings &operator*() const { return *get(); }
};

extern const TraySettingsHandle traySettings;

// Path of the settings file for the given home directory.
QString traySettingsPath(const QString &home);

// A settings object on the INI file at path, or, when something other than a
// regular file (or a link to one) is at path, one that keeps its values in
// memory and never touches the file. The caller owns it.
QSettings *openTraySettings(const QString &path);
