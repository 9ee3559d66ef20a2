#include "traysettings.h"

#include "configpaths.h"

#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcTraySettings, "lumenforge.settings")

const TraySettingsHandle traySettings;

QString traySettingsPath(const QString &home)
{
    return ConfigPaths::traySettingsFile(home);
}

QSettings *openTraySettings(const QString &path)
{
    const QFileInfo info(path);
    if (info.exists() && !info.isFile()) {
        qCDebug(lcTraySettings) << "not a regular file, window state is not kept:" << path;
        return new QSettings(QString(), QSettings::IniFormat);
    }
    return new QSettings(path, QSettings::IniFormat);
}

QSettings *TraySettingsHandle::get() const
{
    // Built on first use; lives as long as the process.
    static QSettings *const settings = openTraySettings(traySettingsPath(QDir::homePath()));
    return settings;
}
