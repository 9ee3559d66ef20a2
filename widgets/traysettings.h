#pragma once

#include <QSettings>

// The one settings object of the program, on ~/.config/lumenforge/tray/tray.ini
// (INI format). It is created during static initialisation from the home
// directory the process starts with and is never destroyed; QSettings writes
// changes back from the event loop.
extern QSettings *const traySettings;

// Path of the settings file for the given home directory.
QString traySettingsPath(const QString &home);
