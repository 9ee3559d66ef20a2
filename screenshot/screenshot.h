#pragma once

#include <QPixmap>
#include <QPoint>
#include <QWidget>

class QKeyEvent;
class QLabel;
class QMainWindow;
class QMouseEvent;
class QResizeEvent;
class QRubberBand;
class QScreen;
class QTimer;

// Counts down in a small window of its own, captures the screen, shows the
// capture full-screen and prints the rectangle the user drags over it as a
// Base64-encoded PNG on standard output.
class Screenshot : public QWidget
{
    Q_OBJECT

public:
    explicit Screenshot(qreal scaleFactor, QWidget *parent = nullptr);

    // The selection as it stands; (0, 0) means not set yet.
    QPoint selectionOrigin() const { return m_origin; }
    QPoint selectionEnd() const { return m_end; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private slots:
    void saveScreenshot();
    void dumpImage();
    void shootScreen();
    void updateCountDown();

private:
    QScreen *captureScreen() const;
    void updateScreenshotLabel();

    QPixmap m_capture;
    QLabel *m_screenshotLabel = nullptr;
    qreal m_scaleFactor = 1.0;
    int m_countDown = 6;
    QPoint m_origin;
    QPoint m_end;
    QRubberBand *m_rubberBand = nullptr;
    QMainWindow *m_countDownWindow = nullptr;
    QLabel *m_countDownLabel = nullptr;
    QTimer *m_timer = nullptr;
};
