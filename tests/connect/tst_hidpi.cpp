// The windows on a screen of device pixel ratio 2: every image is drawn from
// its @2x file, not from the 1x file scaled up. Measured on the pixels that
// the labels draw: an image rendered for 2x holds detail (edges one device
// pixel wide) that the 1x image scaled up lacks.
#include "windowtest.h"

#include "hidpi.h"
#include "qloadingbutton.h"
#include "robotstree.h"
#include "tray.h"

#include <QLabel>
#include <QMovie>
#include <QStyle>

#include <cmath>

using namespace WindowTest;

namespace {

// The ratio the test runs at, set before the application is made.
constexpr int Ratio = 2;

// How much more detail the label drawn at 2x must hold than the same label
// showing the 1x image scaled up. The @2x renderings measure 2.1 to 2.6 times
// the 1x image scaled up smoothly; the 1x image drawn by the label itself (as
// without the @2x files) measures the same as that smooth scaling.
constexpr double DetailMargin = 1.4;

using Channel = int (*)(QRgb);
const Channel Colours[] = {qRed, qGreen, qBlue};
const Channel ColoursAndAlpha[] = {qRed, qGreen, qBlue, qAlpha};

// Mean absolute Laplacian of the three colour channels over `area`: what
// edges and fine lines add, zero on flat colour.
double detail(const QImage &image, const QRect &area)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    const QRect inner = area.adjusted(1, 1, -1, -1) & rgb.rect().adjusted(1, 1, -1, -1);
    if (inner.isEmpty())
        return 0;
    double sum = 0;
    for (int y = inner.top(); y <= inner.bottom(); ++y) {
        const auto *above = reinterpret_cast<const QRgb *>(rgb.constScanLine(y - 1));
        const auto *row = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        const auto *below = reinterpret_cast<const QRgb *>(rgb.constScanLine(y + 1));
        for (int x = inner.left(); x <= inner.right(); ++x) {
            for (Channel channel : Colours) {
                const int laplacian = 4 * channel(row[x]) - channel(row[x - 1]) -
                                      channel(row[x + 1]) - channel(above[x]) - channel(below[x]);
                sum += std::abs(laplacian);
            }
        }
    }
    return sum / (double(inner.width()) * inner.height());
}

// Where a label draws its pixmap, in device pixels of its grab.
QRect pixmapArea(const QLabel *label)
{
    const QSize logical = label->pixmap().deviceIndependentSize().toSize();
    const QRect r = QStyle::alignedRect(label->layoutDirection(), label->alignment(), logical,
                                        label->contentsRect());
    return {r.topLeft() * Ratio, r.size() * Ratio};
}

QImage grabWith(QLabel *label, const QPixmap &pixmap)
{
    const QPixmap kept = label->pixmap();
    label->setPixmap(pixmap);
    QImage image = label->grab().toImage();
    label->setPixmap(kept);
    return image;
}

// Largest difference of a channel between two images of one size, or -1.
int maxDifference(const QImage &a, const QImage &b)
{
    if (a.size() != b.size())
        return -1;
    const QImage pa = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage pb = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int most = 0;
    for (int y = 0; y < pa.height(); ++y) {
        for (int x = 0; x < pa.width(); ++x) {
            const QRgb p = pa.pixel(x, y);
            const QRgb q = pb.pixel(x, y);
            for (Channel channel : ColoursAndAlpha)
                most = std::max(most, std::abs(channel(p) - channel(q)));
        }
    }
    return most;
}

} // namespace

class TestHiDpi : public QObject
{
    Q_OBJECT

    FakeTray tray;
    std::unique_ptr<ConnectDialog> window;
    std::unique_ptr<Tray> trayObject;
    Session *robot = nullptr;
    QDialog *message = nullptr;

    // The page the test shows, in place of the window's own.
    QWidget *shown = nullptr;

    void show(QWidget *page)
    {
        if (!shown)
            shown = window->shownPage();
        shown->hide();
        shown = page;
        page->show();
        settle();
    }

    // The one label with an image on `page`, with the page shown.
    QLabel *imageOn(QWidget *page)
    {
        if (page != message)
            show(page);
        for (QLabel *label : page->findChildren<QLabel *>()) {
            if (!label->pixmap().isNull())
                return label;
        }
        return nullptr;
    }

    // The label of a case.
    QLabel *label(const QString &which)
    {
        if (which == QLatin1String("sign-in logo"))
            return imageOn(signInSession(window->current())->signInPage);
        if (which == QLatin1String("form logo"))
            return imageOn(window->findChild<QWidget *>(QStringLiteral("ws_widget")));
        if (which == QLatin1String("offline image"))
            return imageOn(robot->offlinePage);
        if (which == QLatin1String("log tool bar robot"))
            return imageOn(robot->logPage);
        if (which == QLatin1String("message icon"))
            return imageOn(message);
        return nullptr;
    }

    static void addLabelRows()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QString>("file"); // the 1x file it shows
        QTest::newRow("sign-in logo")
            << QStringLiteral("sign-in logo") << QStringLiteral(":/images/lumenforge-logo-alt.png");
        QTest::newRow("form logo")
            << QStringLiteral("form logo") << QStringLiteral(":/images/lumenforge-logo-alt.png");
        QTest::newRow("offline image")
            << QStringLiteral("offline image") << QStringLiteral(":/images/robot_offline.png");
        QTest::newRow("log tool bar robot")
            << QStringLiteral("log tool bar robot") << QStringLiteral(":/images/robot_icon.png");
        QTest::newRow("message icon")
            << QStringLiteral("message icon") << QStringLiteral(":/images/error.png");
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(resources);
        QVERIFY(qEnvironmentVariableIsSet("LF_TEST_ROOT_DIR"));
        QCOMPARE(qApp->devicePixelRatio(), qreal(Ratio));
        clearConfig();
        window = openWindow(&tray);
        robot = window->createSession(
            window->current(), new RobotInfo(QStringLiteral("r1"), QStringLiteral("Robot 1")),
            QModelIndex());
        message = MessageDialogs::showMessage(MessageDialogs::Error, QStringLiteral("Title"),
                                              QStringLiteral("Text"), {});
        settle();
    }

    void cleanupTestCase()
    {
        delete message;
        window.reset();
        trayObject.reset();
        settle();
    }

    // Each label holds the @2x image: twice the pixels of the 1x file, at
    // ratio 2, so that it keeps its size in the layout.
    void labelsHoldThe2xImage_data() { addLabelRows(); }
    void labelsHoldThe2xImage()
    {
        QFETCH(QString, which);
        QFETCH(QString, file);
        QLabel *l = label(which);
        QVERIFY(l);
        const QImage oneX(file);
        QVERIFY(!oneX.isNull());
        QCOMPARE(l->pixmap().devicePixelRatio(), qreal(Ratio));
        QCOMPARE(l->pixmap().size(), oneX.size() * Ratio);
        QCOMPARE(l->pixmap().deviceIndependentSize().toSize(), oneX.size());
    }

    // The label drawn at ratio 2 holds clearly more detail than the same
    // label showing the 1x image scaled up smoothly to the same pixels, or
    // drawn as the 1x image is by the label.
    void labelsDrawDetailOfThe2xImage_data() { addLabelRows(); }
    void labelsDrawDetailOfThe2xImage()
    {
        QFETCH(QString, which);
        QFETCH(QString, file);
        QLabel *l = label(which);
        QVERIFY(l);
        const QRect area = pixmapArea(l);

        const QImage drawn = l->grab().toImage();
        QCOMPARE(drawn.size(), l->size() * Ratio);
        // The whole image is drawn, none of it cut by a small window.
        QVERIFY(drawn.rect().contains(area));

        const QPixmap oneX(file);
        QPixmap upscaled =
            oneX.scaled(oneX.size() * Ratio, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        upscaled.setDevicePixelRatio(Ratio);
        const QImage smooth = grabWith(l, upscaled);
        const QImage plain = grabWith(l, oneX);

        const double d2x = detail(drawn, area);
        const double dSmooth = detail(smooth, area);
        const double dPlain = detail(plain, area);
        qInfo("%s: detail %.2f drawn, %.2f 1x scaled up smoothly (%.2fx), %.2f 1x drawn by "
              "the label (%.2fx)",
              qPrintable(which), d2x, dSmooth, d2x / dSmooth, dPlain, d2x / dPlain);
        QVERIFY2(d2x > DetailMargin * dSmooth,
                 qPrintable(QStringLiteral("%1 vs %2").arg(d2x).arg(dSmooth)));
        QVERIFY2(d2x > DetailMargin * dPlain,
                 qPrintable(QStringLiteral("%1 vs %2").arg(d2x).arg(dPlain)));
    }

    // The lock of a robot row: 16 px in the layout, 32 device pixels.
    void robotRowLockAtRatio()
    {
        TreeItem row(QStringLiteral("Robot"));
        const QPixmap lock = row.lockIcon()->pixmap();
        QCOMPARE(lock.devicePixelRatio(), qreal(Ratio));
        QCOMPARE(lock.deviceIndependentSize().toSize(), QSize(16, 16));
        QCOMPARE(lock.size(), QSize(16, 16) * Ratio);
    }

    // The sign-in spinner plays the @2x animation: 16 px frames of 32
    // device pixels.
    void spinnerPlaysThe2xAnimation()
    {
        QLoadingButton button;
        button.setAnimation(QStringLiteral(":/images/loading.gif"));
        QMovie *movie = button.animation();
        QCOMPARE(movie->fileName(), QStringLiteral(":/images/loading@2x.gif"));
        QVERIFY(movie->jumpToFrame(0));
        const QPixmap frame = movie->currentPixmap();
        QCOMPARE(frame.devicePixelRatio(), qreal(Ratio));
        QCOMPARE(frame.size(), QSize(16, 16) * Ratio);
        QCOMPARE(movie->frameCount(), 12);

        // The button draws each frame as it is, at the icon's 16 px.
        button.start();
        QVERIFY(!button.icon().isNull());
        const QPixmap drawn = button.icon().pixmap(button.iconSize(), Ratio);
        QCOMPARE(button.iconSize(), QSize(16, 16));
        QCOMPARE(maxDifference(drawn.toImage(), movie->currentImage()), 0);
        button.stop();
    }

    // The tray and window icon at each size it is made for draws the file
    // made for that size and ratio, unscaled: the 1x hicolor icon at ratio 1
    // and its @2x rendering at ratio 2.
    void programIconDrawsTheFileOfEachSize_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<int>("ratio");
        for (int size : {16, 22, 24, 32, 48}) {
            for (int ratio : {1, Ratio})
                QTest::addRow("%d px at %d", size, ratio) << size << ratio;
        }
    }
    void programIconDrawsTheFileOfEachSize()
    {
        QFETCH(int, size);
        QFETCH(int, ratio);
        if (!trayObject)
            trayObject = std::make_unique<Tray>();
        const QIcon icon = trayObject->windowIcon();
        const QPixmap drawn = icon.pixmap(QSize(size, size), ratio);
        QCOMPARE(drawn.size(), QSize(size, size) * ratio);
        const QString file =
            ratio == 1 ? QStringLiteral(":/images/lumenforge_%1.png").arg(size)
                       : QStringLiteral(":/images/lumenforge_%1@%2x.png").arg(size).arg(ratio);
        QCOMPARE(maxDifference(drawn.toImage(), QImage(file)), 0);
    }

    // The file picked for each ratio, and none where the image has no @Nx
    // files.
    void imageFileForRatio_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QString>("expected");
        const QString logo = QStringLiteral(":/images/lumenforge-logo.png");
        QTest::newRow("1") << logo << 1.0 << logo;
        QTest::newRow("1.25") << logo << 1.25 << QStringLiteral(":/images/lumenforge-logo@2x.png");
        QTest::newRow("2") << logo << 2.0 << QStringLiteral(":/images/lumenforge-logo@2x.png");
        QTest::newRow("2.5") << logo << 2.5 << QStringLiteral(":/images/lumenforge-logo@3x.png");
        QTest::newRow("4: the largest there is")
            << logo << 4.0 << QStringLiteral(":/images/lumenforge-logo@3x.png");
        QTest::newRow("no @Nx files") << QStringLiteral(":/resources/lumenforge.desktop") << 2.0
                                      << QStringLiteral(":/resources/lumenforge.desktop");
    }
    void imageFileForRatio()
    {
        QFETCH(QString, path);
        QFETCH(qreal, ratio);
        QFETCH(QString, expected);
        QCOMPARE(HiDpi::imageFile(path, ratio), expected);
    }
};

int main(int argc, char **argv)
{
    // The ratio of every screen, as on a high-density display.
    qputenv("QT_SCALE_FACTOR", QByteArray::number(Ratio));
    QApplication app(argc, argv);
    TestHiDpi test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_hidpi.moc"
