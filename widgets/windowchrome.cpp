#include "windowchrome.h"

#include <QGuiApplication>
#include <QSettings>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

QPoint roundedPressPoint(const QPointF &position)
{
    return QPoint(int(std::lround(position.x())), int(std::lround(position.y())));
}

QPoint titlebarDragTarget(const QPoint &windowPos, const QPointF &eventPos, const QPoint &press)
{
    const int dx = int(eventPos.x() - press.x());
    const int dy = int(eventPos.y() - press.y());
    return windowPos + QPoint(dx, dy);
}

int unmaximizedPressX(int pressX, qreal pointerX)
{
    return int(pressX - pointerX / 2);
}

QPoint gripDelta(const QPointF &eventPos, const QPoint &press)
{
    return QPoint(int(eventPos.x() - press.x()), int(eventPos.y() - press.y()));
}

QRect gripResize(int position, const QRect &geometry, const QPoint &delta, const QSize &min,
                 const QSize &max)
{
    int x = geometry.x();
    int y = geometry.y();
    int w = geometry.width();
    int h = geometry.height();
    const int dx = delta.x();
    const int dy = delta.y();

    switch (position) {
    case GripTop:
    case GripTopLeft:
    case GripTopRight:
        h -= dy;
        y += dy;
        break;
    case GripBottom:
    case GripBottomLeft:
    case GripBottomRight:
        h += dy;
        break;
    default:
        break;
    }
    switch (position) {
    case GripLeft:
    case GripTopLeft:
    case GripBottomLeft:
        w -= dx;
        x += dx;
        break;
    case GripRight:
    case GripTopRight:
    case GripBottomRight:
        w += dx;
        break;
    default:
        break;
    }

    if (h < min.height()) {
        h = min.height();
        y = geometry.y();
    } else if (h > max.height()) {
        h = max.height();
        y = geometry.y();
    }
    if (w < min.width()) {
        w = min.width();
        x = geometry.x();
    } else if (w > max.width()) {
        w = max.width();
        x = geometry.x();
    }
    return QRect(x, y, w, h);
}

Qt::CursorShape gripCursor(int kind, int position)
{
    switch (kind) {
    case GripHorizontalEdge:
        return Qt::SizeVerCursor;
    case GripVerticalEdge:
        return Qt::SizeHorCursor;
    default:
        return (position == GripTopRight || position == GripBottomLeft) ? Qt::SizeBDiagCursor
                                                                        : Qt::SizeFDiagCursor;
    }
}

Qt::Edges gripEdges(int position)
{
    switch (position) {
    case GripTop:
        return Qt::TopEdge;
    case GripRight:
        return Qt::RightEdge;
    case GripBottom:
        return Qt::BottomEdge;
    case GripLeft:
        return Qt::LeftEdge;
    case GripTopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case GripTopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case GripBottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case GripBottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        return {};
    }
}

static QString gripBorderRule(int position)
{
    switch (position) {
    case GripTop:
        return QStringLiteral("border-bottom: 0; border-left: 0; border-right: 0");
    case GripRight:
        return QStringLiteral("border-left: 0; border-bottom: 0; border-top: 0");
    case GripBottom:
        return QStringLiteral("border-top: 0; border-left: 0; border-right: 0");
    case GripLeft:
        return QStringLiteral("border-right: 0; border-bottom: 0; border-top: 0");
    case GripTopLeft:
        return QStringLiteral("border-right: 0; border-bottom: 0; border-top-left-radius: 4px;");
    case GripTopRight:
        return QStringLiteral("border-left: 0; border-bottom: 0; border-top-right-radius: 4px;");
    case GripBottomLeft:
        return QStringLiteral("border-right: 0; border-top: 0; border-bottom-left-radius: 4px;");
    case GripBottomRight:
        return QStringLiteral("border-left: 0; border-top: 0; border-bottom-right-radius: 4px;");
    default:
        return QString();
    }
}

QString gripStyle(const QString &colour, const QString &borderColour, int position)
{
    return QStringLiteral("background-color: %1; border: 1px solid %2; %3;")
        .arg(colour, borderColour, gripBorderRule(position));
}

std::optional<StoredGeometry> storedWindowGeometry(const QSettings &settings)
{
    const QVariant x = settings.value(WindowStateKey::x());
    const QVariant y = settings.value(WindowStateKey::y());
    const QVariant w = settings.value(WindowStateKey::width());
    const QVariant h = settings.value(WindowStateKey::height());
    if (!x.isValid() || !y.isValid() || !w.isValid() || !h.isValid())
        return std::nullopt;
    return StoredGeometry{x.toInt(), y.toInt(), w.toInt(), h.toInt()};
}

namespace {

constexpr qint64 IntMax = std::numeric_limits<int>::max();

// One dimension of fitWindowGeometry: the start and length within the area
// from areaStart of areaLength. 64-bit throughout, as stored values may be
// anything an int holds; the span returned still ends within the int range.
std::pair<int, int> fitSpan(qint64 start, qint64 length, qint64 areaStart, qint64 areaLength,
                            qint64 minimum)
{
    length = std::min(std::max({std::min(length, areaLength), minimum, qint64(1)}), IntMax);
    const qint64 last = areaStart + areaLength - length;
    start = last < areaStart ? areaStart : std::clamp(start, areaStart, last);
    // A minimum larger than an area at the far end of the int range.
    start = std::min(start, IntMax - length + 1);
    return {int(start), int(length)};
}

// How far apart two spans are (0 when they touch or overlap), and how much
// they overlap. Both stay below 2^33 for spans within the int range.
qint64 spanGap(qint64 a, qint64 aLength, qint64 b, qint64 bLength)
{
    return std::max({qint64(0), b - (a + aLength), a - (b + bLength)});
}
qint64 spanOverlap(qint64 a, qint64 aLength, qint64 b, qint64 bLength)
{
    return std::max(qint64(0), std::min(a + aLength, b + bLength) - std::max(a, b));
}

// An area's extent, taken from its corners: QRect::width() is computed in int
// and overflows for an area that spans more than the int range holds.
qint64 spanLength(int first, int last)
{
    return qint64(last) - qint64(first) + 1;
}

} // namespace

std::optional<QRect> fitWindowGeometry(const StoredGeometry &stored, const QSize &minimum,
                                       const QList<QRect> &availableAreas)
{
    const qint64 x = stored.x;
    const qint64 y = stored.y;
    const qint64 w = std::max(stored.width, 0);
    const qint64 h = std::max(stored.height, 0);

    std::optional<QRect> best;
    qint64 bestOverlap = -1;
    double bestDistance = 0;
    for (const QRect &area : availableAreas) {
        if (area.isEmpty())
            continue;
        const qint64 areaWidth = spanLength(area.left(), area.right());
        const qint64 areaHeight = spanLength(area.top(), area.bottom());
        // Each factor is below 2^32, so the product fits.
        const qint64 overlap =
            spanOverlap(x, w, area.left(), areaWidth) * spanOverlap(y, h, area.top(), areaHeight);
        // Gaps reach 2^33: their squares would not fit in 64 bits, and the
        // nearest area needs no more precision than a double has.
        const double dx = double(spanGap(x, w, area.left(), areaWidth));
        const double dy = double(spanGap(y, h, area.top(), areaHeight));
        const double distance = dx * dx + dy * dy;
        if (!best || overlap > bestOverlap || (overlap == bestOverlap && distance < bestDistance)) {
            best = area;
            bestOverlap = overlap;
            bestDistance = distance;
        }
    }
    if (!best)
        return std::nullopt;

    const auto [left, width] =
        fitSpan(x, w, best->left(), spanLength(best->left(), best->right()), minimum.width());
    const auto [top, height] =
        fitSpan(y, h, best->top(), spanLength(best->top(), best->bottom()), minimum.height());
    // From corners: QRect(x, y, w, h) computes x + w in int before it takes
    // the 1 off, which overflows for a rectangle ending at the largest int.
    return QRect(QPoint(left, top),
                 QPoint(int(qint64(left) + width - 1), int(qint64(top) + height - 1)));
}

bool storedFullscreen(const QSettings &settings)
{
    const QVariant value = settings.value(WindowStateKey::fullscreen());
    return value.isValid() && value.toBool();
}

void storeWindowGeometry(QSettings &settings, const QWidget *window, bool withSize)
{
    // The client-area geometry, which is what setGeometry() takes back when
    // the window is restored.
    const QRect geometry = window->geometry();
    settings.setValue(WindowStateKey::x(), geometry.x());
    settings.setValue(WindowStateKey::y(), geometry.y());
    if (withSize) {
        settings.setValue(WindowStateKey::width(), geometry.width());
        settings.setValue(WindowStateKey::height(), geometry.height());
    }
}

bool isWaylandSession()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}
