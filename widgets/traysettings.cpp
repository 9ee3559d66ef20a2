#include "traysettings.h"

#include "configpaths.h"

#include <QDir>

QString traySettingsPath(const QString &home)
{
    return ConfigPaths::traySettingsFile(home);
}

QSettings *const traySettings =
    new QSettings(traySettingsPath(QDir::homePath()), QSettings::IniFormat);
