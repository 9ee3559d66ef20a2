#include "screenshot.h"

#include "selection.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QRubberBand>
#include <QScreen>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

namespace {
constexpr int countDownWindowSize = 250;
constexpr int countDownPointSize = 128;
constexpr int tickMilliseconds = 1000;
} // namespace

Screenshot::Screenshot(qreal scaleFactor, QWidget *parent)
    : QWidget(parent), m_screenshotLabel(new QLabel(this)), m_scaleFactor(scaleFactor),
      m_timer(new QTimer(this))
{
    m_screenshotLabel->setAlignment(Qt::AlignCenter);
    m_screenshotLabel->setContentsMargins(0, 0, 0, 0);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_screenshotLabel);

    QApplication::setOverrideCursor(Qt::CrossCursor);

    m_countDownWindow =
        new QMainWindow(this, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    m_countDownWindow->setAttribute(Qt::WA_TranslucentBackground);
    m_countDownWindow->setWindowTitle(QStringLiteral("LUMENFORGE"));
    m_countDownWindow->setFixedSize(countDownWindowSize, countDownWindowSize);
    m_countDownLabel = new QLabel(m_countDownWindow);
    m_countDownWindow->setCentralWidget(m_countDownLabel);
    m_countDownWindow->activateWindow();
    m_countDownWindow->raise();
    m_countDownWindow->show();

    setMouseTracking(true);

    connect(m_timer, &QTimer::timeout, this, &Screenshot::updateCountDown);
    m_timer->start(tickMilliseconds);
}

void Screenshot::mousePressEvent(QMouseEvent *event)
{
    if (event->buttons() == Qt::LeftButton && !m_origin)
        m_origin = selection::rounded(event->position());

    if (!m_rubberBand)
        m_rubberBand = new QRubberBand(QRubberBand::Rectangle, this);
    m_rubberBand->setGeometry(QRect(selectionOrigin(), selectionEnd()));
    m_rubberBand->show();
}

void Screenshot::mouseMoveEvent(QMouseEvent *event)
{
    if (m_rubberBand)
        m_rubberBand->setGeometry(
            QRect(selectionOrigin(), selection::rounded(event->position())).normalized());
}

void Screenshot::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_rubberBand)
        m_rubberBand->hide();

    if (event->button() != Qt::LeftButton || m_end)
        return;

    // From here on the end is set, also when it is (0, 0): a selection that
    // is too small locks the selection.
    m_end = selection::rounded(event->position());
    if (selection::isTooSmall(selectionOrigin(), *m_end))
        return;

    QPoint origin = selectionOrigin();
    QPoint end = *m_end;
    selection::normalise(origin, end);
    m_origin = origin;
    m_end = end;

    // Off the screen first: a reader that is slow to read, or never reads,
    // must not keep the full-screen capture up. The image is written once the
    // event loop has sent the window away.
    hide();
    QTimer::singleShot(0, this, [this] {
        dumpImage();
        QCoreApplication::exit(m_writeFailed ? 1 : 0);
    });
}

void Screenshot::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        QCoreApplication::quit();
        return;
    }
    QWidget::keyPressEvent(event);
}

void Screenshot::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);

    QSize scaledSize = m_capture.size();
    scaledSize.scale(m_screenshotLabel->size(), Qt::KeepAspectRatio);
    const QPixmap shown = m_screenshotLabel->pixmap();
    if (shown.isNull() || scaledSize != shown.size())
        updateScreenshotLabel();
}

void Screenshot::saveScreenshot()
{
    const QPixmap copy = m_capture.copy(selection::toImagePixels(
        selection::cropRect(selectionOrigin(), selectionEnd()), m_capture.devicePixelRatio()));

    const QString format = QStringLiteral("png");
    QString initialPath = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (initialPath.isEmpty())
        initialPath = QDir::currentPath();
    initialPath += tr("/untitled.") + format;

    QFileDialog fileDialog(this, tr("Save As"), initialPath);
    fileDialog.setAcceptMode(QFileDialog::AcceptSave);
    fileDialog.setFileMode(QFileDialog::AnyFile);
    fileDialog.setDirectory(initialPath);
    QStringList mimeTypes;
    const QList<QByteArray> supported = QImageWriter::supportedMimeTypes();
    for (const QByteArray &mimeType : supported)
        mimeTypes.append(QString::fromLatin1(mimeType));
    fileDialog.setMimeTypeFilters(mimeTypes);
    fileDialog.selectMimeTypeFilter(QStringLiteral("image/") + format);
    fileDialog.setDefaultSuffix(format);
    if (fileDialog.exec() != QDialog::Accepted)
        return;

    const QString fileName = fileDialog.selectedFiles().constFirst();
    if (!copy.save(fileName)) {
        QMessageBox::warning(
            this, tr("Save Error"),
            tr("The image could not be saved to \"%1\".").arg(QDir::toNativeSeparators(fileName)));
    }
}

void Screenshot::dumpImage()
{
    QPoint origin = selectionOrigin();
    QPoint end = selectionEnd();
    selection::normalise(origin, end);
    m_origin = origin;
    m_end = end;
    // A selection that covers nothing of the capture (no width, no height, no
    // capture at all) writes nothing rather than some other part of the screen.
    const QByteArray encoded = selection::encodeSelection(m_capture, origin, end);
    if (encoded.isEmpty())
        return;

    // Straight to the descriptor, all of it, or the program fails: the
    // reader must not take a cut-off image for a whole one.
    QFile out;
    const bool written = out.open(STDOUT_FILENO, QIODevice::WriteOnly | QIODevice::Unbuffered) &&
                         out.write(encoded) == encoded.size();
    if (!written) {
        m_writeFailed = true;
        std::fprintf(stderr, "screenshot: could not write the image to standard output: %s\n",
                     qPrintable(out.errorString()));
    }
}

QScreen *Screenshot::captureScreen() const
{
    QScreen *screen = QGuiApplication::primaryScreen();
    if (const QWindow *window = windowHandle())
        screen = window->screen();
    return screen;
}

void Screenshot::shootScreen()
{
    QScreen *screen = captureScreen();
    if (!screen)
        return;

    // The earlier capture, and the label's copy of it, go before the next is
    // taken, so that two full-screen images are never held at once.
    m_capture = QPixmap();
    m_screenshotLabel->clear();
    m_capture = grabScreen(screen);
    m_capture.setDevicePixelRatio(screen->devicePixelRatio());
    updateScreenshotLabel();
}

QPixmap Screenshot::grabScreen(QScreen *screen)
{
    return screen->grabWindow(0, 0, 0, -1, -1);
}

void Screenshot::updateCountDown()
{
    --m_countDown;

    if (m_countDown == 0)
        m_countDownWindow->hide();

    if (m_countDown < 0) {
        shootScreen();
        if (m_countDown < -1) {
            m_timer->stop();
            setWindowFlags(Qt::WindowStaysOnTopHint);
            // Cover exactly the captured screen, also where no window manager
            // applies the full-screen state, so that a point of this widget is
            // the same point of the screen and of the capture.
            if (const QScreen *screen = captureScreen())
                setGeometry(screen->geometry());
            setWindowState(Qt::WindowFullScreen);
            show();
        }
    }

    if (m_countDown > 0) {
        QFont font = m_countDownLabel->font();
        font.setPointSize(countDownPointSize);
        font.setWeight(QFont::Bold);
        m_countDownLabel->setFont(font);
        m_countDownLabel->setStyleSheet(QStringLiteral("QLabel { color : red; }"));
        m_countDownLabel->setFixedWidth(countDownWindowSize);
        m_countDownLabel->setFixedHeight(countDownWindowSize);
        m_countDownLabel->setAlignment(Qt::AlignCenter);
        m_countDownLabel->setText(QString::number(m_countDown));
    }
}

void Screenshot::updateScreenshotLabel()
{
    if (m_capture.isNull()) {
        m_screenshotLabel->setPixmap(QPixmap());
        return;
    }
    m_screenshotLabel->setPixmap(m_capture.scaled(m_screenshotLabel->size() * m_scaleFactor,
                                                  Qt::KeepAspectRatio, Qt::SmoothTransformation));
}
