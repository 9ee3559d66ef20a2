#pragma once

#include <QDir>
#include <QString>

// Where the program keeps its state: everything lives under
// ~/.config/lumenforge/ of the home directory the call sees. Each function
// takes the home directory from QDir::homePath() at the time of the call, so
// a test that changes HOME gets its own tree.
namespace ConfigPaths {

// ~/.config/lumenforge
inline QString configDir(const QString &home = QDir::homePath())
{
    return home + QStringLiteral("/.config/lumenforge");
}

// The workspaces the user signed into, shared with lumenforge-robot.
inline QString credentialsYaml(const QString &home = QDir::homePath())
{
    return configDir(home) + QStringLiteral("/credentials.yaml");
}

// The credentials file of an older release; only ever read.
inline QString credentialsJson(const QString &home = QDir::homePath())
{
    return configDir(home) + QStringLiteral("/credentials.json");
}

// The tray's own settings: window position, size and maximised state.
inline QString traySettingsFile(const QString &home = QDir::homePath())
{
    return configDir(home) + QStringLiteral("/tray/tray.ini");
}

// One empty "<robot id>.lock" file per robot in lock mode.
inline QString robotLockDir(const QString &home = QDir::homePath())
{
    return configDir(home) + QStringLiteral("/tray/robots");
}

// The robots' log folders, one level per workspace and one per robot; written
// by the robot programs, only opened by the tray.
inline QString logsDir(const QString &home = QDir::homePath())
{
    return configDir(home) + QStringLiteral("/logs");
}

} // namespace ConfigPaths
