/*
 * Tests the frameless window chrome in two layers. The first covers the pure helpers that round
 * press points, compute title-bar drag targets, compute grip deltas and resizes, and fit stored
 * geometry to screen areas. The second drives the QGrip and Titlebar widgets with synthetic mouse
 * events. Every test function starts from cleared traySettings, so the keys written by a drag, a
 * release or a button click are checked in isolation. One round trip checks them through the ini
 * file that a fresh Titlebar reads back. ChromeWindow hosts the widgets and counts doHide calls,
 * and sendMouse and its three wrappers deliver left-button events in widget-local coordinates with
 * matching global positions.
 */
#include "qbutton.h"
#include "qgrip.h"
#include "titlebar.h"
#include "traysettings.h"
#include "windowchrome.h"

#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <limits>

// Stands in for the main window: a frameless top-level with a doHide() slot.
class ChromeWindow : public QWidget
{
    Q_OBJECT
public:
    // Counts doHide calls, so titleButtonsAct can prove the close button reached this slot and not
    // merely hid the window.
    int hideRequests = 0;
    ChromeWindow() { setWindowFlag(Qt::FramelessWindowHint); }
public slots:
    void doHide()
    {
        ++hideRequests;
        hide();
    }
};

// Builds and synchronously delivers one mouse event, so each assertion can follow its event
// directly with no event-loop wait.
static void sendMouse(QWidget *widget, QEvent::Type type, const QPointF &local,
                      Qt::MouseButtons buttons)
{
    // Moves name no triggering button but still report Left as held in buttons while dragging.
    // Presses and releases name the left button.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    // The global position is the local point mapped through the widget's current place. After the
    // window moves, the same local point therefore maps to a new global point, which
    // dragMovesWindow relies on.
    QMouseEvent event(type, local, QPointF(widget->mapToGlobal(local.toPoint())), button, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(widget, &event);
}

// The left button is held from the press onward.
static void press(QWidget *w, QPointF p)
{
    sendMouse(w, QEvent::MouseButtonPress, p, Qt::LeftButton);
}
static void moveTo(QWidget *w, QPointF p)
{
    sendMouse(w, QEvent::MouseMove, p, Qt::LeftButton);
}
// Nothing is held after a release, so buttons is NoButton.
static void release(QWidget *w, QPointF p)
{
    sendMouse(w, QEvent::MouseButtonRelease, p, Qt::NoButton);
}

// Reads a key straight from the shared settings object that the widgets write to.
static QVariant stored(const char *key)
{
    return traySettings->value(QLatin1String(key));
}

class TestWindowChrome : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        // Registers the resource bundle, so the button icons and the logo pixmap checked in
        // titleButtons can load.
        Q_INIT_RESOURCE(resources);
        // The settings live under this test's private home.
        QCOMPARE(traySettings->fileName(),
                 QDir::homePath() + QStringLiteral("/.config/lumenforge/tray/tray.ini"));
        // Guards against init() clearing the settings of the root account.
        QVERIFY(QDir::homePath() != QStringLiteral("/root"));
    }

    // Runs before every test function, so each one starts with no stored keys; the checks that a
    // key is absent depend on this.
    void init() { traySettings->clear(); }

    // ---- arithmetic -------------------------------------------------------

    void pressRounding_data()
    {
        // Rounding is half away from zero: 1.5 goes to 2, -1.5 to -2 and -0.5 to -1, not 0.
        QTest::addColumn<QPointF>("position");
        QTest::addColumn<QPoint>("rounded");
        QTest::newRow("halves up") << QPointF(1.5, 2.5) << QPoint(2, 3);
        QTest::newRow("negative halves away from zero") << QPointF(-1.5, -0.5) << QPoint(-2, -1);
        QTest::newRow("nearest") << QPointF(3.4, 3.6) << QPoint(3, 4);
        QTest::newRow("whole") << QPointF(0, 7) << QPoint(0, 7);
    }

    void pressRounding()
    {
        QFETCH(QPointF, position);
        QFETCH(QPoint, rounded);
        // This is the press point the title bar keeps; dragMovesWindow sees (100.4, 20.6) become
        // (100, 21).
        QCOMPARE(roundedPressPoint(position), rounded);
    }

    void titlebarArithmetic()
    {
        // Differences truncate toward zero in both directions.
        QCOMPARE(titlebarDragTarget(QPoint(100, 100), QPointF(130.7, 35.2), QPoint(100, 20)),
                 QPoint(130, 115));
        // Here x is 90.7 - 100 = -9.3, which truncates to -9, and y is 10.9 - 20 = -9.1, which
        // truncates to -9, giving (91, 91). Flooring would give (90, 90).
        QCOMPARE(titlebarDragTarget(QPoint(100, 100), QPointF(90.7, 10.9), QPoint(100, 20)),
                 QPoint(91, 91));
        // These values pin the press x that dragUnmaximizes sees after the window leaves maximized
        // state; the result may be negative.
        QCOMPARE(unmaximizedPressX(500, 301), 349);
        QCOMPARE(unmaximizedPressX(10, 41), -10);
        // Truncation again: -2.9 - 2 = -4.9 gives -4 and 5.9 - 2 = 3.9 gives 3.
        QCOMPARE(gripDelta(QPointF(-2.9, 5.9), QPoint(2, 2)), QPoint(-4, 3));
    }

    void gripResizeTable_data()
    {
        // Position codes: 0 top, 1 right, 2 bottom, 3 left, then corners 4 top-left, 5 top-right,
        // 6 bottom-left, 7 bottom-right, the same codes gripLook_data uses.
        QTest::addColumn<int>("position");
        QTest::addColumn<QPoint>("delta");
        QTest::addColumn<QRect>("expected");
        // The window: (100, 100) 400 x 300; minimum 200 x 150, maximum 800 x 600.
        QTest::newRow("top grows") << 0 << QPoint(0, -20) << QRect(100, 80, 400, 320);
        // A top edge moves by dy and the height changes the other way: dy 30 gives y 130 and
        // height 300 - 30 = 270.
        QTest::newRow("top shrinks") << 0 << QPoint(0, 30) << QRect(100, 130, 400, 270);
        QTest::newRow("top ignores dx") << 0 << QPoint(50, -20) << QRect(100, 80, 400, 320);
        QTest::newRow("right grows") << 1 << QPoint(25, 0) << QRect(100, 100, 425, 300);
        QTest::newRow("right shrinks") << 1 << QPoint(-25, 0) << QRect(100, 100, 375, 300);
        QTest::newRow("right ignores dy") << 1 << QPoint(25, 40) << QRect(100, 100, 425, 300);
        QTest::newRow("bottom grows") << 2 << QPoint(0, 40) << QRect(100, 100, 400, 340);
        QTest::newRow("bottom shrinks") << 2 << QPoint(0, -40) << QRect(100, 100, 400, 260);
        // A left edge moves by dx: dx -30 gives x 70 and width 400 + 30 = 430.
        QTest::newRow("left grows") << 3 << QPoint(-30, 0) << QRect(70, 100, 430, 300);
        QTest::newRow("left shrinks") << 3 << QPoint(30, 0) << QRect(130, 100, 370, 300);
        QTest::newRow("top-left grows") << 4 << QPoint(-10, -20) << QRect(90, 80, 410, 320);
        QTest::newRow("top-left shrinks") << 4 << QPoint(10, 20) << QRect(110, 120, 390, 280);
        QTest::newRow("top-right grows") << 5 << QPoint(10, -20) << QRect(100, 80, 410, 320);
        QTest::newRow("top-right shrinks") << 5 << QPoint(-10, 20) << QRect(100, 120, 390, 280);
        QTest::newRow("bottom-left grows") << 6 << QPoint(-10, 20) << QRect(90, 100, 410, 320);
        QTest::newRow("bottom-left shrinks") << 6 << QPoint(10, -20) << QRect(110, 100, 390, 280);
        QTest::newRow("bottom-right grows") << 7 << QPoint(10, 20) << QRect(100, 100, 410, 320);
        QTest::newRow("bottom-right shrinks") << 7 << QPoint(-10, -20) << QRect(100, 100, 390, 280);
        // Clamped: the size stops at the limit and the top and left edges stay.
        QTest::newRow("top-left below minimum")
            << 4 << QPoint(300, 200) << QRect(100, 100, 200, 150);
        // Here dy 151 would leave a height of 149, under the minimum of 150. The height becomes
        // 150 and y stays at 100 rather than moving to 250, so the bottom edge does not hold
        // still.
        QTest::newRow("top below minimum") << 0 << QPoint(0, 151) << QRect(100, 100, 400, 150);
        QTest::newRow("left below minimum") << 3 << QPoint(250, 0) << QRect(100, 100, 200, 300);
        QTest::newRow("top above maximum") << 0 << QPoint(0, -400) << QRect(100, 100, 400, 600);
        QTest::newRow("left above maximum") << 3 << QPoint(-401, 0) << QRect(100, 100, 800, 300);
        // A right edge has no anchor to keep: 400 + 500 = 900 is cut to 800.
        QTest::newRow("right above maximum") << 1 << QPoint(500, 0) << QRect(100, 100, 800, 300);
        QTest::newRow("bottom-right below minimum")
            << 7 << QPoint(-300, -200) << QRect(100, 100, 200, 150);
        // Clamping one axis leaves the other free: dx 250 gives a width of 150, raised to 200 with
        // x kept at 100, while dy 10 still grows the height to 310.
        QTest::newRow("bottom-left width clamped only")
            << 6 << QPoint(250, 10) << QRect(100, 100, 200, 310);
        // A width of 400 - 200 = 200 equals the minimum and is not below it, so the left edge
        // still moves to 300; clamping starts only past the limit.
        QTest::newRow("exactly minimum") << 3 << QPoint(200, 0) << QRect(300, 100, 200, 300);
        QTest::newRow("exactly maximum") << 2 << QPoint(0, 300) << QRect(100, 100, 400, 600);
    }

    void gripResizeTable()
    {
        QFETCH(int, position);
        QFETCH(QPoint, delta);
        QFETCH(QRect, expected);
        QCOMPARE(gripResize(position, QRect(100, 100, 400, 300), delta, QSize(200, 150),
                            QSize(800, 600)),
                 expected);
    }

    // Sweeps many deltas through the right, bottom and bottom-right grips: none of them may move
    // the top-left corner, and the size always stays within the limits.
    void rightAndBottomKeepTopLeft()
    {
        // The start has a negative y, so the checks do not assume positive coordinates.
        const QRect start(37, -12, 400, 300);
        for (int position : {1, 2, 7}) {
            for (int dx = -500; dx <= 500; dx += 37) {
                for (int dy = -500; dy <= 500; dy += 41) {
                    const QRect r = gripResize(position, start, QPoint(dx, dy), QSize(200, 150),
                                               QSize(800, 600));
                    QCOMPARE(r.topLeft(), start.topLeft());
                    QVERIFY(r.width() >= 200 && r.width() <= 800);
                    QVERIFY(r.height() >= 150 && r.height() <= 600);
                }
            }
        }
    }

    // Kind 0 is a horizontal strip, kind 1 a vertical strip and kind 2 a corner. The rule column
    // is the border override appended to the sheet, and edges is what gripEdges returns for the
    // position.
    void gripLook_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("position");
        QTest::addColumn<int>("cursor");
        QTest::addColumn<QString>("rule");
        QTest::addColumn<int>("edges");
        QTest::newRow("top") << 0 << 0 << int(Qt::SizeVerCursor)
                             << "border-bottom: 0; border-left: 0; border-right: 0"
                             << int(Qt::TopEdge);
        QTest::newRow("right") << 1 << 1 << int(Qt::SizeHorCursor)
                               << "border-left: 0; border-bottom: 0; border-top: 0"
                               << int(Qt::RightEdge);
        QTest::newRow("bottom") << 0 << 2 << int(Qt::SizeVerCursor)
                                << "border-top: 0; border-left: 0; border-right: 0"
                                << int(Qt::BottomEdge);
        QTest::newRow("left") << 1 << 3 << int(Qt::SizeHorCursor)
                              << "border-right: 0; border-bottom: 0; border-top: 0"
                              << int(Qt::LeftEdge);
        // Corners get diagonal cursors (FDiag for top-left and bottom-right, BDiag otherwise).
        // Each zeroes the two far borders and rounds its own corner by 4px. The corner rules
        // already end in a semicolon, so their expected sheet ends in two.
        QTest::newRow("top-left")
            << 2 << 4 << int(Qt::SizeFDiagCursor)
            << "border-right: 0; border-bottom: 0; border-top-left-radius: 4px;"
            << int(Qt::TopEdge | Qt::LeftEdge);
        QTest::newRow("top-right")
            << 2 << 5 << int(Qt::SizeBDiagCursor)
            << "border-left: 0; border-bottom: 0; border-top-right-radius: 4px;"
            << int(Qt::TopEdge | Qt::RightEdge);
        QTest::newRow("bottom-left")
            << 2 << 6 << int(Qt::SizeBDiagCursor)
            << "border-right: 0; border-top: 0; border-bottom-left-radius: 4px;"
            << int(Qt::BottomEdge | Qt::LeftEdge);
        QTest::newRow("bottom-right")
            << 2 << 7 << int(Qt::SizeFDiagCursor)
            << "border-left: 0; border-top: 0; border-bottom-right-radius: 4px;"
            << int(Qt::BottomEdge | Qt::RightEdge);
    }

    void gripLook()
    {
        QFETCH(int, kind);
        QFETCH(int, position);
        QFETCH(int, cursor);
        QFETCH(QString, rule);
        QFETCH(int, edges);
        // Any warning with at least one character fails the test, which catches, for example, a
        // style sheet that Qt cannot parse.
        QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));

        QGrip grip(kind, position, QStringLiteral("#40444b"), QStringLiteral("#202225"));
        QCOMPARE(int(grip.cursor().shape()), cursor);
        QCOMPARE(int(gripEdges(position)), edges);
        QCOMPARE(
            grip.styleSheet(),
            QStringLiteral("background-color: #40444b; border: 1px solid #202225; %1;").arg(rule));
        QCOMPARE(grip.windowTitle(), QStringLiteral("Form"));
        // Strips are limited to 4 px across their thin side; corners are limited to 4 x 4.
        if (kind == 0)
            QCOMPARE(grip.maximumHeight(), 4);
        if (kind == 1)
            QCOMPARE(grip.maximumWidth(), 4);
        if (kind == 2)
            QCOMPARE(grip.maximumSize(), QSize(4, 4));

        // The sheet parses: the fill colour is drawn inside the border (for a
        // corner, at the pixel facing its rounded corner).
        if (kind == 0)
            grip.resize(40, 4);
        else if (kind == 1)
            grip.resize(4, 40);
        // Rendering the widget into an image lets the test read back the colour the sheet actually
        // produced.
        const QImage image = grip.grab().toImage();
        QPoint inside(image.width() / 2, image.height() / 2);
        if (kind == 2) {
            const Qt::Edges rounded = gripEdges(position);
            // A corner keeps its borders on its own two sides, so the sample sits 3 px away on
            // each bordered axis: top-left samples (3, 3) and bottom-right samples (0, 0).
            inside = QPoint(rounded & Qt::LeftEdge ? 3 : 0, rounded & Qt::TopEdge ? 3 : 0);
        }
        QCOMPARE(image.pixelColor(inside), QColor(QStringLiteral("#40444b")));
    }

    // ---- settings ---------------------------------------------------------

    void storedGeometryNeedsAllFour_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("restored");
        QTest::newRow("all four") << QStringList{"x", "y", "width", "height"} << true;
        QTest::newRow("no x") << QStringList{"y", "width", "height"} << false;
        QTest::newRow("no y") << QStringList{"x", "width", "height"} << false;
        QTest::newRow("no width") << QStringList{"x", "y", "height"} << false;
        QTest::newRow("no height") << QStringList{"x", "y", "width"} << false;
        QTest::newRow("none") << QStringList{} << false;
    }

    void storedGeometryNeedsAllFour()
    {
        QFETCH(QStringList, keys);
        QFETCH(bool, restored);
        // Within the offscreen screen (800 x 600), so that it is restored as is.
        const QMap<QString, int> values{{"x", 60}, {"y", 50}, {"width", 700}, {"height", 500}};
        for (const QString &key : keys)
            traySettings->setValue(key, values[key]);

        // A stored geometry exists only when all four keys are present; any missing key makes it
        // absent.
        QCOMPARE(storedWindowGeometry(*traySettings).has_value(), restored);

        ChromeWindow window;
        // 993 is wider than the 800 px screen, so an unchanged geometry in the missing-key rows
        // shows the window was not touched at all.
        window.setGeometry(10, 20, 993, 568);
        // Constructing the bar is what reads the settings and applies them to its parent window.
        Titlebar bar(&window);
        QCOMPARE(window.geometry(), restored ? QRect(60, 50, 700, 500) : QRect(10, 20, 993, 568));
        QVERIFY(!window.isVisible());
    }

    void storedFullscreen_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<bool>("maximized");
        QTest::newRow("absent") << QVariant() << false;
        QTest::newRow("true") << QVariant(true) << true;
        QTest::newRow("false") << QVariant(false) << false;
        // A string "true" also counts, through QVariant's bool conversion.
        QTest::newRow("text true") << QVariant(QStringLiteral("true")) << true;
    }

    void storedFullscreen()
    {
        QFETCH(QVariant, value);
        QFETCH(bool, maximized);
        if (value.isValid())
            traySettings->setValue(QStringLiteral("fullscreen"), value);
        ChromeWindow window;
        Titlebar bar(&window);
        // Building the bar does not show the window; showing it applies the state.
        QVERIFY(!window.isVisible());
        window.show();
        // The stored state takes effect only once the window is shown.
        QCOMPARE(window.isMaximized(), maximized);
        if (maximized)
            QCOMPARE(stored("fullscreen").toBool(), true);
        else
            QCOMPARE(stored("fullscreen"), value.isValid() ? QVariant(false) : QVariant());
    }

    // What a grip release writes is what the next title bar restores, through
    // the file under the test's home.
    void geometryRoundTripThroughFile()
    {
        ChromeWindow window;
        auto *grid = new QGridLayout(&window);
        grid->setContentsMargins(0, 0, 0, 0);
        // Kind 2 at position 7 is the bottom-right corner. It is created without a parent, and
        // adding it to the grid reparents it to the window, as the test checks below.
        auto *corner = new QGrip(2, 7, QStringLiteral("#40444b"), QStringLiteral("#202225"));
        auto *bar = new Titlebar(&window);
        grid->addWidget(bar, 0, 0);
        grid->addWidget(corner, 1, 1);
        // The minimum stays below every size used, so no clamping interferes.
        window.setMinimumSize(300, 200);
        window.setGeometry(100, 100, 600, 400);
        window.show();
        // Waits until the window system has placed the window, so the geometry that follows is
        // real.
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(corner->parentWidget(), &window);

        press(corner, QPointF(2, 2));
        // The move from the press at (2, 2) to (32, 22) is a delta of (30, 20), which grows 600 x
        // 400 to 630 x 420 with the top-left kept.
        moveTo(corner, QPointF(32, 22));
        QCOMPARE(window.geometry(), QRect(100, 100, 630, 420));
        release(corner, QPointF(32, 22));
        // (-1, -1) marks that no drag is in progress.
        QCOMPARE(corner->pressPosition(), QPoint(-1, -1));
        // Moves after the release change nothing.
        moveTo(corner, QPointF(50, 50));
        QCOMPARE(window.geometry(), QRect(100, 100, 630, 420));

        // Flushes the settings to disk so that the separate QSettings below reads the file, not
        // the in-memory copy.
        traySettings->sync();
        const QString file = QDir::homePath() + QStringLiteral("/.config/lumenforge/tray/tray.ini");
        QVERIFY(QFileInfo::exists(file));
        QSettings reread(file, QSettings::IniFormat);
        QCOMPARE(reread.value("x").toInt(), 100);
        QCOMPARE(reread.value("y").toInt(), 100);
        QCOMPARE(reread.value("width").toInt(), 630);
        QCOMPARE(reread.value("height").toInt(), 420);
        // Grips write geometry only, never the maximized state.
        QVERIFY(!reread.contains("fullscreen"));

        ChromeWindow next;
        Titlebar nextBar(&next);
        // 100 + 630 = 730 and 100 + 420 = 520 fit the 800 x 600 offscreen screen, so fitting
        // restores the geometry unchanged.
        QCOMPARE(next.geometry(), QRect(100, 100, 630, 420));
    }

    // The stored geometry fitted to the screens: within the available area,
    // at least the minimum size, moved back onto a screen.
    void fitWindowGeometryTable_data()
    {
        QTest::addColumn<QList<int>>("stored"); // x, y, width, height
        QTest::addColumn<QSize>("minimum");
        QTest::addColumn<QList<QRect>>("areas");
        QTest::addColumn<QRect>("expected");

        // Integer extremes check that fitting does not overflow on hostile stored values.
        const int max = std::numeric_limits<int>::max();
        const int min = std::numeric_limits<int>::min();
        const QList<QRect> one{QRect(0, 0, 1280, 800)};
        const QList<QRect> panel{QRect(0, 32, 1280, 768)};
        const QList<QRect> two{QRect(0, 0, 1280, 800), QRect(1280, 0, 1920, 1080)};
        const QSize none(0, 0);
        const QSize small(300, 200);

        QTest::newRow("fits") << QList<int>{100, 100, 700, 500} << small << one
                              << QRect(100, 100, 700, 500);
        QTest::newRow("fills the area exactly")
            << QList<int>{0, 0, 1280, 800} << small << one << QRect(0, 0, 1280, 800);
        // A size larger than the area is cut to the area, and the window is then placed at its
        // origin.
        QTest::newRow("largest int size")
            << QList<int>{100, 100, max, max} << small << one << QRect(0, 0, 1280, 800);
        // An x past the right edge is pulled back to 1280 - 700 = 580, while y = 100 already fits
        // and is kept.
        QTest::newRow("far right")
            << QList<int>{100000, 100, 700, 500} << small << one << QRect(580, 100, 700, 500);
        QTest::newRow("far up-left")
            << QList<int>{-100000, -100000, 700, 500} << small << one << QRect(0, 0, 700, 500);
        // Both axes are pulled back: 1280 - 700 = 580 and 800 - 500 = 300.
        QTest::newRow("partly off the bottom-right")
            << QList<int>{1000, 700, 700, 500} << small << one << QRect(580, 300, 700, 500);
        QTest::newRow("int extremes")
            << QList<int>{max, min, max, max} << small << one << QRect(0, 0, 1280, 800);
        // Values a tray.ini may hold that once overflowed the arithmetic.
        QTest::newRow("smallest int position, zero size")
            << QList<int>{min, min, 0, 0} << small << one << QRect(0, 0, 300, 200);
        QTest::newRow("smallest int position, zero size, two screens")
            << QList<int>{min, min, 0, 0} << small << two << QRect(0, 0, 300, 200);
        // The nearest area is the second one (1280, 0, 1920, 1080). The minimum of 300 x 200 goes
        // to its far corner: 3200 - 300 = 2900 and 1080 - 200 = 880.
        QTest::newRow("largest int position, zero size")
            << QList<int>{max, max, 0, 0} << small << two << QRect(2900, 880, 300, 200);
        QTest::newRow("smallest ints everywhere")
            << QList<int>{min, min, min, min} << small << one << QRect(0, 0, 300, 200);
        QTest::newRow("largest ints everywhere")
            << QList<int>{max, max, max, max} << small << two << QRect(1280, 0, 1920, 1080);
        // The area is only 100 x 100 at the end of the int range, and the minimum of 2000 x 1000
        // exceeds it. The result still ends at int max, so x is max - 1999 with no overflow.
        QTest::newRow("screen at the far end, minimum larger than it")
            << QList<int>{max, max, 10, 10} << QSize(2000, 1000)
            << QList<QRect>{QRect(QPoint(max - 99, max - 99), QPoint(max, max))}
            << QRect(QPoint(max - 1999, max - 999), QPoint(max, max));
        QTest::newRow("screen spanning every int")
            << QList<int>{min, 0, max, 10} << small
            << QList<QRect>{QRect(QPoint(min, 0), QPoint(max, 1000))} << QRect(min, 0, max, 200);
        QTest::newRow("below the minimum")
            << QList<int>{100, 100, 10, 10} << small << one << QRect(100, 100, 300, 200);
        QTest::newRow("negative size")
            << QList<int>{100, 100, -50, min} << small << one << QRect(100, 100, 300, 200);
        // With no minimum, a zero size still becomes 1 x 1.
        QTest::newRow("zero size, no minimum")
            << QList<int>{100, 100, 0, 0} << none << one << QRect(100, 100, 1, 1);
        // The minimum wins over the area: 2000 x 1000 is placed at the area's origin.
        QTest::newRow("minimum larger than the screen")
            << QList<int>{100, 100, 700, 500} << QSize(2000, 1000) << one
            << QRect(0, 0, 2000, 1000);
        // A y of 0 is moved below the 32 px panel and a height of 800 is cut to the 768 that
        // remain.
        QTest::newRow("panel: below it and no taller than the rest")
            << QList<int>{50, 0, 700, 800} << small << panel << QRect(50, 32, 700, 768);
        // The span 1200 to 1899 overlaps the first area by 80 px and the second by 620, so the
        // second is chosen and x is raised to 1280.
        QTest::newRow("second screen, overlapped most")
            << QList<int>{1200, 100, 700, 500} << small << two << QRect(1280, 100, 700, 500);
        QTest::newRow("second screen, inside")
            << QList<int>{2000, 300, 700, 500} << small << two << QRect(2000, 300, 700, 500);
        // Placed at the second area's far edge: 3200 - 700 = 2500.
        QTest::newRow("off both screens, nearest is the second")
            << QList<int>{5000, 100, 700, 500} << small << two << QRect(2500, 100, 700, 500);
        // The first area is nearer, so x becomes 0 and y becomes 800 - 500 = 300.
        QTest::newRow("off both screens, nearest is the first")
            << QList<int>{-5000, 900, 700, 500} << small << two << QRect(0, 300, 700, 500);
        // The height of 1000 exceeds the first area's 800 but fits the second, so nothing changes.
        QTest::newRow("taller than the first, fits the second")
            << QList<int>{1300, 0, 700, 1000} << small << two << QRect(1300, 0, 700, 1000);
    }

    void fitWindowGeometryTable()
    {
        QFETCH(QList<int>, stored);
        QFETCH(QSize, minimum);
        QFETCH(QList<QRect>, areas);
        QFETCH(QRect, expected);
        const StoredGeometry raw{stored[0], stored[1], stored[2], stored[3]};
        QCOMPARE(fitWindowGeometry(raw, minimum, areas), std::optional<QRect>(expected));
    }

    void fitWindowGeometryWithoutScreens()
    {
        // With no screen areas there is nothing to fit into, so no geometry is returned.
        QCOMPARE(fitWindowGeometry({0, 0, 700, 500}, QSize(300, 200), {}), std::nullopt);
    }

    // What tray.ini holds is checked when the title bar restores it.
    void restoredGeometryStaysOnScreen_data()
    {
        QTest::addColumn<QVariantList>("values"); // x, y, width, height
        QTest::addColumn<QRect>("expected");
        // The expectations are built from the real primary screen's available area.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        const qint64 max = std::numeric_limits<int>::max();
        QTest::newRow("largest int size") << QVariantList{100, 100, max, max} << area;
        // QRect::right() is one less than the far edge, so right() + 1 - 300 puts the 300 px
        // window flush against it; y keeps its offset of 100.
        QTest::newRow("off every screen")
            << QVariantList{100000, 100, 300, 250}
            << QRect(area.right() + 1 - 300, area.y() + 100, 300, 250);
        // The 240 x 180 minimum comes from the window itself, set in restoredGeometryStaysOnScreen
        // before the bar is built.
        QTest::newRow("below the window's minimum")
            << QVariantList{area.x() + 10, area.y() + 20, 10, 10}
            << QRect(area.x() + 10, area.y() + 20, 240, 180);
        const qint64 min = std::numeric_limits<int>::min();
        QTest::newRow("smallest int position, zero size")
            << QVariantList{min, min, 0, 0} << QRect(area.topLeft(), QSize(240, 180));
        // "400x" is not an integer, so the width falls to the window's 240 px minimum, while the
        // numeric strings are used as numbers.
        QTest::newRow("text") << QVariantList{"12", "34", "400x", "300"}
                              << QRect(area.x() + 12, area.y() + 34, 240, 300);
    }

    void restoredGeometryStaysOnScreen()
    {
        QFETCH(QVariantList, values);
        QFETCH(QRect, expected);
        const QStringList keys{"x", "y", "width", "height"};
        for (int i = 0; i < keys.size(); ++i)
            traySettings->setValue(keys[i], values[i]);

        ChromeWindow window;
        // This must come before the Titlebar is built, because its constructor applies the stored
        // geometry.
        window.setMinimumSize(240, 180);
        Titlebar bar(&window);
        QCOMPARE(window.geometry(), expected);
    }

    void gripClampsInWindow()
    {
        ChromeWindow window;
        auto *grid = new QGridLayout(&window);
        auto *topLeft = new QGrip(2, 4, QStringLiteral("#40444b"), QStringLiteral("#202225"));
        grid->addWidget(topLeft, 0, 0);
        window.setMinimumSize(300, 200);
        window.setGeometry(100, 100, 400, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        press(topLeft, QPointF(1, 1));
        // The delta of (300, 300) would leave 100 x 0, under 300 x 200 on both axes, so the size
        // clamps to the minimum and the top-left stays at (100, 100).
        moveTo(topLeft, QPointF(301, 301));
        QCOMPARE(window.geometry(), QRect(100, 100, 300, 200));
        // A grip release writes all four geometry keys.
        release(topLeft, QPointF(301, 301));
        QCOMPARE(stored("x").toInt(), 100);
        QCOMPARE(stored("y").toInt(), 100);
        QCOMPARE(stored("width").toInt(), 300);
        QCOMPARE(stored("height").toInt(), 200);
    }

    // ---- title bar ----------------------------------------------------------

    void titleButtons()
    {
        ChromeWindow window;
        Titlebar bar(&window);
        struct Expect
        {
            QButton *button;
            const char *tip;
            const char *hover;
            const char *focus;
        };
        const Expect expected[] = {{bar.minimizeButton(), "Minimize", "#292b2f", "#202225"},
                                   {bar.maximizeButton(), "Maximize", "#292b2f", "#202225"},
                                   {bar.closeButton(), "Close", "#c00", "#f00"}};
        for (const Expect &e : expected) {
            QVERIFY(e.button);
            QCOMPARE(e.button->toolTip(), QLatin1String(e.tip));
            QVERIFY(!e.button->icon().isNull());
            // All three buttons share one fill style; only the hover and focus colours differ, and
            // the close button uses reds.
            QCOMPARE(e.button->builtStyle(),
                     fillButtonStyle({"transparent", "transparent", e.hover, e.focus}, {"#fff"},
                                     {"2px"}, "transparent", "0px", "4px", "0px", "0px"));
        }
        // Logo, title, spacer, then the three buttons.
        auto *row = bar.findChild<QHBoxLayout *>(QStringLiteral("h_title_layout_2"));
        QVERIFY(row);
        // Six items: logo, title, spacer, then the minimize, maximize and close buttons in that
        // order.
        QCOMPARE(row->count(), 6);
        QCOMPARE(row->itemAt(0)->widget()->objectName(), QStringLiteral("title_logo_2"));
        QCOMPARE(row->itemAt(1)->widget()->objectName(), QStringLiteral("title_text_2"));
        QVERIFY(row->itemAt(2)->spacerItem());
        QCOMPARE(row->itemAt(3)->widget(), bar.minimizeButton());
        QCOMPARE(row->itemAt(4)->widget(), bar.maximizeButton());
        QCOMPARE(row->itemAt(5)->widget(), bar.closeButton());
        auto *title = bar.findChild<QLabel *>(QStringLiteral("title_text_2"));
        QCOMPARE(title->text(), QStringLiteral("Lumenforge RPA"));
        auto *logo = bar.findChild<QLabel *>(QStringLiteral("title_logo_2"));
        QVERIFY(!logo->pixmap().isNull());
    }

    void titleButtonsAct()
    {
        ChromeWindow window;
        auto *layout = new QVBoxLayout(&window);
        auto *bar = new Titlebar(&window);
        layout->addWidget(bar);
        window.show();

        // Each maximize click toggles the window and writes the new state to fullscreen.
        bar->maximizeButton()->click();
        QVERIFY(window.isMaximized());
        QCOMPARE(stored("fullscreen").toBool(), true);
        bar->maximizeButton()->click();
        QVERIFY(!window.isMaximized());
        QCOMPARE(stored("fullscreen"), QVariant(false));

        bar->minimizeButton()->click();
        QVERIFY(window.isMinimized());
        // Restores the window so that the close button is tested from the normal state.
        window.showNormal();

        bar->closeButton()->click();
        // The close button calls the window's doHide exactly once.
        QCOMPARE(window.hideRequests, 1);
        QVERIFY(!window.isVisible());
    }

    void dragMovesWindow()
    {
        ChromeWindow window;
        auto *layout = new QVBoxLayout(&window);
        // With zero margins the bar sits at the window's top-left corner.
        layout->setContentsMargins(0, 0, 0, 0);
        auto *bar = new Titlebar(&window);
        layout->addWidget(bar);
        window.setGeometry(200, 150, 600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        press(bar, QPointF(100.4, 20.6));
        // The press point is rounded: 20.6 becomes 21.
        QCOMPARE(bar->pressPosition(), QPoint(100, 21));
        moveTo(bar, QPointF(130, 36));
        // (130 - 100, 36 - 21) = (30, 15) is added to (200, 150), giving (230, 165).
        QCOMPARE(window.pos(), QPoint(230, 165));
        // The bar moved with the window: the pointer is now measured from there.
        moveTo(bar, QPointF(90, 21));
        // (90 - 100, 21 - 21) = (-10, 0) gives (220, 165).
        QCOMPARE(window.pos(), QPoint(220, 165));
        release(bar, QPointF(90, 21));
        QCOMPARE(bar->pressPosition(), QPoint(-1, -1));
        // A title-bar release stores the position only, never the size.
        QCOMPARE(stored("x").toInt(), 220);
        QCOMPARE(stored("y").toInt(), 165);
        QVERIFY(!traySettings->contains("width"));
        QVERIFY(!traySettings->contains("height"));
        QVERIFY(!window.isMaximized());

        // After the release a move does nothing.
        moveTo(bar, QPointF(10, 10));
        QCOMPARE(window.pos(), QPoint(220, 165));
    }

    void dragUnmaximizes()
    {
        ChromeWindow window;
        auto *layout = new QVBoxLayout(&window);
        auto *bar = new Titlebar(&window);
        layout->addWidget(bar);
        window.setGeometry(200, 150, 600, 400);
        window.show();
        bar->maximizeButton()->click();
        QVERIFY(window.isMaximized());
        QCOMPARE(stored("fullscreen").toBool(), true);

        // The press lands on the bar while the window is maximized.
        press(bar, QPointF(500, 20));
        // The first move leaves maximized state and writes fullscreen as false.
        moveTo(bar, QPointF(301, 25));
        QVERIFY(!window.isMaximized());
        QCOMPARE(stored("fullscreen"), QVariant(false));
        // The press x is re-based to unmaximizedPressX(500, 301) = 349 while y stays at 20, so the
        // pointer keeps a spot on the restored bar.
        QCOMPARE(bar->pressPosition(), QPoint(349, 20));

        // Then the window follows the pointer.
        QTRY_COMPARE(window.geometry().size(), QSize(600, 400));
        // Taken only after the restored size has settled, so that later moves are measured from a
        // stable position.
        const QPoint before = window.pos();
        moveTo(bar, QPointF(359, 30));
        // The delta from the re-based press is (359 - 349, 30 - 20) = (10, 10).
        QCOMPARE(window.pos(), before + QPoint(10, 10));
    }

    void releaseAboveScreenTopMaximizes()
    {
        ChromeWindow window;
        auto *layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        auto *bar = new Titlebar(&window);
        layout->addWidget(bar);
        window.setGeometry(200, 150, 600, 400);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));

        press(bar, QPointF(100, 20));
        // A dy of 20 - 190 = -210 moves the window from y 150 to -60.
        moveTo(bar, QPointF(100, -190));
        QCOMPARE(window.pos(), QPoint(200, -60));
        // The bar's top is now above the top of the screen, which is the condition that the
        // release below acts on.
        QVERIFY(bar->mapToGlobal(QPoint(0, 0)).y() < 0);
        release(bar, QPointF(100, -190));
        // A release with the bar above the screen maximizes the window and stores true.
        QVERIFY(window.isMaximized());
        QCOMPARE(stored("fullscreen").toBool(), true);
        // The release still records the position as well.
        QVERIFY(traySettings->contains("x"));
        QVERIFY(traySettings->contains("y"));
    }

    void releaseOnScreenKeepsState()
    {
        ChromeWindow window;
        auto *layout = new QVBoxLayout(&window);
        auto *bar = new Titlebar(&window);
        layout->addWidget(bar);
        window.setGeometry(200, 150, 600, 400);
        window.show();
        press(bar, QPointF(100, 20));
        // A press and release without a move neither maximizes the window nor writes fullscreen.
        release(bar, QPointF(100, 20));
        QVERIFY(!window.isMaximized());
        QVERIFY(!traySettings->contains("fullscreen"));
    }

    void doubleClickToggles()
    {
        ChromeWindow window;
        auto *layout = new QVBoxLayout(&window);
        auto *bar = new Titlebar(&window);
        layout->addWidget(bar);
        window.show();
        // Each double-click on the bar toggles maximized state and writes it, like the maximize
        // button.
        sendMouse(bar, QEvent::MouseButtonDblClick, QPointF(50, 10), Qt::LeftButton);
        QVERIFY(window.isMaximized());
        QCOMPARE(stored("fullscreen").toBool(), true);
        sendMouse(bar, QEvent::MouseButtonDblClick, QPointF(50, 10), Qt::LeftButton);
        QVERIFY(!window.isMaximized());
        QCOMPARE(stored("fullscreen"), QVariant(false));
    }
};

// Creates the application object that the widgets need and runs every private slot as a test, with
// init() before each one.
QTEST_MAIN(TestWindowChrome)
#include "tst_windowchrome.moc"
