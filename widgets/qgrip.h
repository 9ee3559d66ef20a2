#pragma once

#include <QLabel>
#include <QString>

#include <memory>

namespace Ui {
class QGrip;
}

// A resize handle on an edge or corner of its parent window (see GripKind and
// GripPosition in windowchrome.h). Dragging it resizes the window within its
// minimum and maximum size; releasing it stores the window's geometry.
class QGrip : public QLabel
{
    Q_OBJECT

public:
    QGrip(int kind, int position, const QString &colour, const QString &borderColour);
    ~QGrip() override;

    int kind() const { return gripKind; }
    int position() const { return gripPosition; }

    // The press point of the current drag; (-1, -1) once released.
    QPoint pressPosition() const { return QPoint(pressX, pressY); }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    std::unique_ptr<Ui::QGrip> ui;
    int gripKind;
    int gripPosition;
    int thicknessHeight = 4;
    int thicknessWidth = 4;
    QString colour;
    QString borderColour;
    int pressX = 0;
    int pressY = 0;
};
