#pragma once

#include <QPoint>
#include <QWidget>

#include <memory>

class QButton;

namespace Ui {
class titlebar;
}

// Toggles the window between maximised and normal and stores the new state
// as "fullscreen". A hidden window only records the state, which it takes on
// when it is shown.
void toggleMaximized(QWidget *window);

// The title bar of the frameless main window: logo, title and the minimise,
// maximise and close buttons. Dragging it moves the window, a double-click
// maximises or restores it, and releasing it above the top of the screen
// maximises it. On construction it restores the window's stored maximised
// state and geometry. Close calls the window's doHide() slot. The stored
// maximised state follows the state the window really takes (a compositor may
// refuse to maximise); on Wayland, where the compositor moves and resizes the
// window, its size is stored whenever the compositor resizes it.
class Titlebar : public QWidget
{
    Q_OBJECT

public:
    explicit Titlebar(QWidget *window);
    ~Titlebar() override;

    QButton *minimizeButton() const { return minimizeBtn; }
    QButton *maximizeButton() const { return maximizeBtn; }
    QButton *closeButton() const { return closeBtn; }

    // The press point of the current drag; (-1, -1) once released.
    QPoint pressPosition() const { return QPoint(pressX, pressY); }

public slots:
    void btn_minimize_clicked();
    void btn_maximize_clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    std::unique_ptr<Ui::titlebar> ui;
    QWidget *window;
    QButton *minimizeBtn = nullptr;
    QButton *maximizeBtn = nullptr;
    QButton *closeBtn = nullptr;
    int pressX = 0;
    int pressY = 0;
};
