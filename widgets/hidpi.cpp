#include "hidpi.h"

#include <QFile>
#include <QGuiApplication>
#include <QtMath>

namespace HiDpi {

namespace {

// The ratios the images are drawn at, beside the 1x file.
constexpr int HighestRatio = 3;

// `path` with @Nx before its extension.
QString atRatio(const QString &path, int n)
{
    qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < path.lastIndexOf(QLatin1Char('/')))
        dot = path.size();
    return QString(path).insert(dot, QStringLiteral("@%1x").arg(n));
}

bool disabled()
{
    static const bool off = !qEnvironmentVariableIsEmpty("QT_HIGHDPI_DISABLE_2X_IMAGE_LOADING");
    return off;
}

} // namespace

qreal ratio()
{
    return qGuiApp ? qGuiApp->devicePixelRatio() : 1.0;
}

QString imageFile(const QString &path, qreal ratio)
{
    if (ratio <= 1.0 || disabled())
        return path;
    for (int n = qMin(qCeil(ratio), HighestRatio); n > 1; --n) {
        QString candidate = atRatio(path, n);
        if (QFile::exists(candidate))
            return candidate;
    }
    return path;
}

QPixmap pixmap(const QString &path)
{
    // QImageReader gives an image read from a file named @Nx the ratio N.
    return QPixmap(imageFile(path));
}

QPixmap pixmap(const QString &path, QSize logicalSize)
{
    const qreal r = ratio();
    QPixmap scaled =
        pixmap(path).scaled(logicalSize * r, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(r);
    return scaled;
}

void addToIcon(QIcon *icon, const QString &path)
{
    icon->addPixmap(QPixmap(path));
    if (disabled())
        return;
    // Only up to the screens' ratio, as QIcon does: an icon holds its images
    // decoded, and the 3x files are no use to a 1x screen.
    const int highest = qMin(qCeil(ratio()), HighestRatio);
    for (int n = 2; n <= highest; ++n) {
        const QString file = atRatio(path, n);
        if (QFile::exists(file))
            icon->addPixmap(QPixmap(file));
    }
}

} // namespace HiDpi
