// The selection arithmetic of the capture program: normalising, the drag
// threshold, the crop rectangle, the mapping onto device pixels, and the
// Base64 PNG that comes out of it.
#include "selection.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QRegularExpression>
#include <QTest>

namespace {

const QColor Background(0x80, 0x80, 0x80);
const QColor Block(0xff, 0x00, 0x00);
const QColor Left(0x00, 0x00, 0xff);
const QColor Right(0x00, 0xff, 0x00);
const QColor Above(0xff, 0xff, 0x00);
const QColor Below(0x00, 0xff, 0xff);

// A capture of a screen of logicalSize at the given ratio: grey, with a red
// block of device pixels and a differently coloured neighbour on each side,
// so that an area one pixel off picks up a wrong colour.
QPixmap captureWithBlock(const QSize &logicalSize, qreal ratio, const QRect &block)
{
    // Multiplying a QSize by a qreal rounds each side, so 640 x 400 at 1.5 becomes 960 x 600
    // device pixels; the block rectangle is given in these device pixels, not in logical ones.
    QImage image(logicalSize * ratio, QImage::Format_RGB32);
    image.fill(Background);
    QPainter painter(&image);
    // Each neighbour is the block shifted by its own width or height, so it begins on the first
    // device pixel past that edge of the block and leaves no grey gap that a slightly wrong crop
    // could hide in.
    painter.fillRect(block.translated(-block.width(), 0), Left);
    painter.fillRect(block.translated(block.width(), 0), Right);
    painter.fillRect(block.translated(0, -block.height()), Above);
    painter.fillRect(block.translated(0, block.height()), Below);
    painter.fillRect(block, Block);
    // The painter is ended before QPixmap::fromImage reads the image, so every fill has been
    // applied to the image.
    painter.end();
    QPixmap pixmap = QPixmap::fromImage(image);
    // With the ratio set, the pixmap reports logicalSize as its size, as a capture of a scaled
    // screen does, while its pixel data stays at device size.
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

// Invalid Base64 makes fromBase64 return an empty array when AbortOnBase64DecodingErrors is set;
// loadFromData then fails and the caller receives a null QImage.
QImage decodePng(const QByteArray &base64)
{
    QImage image;
    image.loadFromData(QByteArray::fromBase64(base64, QByteArray::AbortOnBase64DecodingErrors),
                       "PNG");
    return image;
}

// The colours an image holds, each once.
QList<QRgb> coloursOf(const QImage &image)
{
    QList<QRgb> colours;
    // Converting to RGB32 makes pixel() give the same QRgb for equal colours whatever format the
    // PNG decodes to, so the result compares with QColor::rgb().
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < rgb.height(); ++y) {
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb pixel = rgb.pixel(x, y);
            // The list keeps the order in which colours are first seen; the contains check keeps
            // each colour in it only once.
            if (!colours.contains(pixel))
                colours.append(pixel);
        }
    }
    return colours;
}

} // namespace

// QtTest runs each private slot as a test; a slot with a matching _data slot runs once per row
// that slot adds, and it reads the row with QFETCH.
class TestSelection : public QObject
{
    Q_OBJECT

private slots:
    void rounded_data();
    void rounded();
    void threshold_data();
    void threshold();
    void normalise_data();
    void normalise();
    void cropRect();
    void imageArea_data();
    void imageArea();
    void adjacentAreasTouch_data();
    void adjacentAreasTouch();
    void encodeSelection_data();
    void encodeSelection();
    void nothingCovered_data();
    void nothingCovered();
};

// Each coordinate is rounded to the nearest whole number, and halves go away from zero: 10.5 gives
// 11 and -0.5 gives -1.
void TestSelection::rounded_data()
{
    QTest::addColumn<QPointF>("position");
    QTest::addColumn<QPoint>("expected");

    QTest::newRow("whole") << QPointF(12, 34) << QPoint(12, 34);
    QTest::newRow("below half") << QPointF(10.49, 20.2) << QPoint(10, 20);
    QTest::newRow("above half") << QPointF(10.51, 20.8) << QPoint(11, 21);
    QTest::newRow("halves up") << QPointF(10.5, 0.5) << QPoint(11, 1);
    QTest::newRow("negative halves away from zero") << QPointF(-10.5, -0.5) << QPoint(-11, -1);
    QTest::newRow("near zero") << QPointF(0.4, -0.4) << QPoint(0, 0);
}

void TestSelection::rounded()
{
    QFETCH(QPointF, position);
    QFETCH(QPoint, expected);
    QCOMPARE(selection::rounded(position), expected);
}

void TestSelection::threshold_data()
{
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<QPoint>("end");
    QTest::addColumn<bool>("tooSmall");

    // The rows put the limit at 20: a drag of at most 20 on both axes is too small, and 21 on
    // either axis is enough. The last row shows that an origin of (0, 0) is treated as an ordinary
    // point.
    const QPoint o(100, 100);
    QTest::newRow("click") << o << o << true;
    QTest::newRow("20 x 20 down-right") << o << o + QPoint(20, 20) << true;
    QTest::newRow("20 x 20 up-left") << o << o - QPoint(20, 20) << true;
    QTest::newRow("20 x 20 up-right") << o << o + QPoint(20, -20) << true;
    QTest::newRow("21 right") << o << o + QPoint(21, 0) << false;
    QTest::newRow("21 left") << o << o - QPoint(21, 0) << false;
    QTest::newRow("21 down") << o << o + QPoint(0, 21) << false;
    QTest::newRow("21 up") << o << o - QPoint(0, 21) << false;
    QTest::newRow("21 right, 20 down") << o << o + QPoint(21, 20) << false;
    QTest::newRow("20 right, 21 down") << o << o + QPoint(20, 21) << false;
    QTest::newRow("from unset origin") << QPoint(0, 0) << QPoint(15, 21) << false;
}

void TestSelection::threshold()
{
    QFETCH(QPoint, origin);
    QFETCH(QPoint, end);
    QFETCH(bool, tooSmall);
    QCOMPARE(selection::isTooSmall(origin, end), tooSmall);
    // The arguments are swapped, so every row is also checked as the reverse drag.
    QCOMPARE(selection::isTooSmall(end, origin), tooSmall);
}

void TestSelection::normalise_data()
{
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<QPoint>("end");

    // Every direction of the drag over the same rectangle (200, 150)-(400, 270).
    QTest::newRow("down-right") << QPoint(200, 150) << QPoint(400, 270);
    QTest::newRow("up-left") << QPoint(400, 270) << QPoint(200, 150);
    QTest::newRow("down-left") << QPoint(400, 150) << QPoint(200, 270);
    QTest::newRow("up-right") << QPoint(200, 270) << QPoint(400, 150);
}

void TestSelection::normalise()
{
    QFETCH(QPoint, origin);
    QFETCH(QPoint, end);
    // After normalising, origin holds the smaller x and y and end holds the larger ones, whatever
    // the drag direction. cropRect then gives 400 - 200 = 200 by 270 - 150 = 120.
    selection::normalise(origin, end);
    QCOMPARE(origin, QPoint(200, 150));
    QCOMPARE(end, QPoint(400, 270));
    QCOMPARE(selection::cropRect(origin, end), QRect(200, 150, 200, 120));
}

void TestSelection::cropRect()
{
    // The end point itself is not part of the area.
    const QRect area = selection::cropRect(QPoint(10, 20), QPoint(31, 41));
    QCOMPARE(area.topLeft(), QPoint(10, 20));
    // QRect::bottomRight is inclusive, so leaving out end (31, 41) gives (30, 40) and a size of 21
    // x 21.
    QCOMPARE(area.bottomRight(), QPoint(30, 40));
    QCOMPARE(area.size(), QSize(21, 21));
}

void TestSelection::imageArea_data()
{
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<QPoint>("end");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QRect>("expected");

    const QPoint a(200, 150);
    const QPoint b(400, 270);
    const QPoint c(400, 150);
    const QPoint d(200, 270);
    struct Ratio
    {
        const char *name;
        qreal value;
        QRect area;
    };
    // Every edge is scaled by the ratio: (200, 150)-(400, 270) at 1.5 becomes (300, 225)-(600,
    // 405), which is 300 x 180.
    const Ratio ratios[] = {{"ratio 1", 1.0, QRect(200, 150, 200, 120)},
                            {"ratio 1.5", 1.5, QRect(300, 225, 300, 180)},
                            {"ratio 2", 2.0, QRect(400, 300, 400, 240)}};
    for (const Ratio &r : ratios) {
        QTest::addRow("%s, down-right", r.name) << a << b << r.value << r.area;
        QTest::addRow("%s, up-left", r.name) << b << a << r.value << r.area;
        QTest::addRow("%s, down-left", r.name) << c << d << r.value << r.area;
        QTest::addRow("%s, up-right", r.name) << d << c << r.value << r.area;
    }

    // Half device pixels round away from zero, edge by edge.
    QTest::newRow("ratio 1.5, odd edges")
        << QPoint(101, 51) << QPoint(301, 171) << 1.5 << QRect(152, 77, 300, 180);
    // Edges are rounded one by one, not the size: 10 * 1.25 = 12.5 becomes 13, 50 * 1.25 = 62.5
    // becomes 63 and 42 * 1.25 = 52.5 becomes 53, which gives 50 x 40. In the row above, 151.5
    // becomes 152 and 451.5 becomes 452.
    QTest::newRow("ratio 1.25") << QPoint(10, 10) << QPoint(50, 42) << 1.25
                                << QRect(13, 13, 50, 40);

    // The capture is 1280 x 800 logical pixels; nothing outside it is copied.
    QTest::newRow("past the bottom-right corner")
        << QPoint(1200, 700) << QPoint(1400, 900) << 1.0 << QRect(1200, 700, 80, 100);
    // At ratio 2 the image is 2560 x 1600, so the area that starts at (2400, 1400) is cut to 160 x
    // 200.
    QTest::newRow("past the bottom-right corner, ratio 2")
        << QPoint(1200, 700) << QPoint(1400, 900) << 2.0 << QRect(2400, 1400, 160, 200);
    // Negative edges are moved up to 0, so -50..100 keeps a width of 100 and -30..40 keeps a
    // height of 40.
    QTest::newRow("before the top-left corner")
        << QPoint(-50, -30) << QPoint(100, 40) << 1.0 << QRect(0, 0, 100, 40);
    QTest::newRow("the whole screen, ratio 1.5")
        << QPoint(0, 0) << QPoint(1280, 800) << 1.5 << QRect(0, 0, 1920, 1200);
}

void TestSelection::imageArea()
{
    QFETCH(QPoint, origin);
    QFETCH(QPoint, end);
    QFETCH(qreal, ratio);
    QFETCH(QRect, expected);

    // The image size is derived the same way as in captureWithBlock, including the rounding of
    // QSize times qreal.
    const QSize imageSize = QSize(1280, 800) * ratio;
    QCOMPARE(selection::imageArea(origin, end, ratio, imageSize), expected);
}

void TestSelection::adjacentAreasTouch_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("1") << 1.0;
    QTest::newRow("1.25") << 1.25;
    QTest::newRow("1.5") << 1.5;
    QTest::newRow("1.75") << 1.75;
    QTest::newRow("2") << 2.0;
}

void TestSelection::adjacentAreasTouch()
{
    // Widget areas side by side map to device pixels side by side: no pixel is
    // lost between them or copied twice.
    QFETCH(qreal, ratio);
    // Each edge is rounded on its own, so the shared edge maps to a single device column. For
    // example, at 1.5 with x = 1 the left area covers device pixels 2..11 (edges 1.5 becoming 2,
    // and 12), and the right area starts at 12. Because y equals x, the rows are checked the same
    // way.
    for (int x = 0; x < 60; ++x) {
        const QRect left = selection::toImagePixels(QRect(x, x, 7, 7), ratio);
        const QRect right = selection::toImagePixels(QRect(x + 7, x + 7, 7, 7), ratio);
        QCOMPARE(right.left(), left.right() + 1);
        QCOMPARE(right.top(), left.bottom() + 1);
    }
}

void TestSelection::encodeSelection_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<QPoint>("end");

    // The block covers widget pixels (100, 40)-(300, 160), exclusive.
    const QPoint topLeft(100, 40);
    const QPoint bottomRight(300, 160);
    for (qreal ratio : {1.0, 1.5, 2.0}) {
        QTest::addRow("ratio %g, up-left", ratio) << ratio << bottomRight << topLeft;
        QTest::addRow("ratio %g, down-right", ratio) << ratio << topLeft << bottomRight;
    }
}

void TestSelection::encodeSelection()
{
    QFETCH(qreal, ratio);
    QFETCH(QPoint, origin);
    QFETCH(QPoint, end);

    // At the ratios used here every value is a whole number, for example (150, 60) and 300 x 180
    // at 1.5, so toPoint changes nothing.
    const QRect blockPixels(QPointF(100 * ratio, 40 * ratio).toPoint(), QSize(200, 120) * ratio);
    const QPixmap capture = captureWithBlock(QSize(640, 400), ratio, blockPixels);

    const QByteArray text = selection::encodeSelection(capture, origin, end);

    // The output must be one run of Base64 characters with no whitespace or line breaks, and '='
    // padding only at the end. On failure the first 80 characters are shown.
    static const QRegularExpression base64(QStringLiteral("^[A-Za-z0-9+/]+={0,2}$"));
    QVERIFY2(base64.match(QString::fromLatin1(text)).hasMatch(), text.left(80).constData());
    // Padded Base64 always has a length that is a multiple of four.
    QCOMPARE(text.size() % 4, 0);

    const QImage image = decodePng(text);
    QVERIFY(!image.isNull());
    QCOMPARE(image.size(), blockPixels.size());
    // A size equal to the block's and Block as the only colour together mean that no neighbouring
    // pixel was copied, so the crop is exact to the device pixel.
    QCOMPARE(coloursOf(image), QList<QRgb>{Block.rgb()});
}

void TestSelection::nothingCovered_data()
{
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<QPoint>("end");

    QTest::newRow("no height") << QPoint(100, 50) << QPoint(300, 50);
    QTest::newRow("no width") << QPoint(100, 50) << QPoint(100, 300);
    // This area lies wholly outside the 640 x 400 capture, so clipping leaves nothing.
    QTest::newRow("beyond the capture") << QPoint(700, 450) << QPoint(900, 600);
}

void TestSelection::nothingCovered()
{
    // A selection with no area gives no output at all, never the whole capture.
    QFETCH(QPoint, origin);
    QFETCH(QPoint, end);

    const QPixmap capture = captureWithBlock(QSize(640, 400), 1.0, QRect(100, 40, 200, 120));
    QVERIFY(selection::encodeSelection(capture, origin, end).isEmpty());
    // A null pixmap also gives empty output.
    QVERIFY(selection::encodeSelection(QPixmap(), QPoint(10, 10), QPoint(200, 200)).isEmpty());
}

// QTEST_MAIN creates a GUI application here, which QPixmap needs.
QTEST_MAIN(TestSelection)
#include "tst_selection.moc"
