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
//
// The file holds nothing secret but is kept private like every file of the
// program: before the object writes it (from the event loop, or through
// syncTraySettings()), missing folders are created 0700 and a missing file
// 0600, whatever the umask; after the write the file is 0600. Folders that
// exist keep their mode.
QSettings *openTraySettings(const QString &path);

// Writes pending changes of a settings object from openTraySettings() now,
// as the event loop would (QSettings::sync() alone would skip the modes).
void syncTraySettings(QSettings &settings);

// Creates the folders of path (0700) and an empty file at path (0600) when
// missing; an existing file is left alone and a link never followed.
// Returns why it failed, or an empty text.
QString prepareTraySettingsFile(const QString &path);
