// The compiled-in images at the screens' device pixel ratio. Each image
// NAME.png comes with NAME@2x.png and NAME@3x.png, drawn at twice and three
// times its size. QIcon finds those by itself; a pixmap, an animation or an
// icon made of several sizes is loaded through these.
#pragma once

#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <QString>

namespace HiDpi {

// The highest device pixel ratio among the screens: what the images are
// loaded for, as QIcon does, so that a window moved to the sharpest screen
// stays sharp.
qreal ratio();

// The file to draw `path` from at `ratio`: its @Nx file for the smallest N
// at or above the ratio, or the next smaller one that exists, or `path`
// itself (at ratio 1, for an image without such files, and when
// QT_HIGHDPI_DISABLE_2X_IMAGE_LOADING is set, as Qt itself does).
QString imageFile(const QString &path, qreal ratio = HiDpi::ratio());

// The image at `path` loaded from imageFile(path): a pixmap of the same
// logical size as `path`, with as many device pixels as the file has.
QPixmap pixmap(const QString &path);

// The same, scaled smoothly to `logicalSize` at ratio() device pixels a
// pixel.
QPixmap pixmap(const QString &path, QSize logicalSize);

// Adds `path` and its @Nx files up to ratio() to `icon`, each as a pixmap of
// its own ratio, so that the icon draws each size from the file made for
// that size and ratio instead of scaling another. (QIcon::addFile with a
// size adds the @Nx file as one of ratio 1, which the icon then passes over
// for any other file of the right ratio, however far from the size.)
void addToIcon(QIcon *icon, const QString &path);

} // namespace HiDpi
