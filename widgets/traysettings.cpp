#include "traysettings.h"

#include <QDir>

QString traySettingsPath(const QString &home)
{
    return home + QStringLiteral("/.config/lumenforge/tray/tray.ini");
}

QSettings *const traySettings =
    new QSettings(traySettingsPath(QDir::homePath()), QSettings::IniFormat);
