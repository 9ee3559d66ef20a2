#pragma once

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QSize>

class QPixmap;
class QPointF;

// The arithmetic of a rectangle dragged over the full-screen capture.
//
// The user drags in widget coordinates (logical pixels); the capture holds the
// screen at its full resolution. Points are whole widget pixels.
namespace selection {

// A drag no larger than this in both directions is taken as a stray click.
constexpr int minimumDrag = 20;

// An event position rounded to whole pixels, halves away from zero.
QPoint rounded(const QPointF &position);

// Whether the drag from origin to end moved at most minimumDrag pixels
// horizontally and at most minimumDrag pixels vertically.
bool isTooSmall(const QPoint &origin, const QPoint &end);

// Puts the smaller coordinates into origin and the larger ones into end.
void normalise(QPoint &origin, QPoint &end);

// The widget area from origin up to, but not including, end: its width is
// end.x - origin.x and its height end.y - origin.y (negative when end lies
// before origin).
QRect cropRect(const QPoint &origin, const QPoint &end);

// The device pixels under a widget area on a screen with the given device
// pixel ratio. Each edge is mapped and rounded on its own, so areas that touch
// in widget coordinates touch in pixels too.
QRect toImagePixels(const QRect &area, qreal ratio);

// The pixels of an image of imageSize device pixels, shown at ratio, that lie
// under the widget area from origin to end (in either order). Empty when the
// area covers no pixel of the image.
QRect imageArea(const QPoint &origin, const QPoint &end, qreal ratio, const QSize &imageSize);

// The part of the capture under the selection from origin to end, as a PNG in
// Base64 (standard alphabet, "=" padding, no line breaks). Empty when the
// selection covers nothing of the capture.
QByteArray encodeSelection(const QPixmap &capture, const QPoint &origin, const QPoint &end);

} // namespace selection
