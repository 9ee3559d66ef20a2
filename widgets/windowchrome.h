#pragma once

#include <QList>
#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <QString>
#include <optional>

class QSettings;
class QWidget;

// Geometry rules of the frameless window's title bar and resize grips, kept
// apart from the widgets so they can be checked directly.

// Settings keys of the window state.
namespace WindowStateKey {
inline QString fullscreen()
{
    return QStringLiteral("fullscreen");
}
inline QString x()
{
    return QStringLiteral("x");
}
inline QString y()
{
    return QStringLiteral("y");
}
inline QString width()
{
    return QStringLiteral("width");
}
inline QString height()
{
    return QStringLiteral("height");
}
} // namespace WindowStateKey

// A mouse position rounded to whole pixels, each coordinate half away from zero.
QPoint roundedPressPoint(const QPointF &position);

// Where a title-bar drag puts the window: its position plus the pointer's
// offset from the press point, each difference truncated toward zero.
QPoint titlebarDragTarget(const QPoint &windowPos, const QPointF &eventPos, const QPoint &press);

// The press x kept when a drag un-maximises the window: the press x minus half
// the pointer's x, truncated toward zero.
int unmaximizedPressX(int pressX, qreal pointerX);

// Grip positions: edges top, right, bottom, left; corners top-left, top-right,
// bottom-left, bottom-right.
enum GripPosition
{
    GripTop = 0,
    GripRight = 1,
    GripBottom = 2,
    GripLeft = 3,
    GripTopLeft = 4,
    GripTopRight = 5,
    GripBottomLeft = 6,
    GripBottomRight = 7,
};

// Grip kinds: a horizontal edge, a vertical edge, a corner.
enum GripKind
{
    GripHorizontalEdge = 0,
    GripVerticalEdge = 1,
    GripCorner = 2,
};

// The pointer offset of a grip drag, each coordinate truncated toward zero.
QPoint gripDelta(const QPointF &eventPos, const QPoint &press);

// The window geometry after a grip at position moved by delta: the sides the
// grip sits on follow the pointer; a size below min or above max is clamped
// to it, and then that dimension keeps the window's current x or y.
QRect gripResize(int position, const QRect &geometry, const QPoint &delta, const QSize &min,
                 const QSize &max);

// The cursor shape of a grip.
Qt::CursorShape gripCursor(int kind, int position);

// The window edges a grip at position resizes.
Qt::Edges gripEdges(int position);

// The style sheet of a grip: fill colour, border colour and the position's
// border rule.
QString gripStyle(const QString &colour, const QString &borderColour, int position);

// A window position and size as stored in the settings, not checked yet: any
// int values, which need not even fit in a QRect.
struct StoredGeometry
{
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// The geometry stored in settings, when all four of "x", "y", "width" and
// "height" are present (values convert as QVariant::toInt does).
std::optional<StoredGeometry> storedWindowGeometry(const QSettings &settings);

// The geometry a window restored from stored gets on screens with the given
// available areas (the primary screen's first). The screen is the one the
// stored rectangle overlaps most, or, when it overlaps none, the nearest one.
// The size is clamped to that screen's available area and then raised to at
// least minimum (and 1 x 1); the window is moved as little as needed to lie
// within the area (to its top-left corner where it is larger). No value when
// there is no screen.
std::optional<QRect> fitWindowGeometry(const StoredGeometry &stored, const QSize &minimum,
                                       const QList<QRect> &availableAreas);

// Whether settings hold "fullscreen" with a value that converts to true.
bool storedFullscreen(const QSettings &settings);

// Stores the window's position, and with withSize also its size.
void storeWindowGeometry(QSettings &settings, const QWidget *window, bool withSize);

// Whether this is a Wayland session, where a client cannot place its own
// window and moves and resizes go through the compositor instead.
bool isWaylandSession();
