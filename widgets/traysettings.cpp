#include "traysettings.h"

#include "configpaths.h"

#include <QCoreApplication>

#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLoggingCategory>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcTraySettings, "lumenforge.settings")

namespace {

// An INI settings object that keeps its file private. QSettings writes from
// the event loop (an UpdateRequest event to itself) and, when its folder is
// missing, creates it with the umask's mode; for a new file it takes the
// umask's mode too. Before such a write the folders are made 0700 and an
// empty file 0600, whose mode each later (atomic) write then copies.
class PrivateSettings : public QSettings
{
public:
    explicit PrivateSettings(const QString &path) : QSettings(path, QSettings::IniFormat) {}

protected:
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::UpdateRequest)
            return QSettings::event(event);
        if (const QString problem = prepareTraySettingsFile(fileName()); !problem.isEmpty())
            qCWarning(lcTraySettings, "%s", qUtf8Printable(problem));
        const bool handled = QSettings::event(event);
        if (QFileInfo(fileName()).isFile()) {
            if (const QString problem = ConfigPaths::makeFilePrivate(fileName());
                !problem.isEmpty())
                qCWarning(lcTraySettings, "%s", qUtf8Printable(problem));
        }
        return handled;
    }
};

} // namespace

QString prepareTraySettingsFile(const QString &path)
{
    if (path.isEmpty())
        return {};
    if (QString problem = ConfigPaths::makePrivateDirs(QFileInfo(path).absolutePath());
        !problem.isEmpty())
        return problem;
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return errno == EEXIST ? QString() : qt_error_string(errno);
    const bool ok = ::fchmod(fd, S_IRUSR | S_IWUSR) == 0;
    QString reason = ok ? QString() : qt_error_string(errno);
    ::close(fd);
    return reason;
}

void syncTraySettings(QSettings &settings)
{
    QEvent update(QEvent::UpdateRequest);
    QCoreApplication::sendEvent(&settings, &update);
}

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
    return new PrivateSettings(path);
}

QSettings *TraySettingsHandle::get() const
{
    // Built on first use; lives as long as the process.
    static QSettings *const settings = openTraySettings(traySettingsPath(QDir::homePath()));
    return settings;
}
