/*
 * Sizes a grip to a 4-pixel strip or square by its kind and resizes the parent widget while it is
 * dragged. A press records the press point, each move resizes the window by the pointer's offset
 * from that point, and a release ends the drag and stores the geometry. On Wayland, a left press
 * also hands the resize to the window system.
 */
#include "qgrip.h"

#include "accessibility.h"
#include "traysettings.h"
#include "ui_QGrip.h"
#include "windowchrome.h"

#include <QMouseEvent>
#include <QWindow>

QGrip::QGrip(int kind, int position, const QString &fillColour, const QString &edgeColour)
    : QLabel(nullptr), ui(std::make_unique<Ui::QGrip>()), gripKind(kind), gripPosition(position),
      colour(fillColour), borderColour(edgeColour)
{
    ui->setupUi(this);
    // An edge grip is fixed in one dimension only, so it can stretch along its edge; any other
    // kind is fixed in both.
    switch (gripKind) {
    case GripHorizontalEdge:
        setFixedHeight(thicknessHeight);
        break;
    case GripVerticalEdge:
        setFixedWidth(thicknessWidth);
        break;
    default:
        setFixedSize(thicknessWidth, thicknessHeight);
        break;
    }
    setCursor(gripCursor(gripKind, gripPosition));
    setStyleSheet(gripStyle(colour, borderColour, gripPosition));
    // The pointer's handle only: the keyboard resizes through the window system.
    markDecorative(this);
}

// Out of line: the form class is complete only here.
QGrip::~QGrip() = default;

void QGrip::mousePressEvent(QMouseEvent *event)
{
    const QPoint press = roundedPressPoint(event->position());
    pressX = press.x();
    pressY = press.y();
    QWidget *window = parentWidget();
    // The system resize needs the left button and a native window handle; the press point above is
    // recorded in every case.
    if (window && isWaylandSession() && event->button() == Qt::LeftButton && window->windowHandle())
        window->windowHandle()->startSystemResize(gripEdges(gripPosition));
}

void QGrip::mouseMoveEvent(QMouseEvent *event)
{
    QWidget *window = parentWidget();
    // The -1 set on release ends the drag, so a move after it changes nothing.
    if (!window || pressX < 0 || pressY < 0)
        return;
    const QPoint delta = gripDelta(event->position(), QPoint(pressX, pressY));
    // The press point stays fixed in the grip's coordinates for the whole drag, and the geometry
    // is clamped between the window's minimum and maximum size.
    window->setGeometry(gripResize(gripPosition, window->geometry(), delta, window->minimumSize(),
                                   window->maximumSize()));
}

void QGrip::mouseReleaseEvent(QMouseEvent *event)
{
    Q_UNUSED(event);
    pressX = -1;
    pressY = -1;
    if (QWidget *window = parentWidget())
        storeWindowGeometry(*traySettings, window, true);
}
