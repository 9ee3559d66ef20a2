/*
 * Turns a drag in widget coordinates into the matching device pixels of the capture and encodes
 * them as Base64 PNG. The corners are first ordered by normalise, then turned into an
 * end-exclusive rectangle by cropRect, scaled edge by edge by toImagePixels and clipped to the
 * image by imageArea. encodeSelection crops and encodes that rectangle.
 */
#include "selection.h"

#include <QBuffer>
#include <QPixmap>
#include <QPointF>

#include <cmath>

namespace selection {

QPoint rounded(const QPointF &position)
{
    return QPoint(static_cast<int>(std::lround(position.x())),
                  static_cast<int>(std::lround(position.y())));
}

bool isTooSmall(const QPoint &origin, const QPoint &end)
{
    const QPoint delta = end - origin;
    return std::abs(delta.x()) <= minimumDrag && std::abs(delta.y()) <= minimumDrag;
}

void normalise(QPoint &origin, QPoint &end)
{
    if (end.x() < origin.x()) {
        const int x = origin.x();
        origin.setX(end.x());
        end.setX(x);
    }
    if (end.y() < origin.y()) {
        const int y = origin.y();
        origin.setY(end.y());
        end.setY(y);
    }
}

QRect cropRect(const QPoint &origin, const QPoint &end)
{
    // QRect's two-point constructor includes its second point, so subtracting one excludes end:
    // origin (10, 10) and end (30, 20) give width 20 and height 10.
    return QRect(origin, end - QPoint(1, 1));
}

QRect toImagePixels(const QRect &area, qreal ratio)
{
    const auto scaled = [ratio](int coordinate) {
        return static_cast<int>(std::lround(coordinate * ratio));
    };
    const int left = scaled(area.x());
    const int top = scaled(area.y());
    // Rounding far edges rather than widths: at ratio 1.5, x 10 with width 20 maps to 15..45,
    // width 30.
    const int right = scaled(area.x() + area.width());
    const int bottom = scaled(area.y() + area.height());
    return QRect(left, top, right - left, bottom - top);
}

QRect imageArea(const QPoint &origin, const QPoint &end, qreal ratio, const QSize &imageSize)
{
    QPoint from = origin;
    QPoint to = end;
    normalise(from, to);
    // Clipping keeps a drag past the screen edge inside the capture; an area with no overlap comes
    // out empty.
    return toImagePixels(cropRect(from, to), ratio).intersected(QRect(QPoint(0, 0), imageSize));
}

QByteArray encodeSelection(const QPixmap &capture, const QPoint &origin, const QPoint &end)
{
    const QRect pixels = imageArea(origin, end, capture.devicePixelRatio(), capture.size());
    if (pixels.isEmpty())
        return QByteArray();

    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    // A failed encoding also returns empty, so the caller writes nothing.
    if (!capture.copy(pixels).save(&buffer, "PNG"))
        return QByteArray();
    return png.toBase64();
}

} // namespace selection
