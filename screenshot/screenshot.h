#pragma once

#include <QPixmap>
#include <QPoint>
#include <QWidget>

#include <optional>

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

    // The selection as it stands; (0, 0) while a point is not set yet (see
    // hasSelectionOrigin() and hasSelectionEnd(): (0, 0) is also a point).
    QPoint selectionOrigin() const { return m_origin.value_or(QPoint()); }
    QPoint selectionEnd() const { return m_end.value_or(QPoint()); }
    bool hasSelectionOrigin() const { return m_origin.has_value(); }
    bool hasSelectionEnd() const { return m_end.has_value(); }

    // The screen as captured last; null before the first capture.
    const QPixmap &capture() const { return m_capture; }

protected:
    // Takes the picture of the whole screen.
    virtual QPixmap grabScreen(QScreen *screen);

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
    std::optional<QPoint> m_origin;
    std::optional<QPoint> m_end;
    bool m_writeFailed = false;
    QRubberBand *m_rubberBand = nullptr;
    QMainWindow *m_countDownWindow = nullptr;
    QLabel *m_countDownLabel = nullptr;
    QTimer *m_timer = nullptr;
};
