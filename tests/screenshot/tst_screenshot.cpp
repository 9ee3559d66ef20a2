// The capture widget driven through its events: the countdown window and its
// schedule, the mouse rules that set the selection, Escape, and the save
// dialog reachable through the meta-object.
#include "screenshot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QMetaMethod>
#include <QMouseEvent>
#include <QRubberBand>
#include <QScreen>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

struct MouseStep
{
    enum Kind
    {
        Press,
        Move,
        Release
    };
    Kind kind;
    Qt::MouseButton button;
    QPoint position;
};
using MouseSteps = QList<MouseStep>;

MouseStep press(Qt::MouseButton button, QPoint position)
{
    return {MouseStep::Press, button, position};
}
MouseStep move(QPoint position)
{
    return {MouseStep::Move, Qt::NoButton, position};
}
MouseStep release(Qt::MouseButton button, QPoint position)
{
    return {MouseStep::Release, button, position};
}

// Sends the steps straight to the widget, keeping track of the buttons held,
// so that every position (also (0, 0)) arrives as written.
void play(QWidget *widget, const MouseSteps &steps)
{
    Qt::MouseButtons held;
    for (const MouseStep &step : steps) {
        QEvent::Type type = QEvent::MouseMove;
        switch (step.kind) {
        case MouseStep::Press:
            type = QEvent::MouseButtonPress;
            held |= step.button;
            break;
        case MouseStep::Move:
            break;
        case MouseStep::Release:
            type = QEvent::MouseButtonRelease;
            held &= ~Qt::MouseButtons(step.button);
            break;
        }
        const QPointF local(step.position);
        QMouseEvent event(type, local, widget->mapToGlobal(local), step.button, held,
                          Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

QTimer *countDownTimer(Screenshot *widget)
{
    return widget->findChild<QTimer *>(QString(), Qt::FindDirectChildrenOnly);
}

QMainWindow *countDownWindow(Screenshot *widget)
{
    return widget->findChild<QMainWindow *>(QString(), Qt::FindDirectChildrenOnly);
}

void tick(Screenshot *widget)
{
    QVERIFY(QMetaObject::invokeMethod(widget, "updateCountDown"));
}

// A widget whose own timer is stopped, so the test drives every tick itself.
std::unique_ptr<Screenshot> quietScreenshot()
{
    auto widget = std::make_unique<Screenshot>(1.0);
    countDownTimer(widget.get())->stop();
    return widget;
}

// A widget shown over the whole screen, as the user sees it once the capture
// is up.
std::unique_ptr<Screenshot> shownScreenshot()
{
    auto widget = quietScreenshot();
    countDownWindow(widget.get())->hide();
    widget->setGeometry(QGuiApplication::primaryScreen()->geometry());
    widget->show();
    if (!QTest::qWaitForWindowExposed(widget.get()))
        return nullptr;
    return widget;
}

// Whether a rectangle stretches between two corner points, whichever way
// round they are given (to within the pixel that QRect leaves out at one end).
bool spans(const QRect &rect, const QPoint &a, const QPoint &b)
{
    const QRect outer = QRect(QPoint(qMin(a.x(), b.x()), qMin(a.y(), b.y())),
                              QPoint(qMax(a.x(), b.x()), qMax(a.y(), b.y())));
    const QRect inner = outer.adjusted(1, 1, -1, -1);
    return rect.isValid() && outer.contains(rect) && rect.contains(inner);
}

// Runs the application's event loop around action; returns its exit status,
// or -1 when nothing quit the application.
int runUntilQuit(const std::function<void()> &action)
{
    QTimer::singleShot(0, action);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    watchdog.start(10000);
    return QCoreApplication::exec();
}

// A capture widget whose screen is a plain picture, and which notes what it
// still held each time it took one.
class FakeScreenScreenshot : public Screenshot
{
public:
    using Screenshot::Screenshot;
    QList<bool> heldAtGrab; // an earlier capture, or a copy of it, still held

protected:
    QPixmap grabScreen(QScreen *) override
    {
        const auto *label = findChild<QLabel *>();
        heldAtGrab.append(!capture().isNull() || (label && !label->pixmap().isNull()));
        QPixmap picture(400, 300);
        picture.fill(Qt::red);
        return picture;
    }
};

// Puts another file on descriptor 1 for as long as it lives.
class StdoutRedirect
{
public:
    explicit StdoutRedirect(int fd) : saved(::dup(STDOUT_FILENO))
    {
        std::fflush(stdout);
        ::dup2(fd, STDOUT_FILENO);
    }
    ~StdoutRedirect()
    {
        std::fflush(stdout);
        ::dup2(saved, STDOUT_FILENO);
        ::close(saved);
    }
    StdoutRedirect(const StdoutRedirect &) = delete;
    StdoutRedirect &operator=(const StdoutRedirect &) = delete;

private:
    int saved;
};

} // namespace

Q_DECLARE_METATYPE(MouseSteps)

class TestScreenshot : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void startsCountingDown();
    void countDownSchedule();
    void mouse_data();
    void mouse();
    void rubberBandFollowsMouse();
    void escapeQuits();
    void largeDragQuits();
    void saveScreenshotReportsFailure();
    void slotsInOrder();
    void secondCaptureReleasesTheFirst();
    void writesTheSelection_data();
    void writesTheSelection();
};

void TestScreenshot::cleanup()
{
    // Every widget sets the cross cursor for the rest of the program.
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void TestScreenshot::startsCountingDown()
{
    Screenshot widget(1.0);

    QVERIFY(QApplication::overrideCursor());
    QCOMPARE(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
    QVERIFY(widget.hasMouseTracking());
    QVERIFY(!widget.isVisible());
    QCOMPARE(widget.selectionOrigin(), QPoint(0, 0));
    QCOMPARE(widget.selectionEnd(), QPoint(0, 0));
    QVERIFY(!widget.findChild<QRubberBand *>());

    QTimer *timer = countDownTimer(&widget);
    QVERIFY(timer);
    QVERIFY(timer->isActive());
    QCOMPARE(timer->interval(), 1000);

    QMainWindow *window = countDownWindow(&widget);
    QVERIFY(window);
    QVERIFY(window->isWindow());
    QVERIFY(window->isVisible());
    QCOMPARE(window->windowTitle(), QStringLiteral("LUMENFORGE"));
    QCOMPARE(window->size(), QSize(250, 250));
    QCOMPARE(window->minimumSize(), QSize(250, 250));
    QCOMPARE(window->maximumSize(), QSize(250, 250));
    const Qt::WindowFlags flags = window->windowFlags();
    QVERIFY(flags.testFlag(Qt::Window));
    QVERIFY(flags.testFlag(Qt::FramelessWindowHint));
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(window->testAttribute(Qt::WA_TranslucentBackground));

    auto *label = qobject_cast<QLabel *>(window->centralWidget());
    QVERIFY(label);
    QVERIFY(label->text().isEmpty());
}

void TestScreenshot::countDownSchedule()
{
    auto widget = quietScreenshot();
    QMainWindow *window = countDownWindow(widget.get());
    auto *label = qobject_cast<QLabel *>(window->centralWidget());
    QVERIFY(label);

    for (int second = 1; second <= 5; ++second) {
        tick(widget.get());
        QVERIFY(window->isVisible());
        QCOMPARE(label->text(), QString::number(6 - second));
        QCOMPARE(label->font().pointSize(), 128);
        QCOMPARE(label->font().weight(), QFont::Bold);
        QCOMPARE(label->styleSheet(), QStringLiteral("QLabel { color : red; }"));
        QCOMPARE(label->size(), QSize(250, 250));
        QCOMPARE(label->alignment(), Qt::AlignCenter);
        QVERIFY(!widget->isVisible());
    }

    tick(widget.get()); // second 6: the countdown disappears before the capture
    QVERIFY(!window->isVisible());
    QCOMPARE(label->text(), QStringLiteral("1"));
    QVERIFY(!widget->isVisible());

    tick(widget.get()); // second 7: first capture, nothing shown yet
    QVERIFY(!widget->isVisible());
    QVERIFY(!window->isVisible());

    countDownTimer(widget.get())->start();
    tick(widget.get()); // second 8: captured again and shown over the whole screen
    QVERIFY(widget->isVisible());
    QVERIFY(!window->isVisible());
    QVERIFY(!countDownTimer(widget.get())->isActive());
    QVERIFY(widget->windowState().testFlag(Qt::WindowFullScreen));
    QVERIFY(widget->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(widget->geometry(), widget->screen()->geometry());
}

void TestScreenshot::mouse_data()
{
    QTest::addColumn<MouseSteps>("steps");
    QTest::addColumn<QPoint>("origin");
    QTest::addColumn<QPoint>("end");

    // Stands for a point that is not set (the widget has no negative points).
    const QPoint unset(-1, -1);
    const QPoint topLeft(200, 150);
    const QPoint bottomRight(400, 270);

    // A completed selection is normalised before it is written out.
    QTest::newRow("drag up-left") << MouseSteps{press(Qt::LeftButton, bottomRight),
                                                move(QPoint(300, 200)),
                                                release(Qt::LeftButton, topLeft)}
                                  << topLeft << bottomRight;
    QTest::newRow("drag down-right")
        << MouseSteps{press(Qt::LeftButton, topLeft), move(QPoint(300, 200)),
                      release(Qt::LeftButton, bottomRight)}
        << topLeft << bottomRight;
    QTest::newRow("drag up-right") << MouseSteps{press(Qt::LeftButton, QPoint(200, 270)),
                                                 release(Qt::LeftButton, QPoint(400, 150))}
                                   << topLeft << bottomRight;

    QTest::newRow("right press leaves the origin unset")
        << MouseSteps{press(Qt::RightButton, QPoint(300, 300))} << unset << unset;
    QTest::newRow("right release sets no end")
        << MouseSteps{press(Qt::RightButton, QPoint(300, 300)),
                      release(Qt::RightButton, QPoint(500, 500))}
        << unset << unset;
    QTest::newRow("right click, then a left drag")
        << MouseSteps{press(Qt::RightButton, QPoint(50, 60)),
                      release(Qt::RightButton, QPoint(50, 60)), press(Qt::LeftButton, bottomRight),
                      release(Qt::LeftButton, topLeft)}
        << topLeft << bottomRight;
    QTest::newRow("left press with the right button held")
        << MouseSteps{press(Qt::RightButton, QPoint(50, 60)),
                      press(Qt::LeftButton, QPoint(100, 100))}
        << unset << unset;

    // (0, 0) is a point like any other.
    QTest::newRow("press at (0, 0) sets the origin")
        << MouseSteps{press(Qt::LeftButton, QPoint(0, 0))} << QPoint(0, 0) << unset;
    QTest::newRow("drag from (0, 0)") << MouseSteps{press(Qt::LeftButton, QPoint(0, 0)),
                                                    release(Qt::LeftButton, QPoint(300, 200))}
                                      << QPoint(0, 0) << QPoint(300, 200);
    QTest::newRow("a too small drag that ends at (0, 0) locks the selection")
        << MouseSteps{press(Qt::LeftButton, QPoint(15, 15)), release(Qt::LeftButton, QPoint(0, 0)),
                      press(Qt::LeftButton, QPoint(100, 100)),
                      release(Qt::LeftButton, QPoint(600, 400))}
        << QPoint(15, 15) << QPoint(0, 0);
    QTest::newRow("a click at (0, 0) locks the selection")
        << MouseSteps{press(Qt::LeftButton, QPoint(0, 0)), release(Qt::LeftButton, QPoint(0, 0)),
                      press(Qt::LeftButton, bottomRight), release(Qt::LeftButton, topLeft)}
        << QPoint(0, 0) << QPoint(0, 0);
    QTest::newRow("the first left press wins")
        << MouseSteps{press(Qt::LeftButton, QPoint(100, 100)),
                      press(Qt::LeftButton, QPoint(500, 500))}
        << QPoint(100, 100) << unset;

    // A drag of 20 pixels or less is ignored (the points stay as they were,
    // not normalised); the end point then stays set and later drags do nothing.
    QTest::newRow("20 x 20 up-left ignored")
        << MouseSteps{press(Qt::LeftButton, QPoint(120, 120)),
                      release(Qt::LeftButton, QPoint(100, 100))}
        << QPoint(120, 120) << QPoint(100, 100);
    QTest::newRow("click ignored") << MouseSteps{press(Qt::LeftButton, QPoint(120, 120)),
                                                 release(Qt::LeftButton, QPoint(120, 120))}
                                   << QPoint(120, 120) << QPoint(120, 120);
    QTest::newRow("after an ignored drag the end stays set")
        << MouseSteps{press(Qt::LeftButton, QPoint(120, 120)),
                      release(Qt::LeftButton, QPoint(100, 100)),
                      press(Qt::LeftButton, QPoint(600, 500)),
                      release(Qt::LeftButton, QPoint(300, 300))}
        << QPoint(120, 120) << QPoint(100, 100);
    QTest::newRow("21 to the left accepted")
        << MouseSteps{press(Qt::LeftButton, QPoint(121, 100)),
                      release(Qt::LeftButton, QPoint(100, 100))}
        << QPoint(100, 100) << QPoint(121, 100);
    QTest::newRow("21 up accepted") << MouseSteps{press(Qt::LeftButton, QPoint(100, 121)),
                                                  release(Qt::LeftButton, QPoint(100, 100))}
                                    << QPoint(100, 100) << QPoint(100, 121);
    QTest::newRow("right release after an ignored drag changes nothing")
        << MouseSteps{press(Qt::LeftButton, QPoint(120, 120)),
                      release(Qt::LeftButton, QPoint(110, 110)),
                      press(Qt::RightButton, QPoint(500, 500)),
                      release(Qt::RightButton, QPoint(300, 300))}
        << QPoint(120, 120) << QPoint(110, 110);
}

void TestScreenshot::mouse()
{
    QFETCH(MouseSteps, steps);
    QFETCH(QPoint, origin);
    QFETCH(QPoint, end);

    auto widget = shownScreenshot();
    QVERIFY(widget);
    play(widget.get(), steps);
    const QPoint unset(-1, -1);
    QCOMPARE(widget->hasSelectionOrigin() ? widget->selectionOrigin() : unset, origin);
    QCOMPARE(widget->hasSelectionEnd() ? widget->selectionEnd() : unset, end);
}

void TestScreenshot::rubberBandFollowsMouse()
{
    auto widget = shownScreenshot();
    QVERIFY(widget);

    play(widget.get(), {press(Qt::RightButton, QPoint(300, 200))});
    auto *band = widget->findChild<QRubberBand *>();
    QVERIFY(band);
    QCOMPARE(band->shape(), QRubberBand::Rectangle);
    QVERIFY(band->isVisible());
    play(widget.get(), {release(Qt::RightButton, QPoint(300, 200))});
    QVERIFY(!band->isVisible());

    play(widget.get(), {press(Qt::LeftButton, QPoint(300, 200))});
    QCOMPARE(widget->findChildren<QRubberBand *>().size(), 1);
    QVERIFY(band->isVisible());
    play(widget.get(), {move(QPoint(100, 50))});
    QVERIFY(spans(band->geometry(), QPoint(300, 200), QPoint(100, 50)));
    play(widget.get(), {move(QPoint(350, 260))});
    QVERIFY(spans(band->geometry(), QPoint(300, 200), QPoint(350, 260)));
    play(widget.get(), {release(Qt::LeftButton, QPoint(290, 190))});
    QVERIFY(!band->isVisible());
}

void TestScreenshot::escapeQuits()
{
    auto widget = shownScreenshot();
    QVERIFY(widget);

    // Other keys do nothing; Escape ends the program with status 0.
    const int status = runUntilQuit([&widget] {
        QTest::keyClick(widget.get(), Qt::Key_Space);
        QTest::keyClick(widget.get(), Qt::Key_Return);
        QTest::keyClick(widget.get(), Qt::Key_Escape);
    });
    QCOMPARE(status, 0);
    QCOMPARE(widget->selectionOrigin(), QPoint(0, 0));
}

void TestScreenshot::largeDragQuits()
{
    auto widget = shownScreenshot();
    QVERIFY(widget);

    const int status = runUntilQuit([&widget] {
        play(widget.get(),
             {press(Qt::LeftButton, QPoint(120, 120)), release(Qt::LeftButton, QPoint(100, 100)),
              press(Qt::LeftButton, QPoint(400, 300)), release(Qt::LeftButton, QPoint(200, 100))});
        // Still running after an ignored drag: only Escape ends it now.
        QTimer::singleShot(0, widget.get(),
                           [&widget] { QTest::keyClick(widget.get(), Qt::Key_Escape); });
    });
    QCOMPARE(status, 0);
    QCOMPARE(widget->selectionEnd(), QPoint(100, 100));

    auto other = shownScreenshot();
    QVERIFY(other);
    const int dragStatus = runUntilQuit([&other] {
        play(other.get(),
             {press(Qt::LeftButton, QPoint(400, 300)), release(Qt::LeftButton, QPoint(200, 100))});
    });
    QCOMPARE(dragStatus, 0);
    QCOMPARE(other->selectionOrigin(), QPoint(200, 100));
    QCOMPARE(other->selectionEnd(), QPoint(400, 300));
}

void TestScreenshot::saveScreenshotReportsFailure()
{
    auto widget = shownScreenshot();
    QVERIFY(widget);

    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QVERIFY(QDir().mkpath(pictures));
    const QString target = pictures + QStringLiteral("/shot.png");

    QString dialogTitle;
    QString dialogPath;
    QStringList initialFiles;
    QString suffix;
    QString mimeFilter;
    bool saving = false;
    QString errorTitle;
    QString errorText;
    QMessageBox::StandardButtons errorButtons;
    bool dialogSeen = false;
    bool errorSeen = false;

    // Answers the file dialog, then reads and closes the error box.
    QTimer answer;
    answer.setInterval(20);
    QObject::connect(&answer, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *dialog = qobject_cast<QFileDialog *>(modal); dialog && !dialogSeen) {
            dialogSeen = true;
            dialogTitle = dialog->windowTitle();
            dialogPath = dialog->directory().absolutePath();
            initialFiles = dialog->selectedFiles();
            suffix = dialog->defaultSuffix();
            mimeFilter = dialog->selectedMimeTypeFilter();
            saving = dialog->acceptMode() == QFileDialog::AcceptSave &&
                     dialog->fileMode() == QFileDialog::AnyFile;
            if (auto *nameEdit = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
                nameEdit->setText(target);
            static_cast<QDialog *>(dialog)->accept();
        } else if (auto *box = qobject_cast<QMessageBox *>(modal); box && !errorSeen) {
            errorSeen = true;
            errorTitle = box->windowTitle();
            errorText = box->text();
            errorButtons = box->standardButtons();
            box->accept();
            answer.stop();
        }
    });
    answer.start();

    // Nothing has been captured offscreen, so writing the file fails.
    QVERIFY(QMetaObject::invokeMethod(widget.get(), "saveScreenshot"));
    answer.stop();

    QVERIFY(dialogSeen);
    QCOMPARE(dialogTitle, QStringLiteral("Save As"));
    QCOMPARE(QDir(dialogPath), QDir(pictures));
    QCOMPARE(initialFiles, QStringList{pictures + QStringLiteral("/untitled.png")});
    QCOMPARE(suffix, QStringLiteral("png"));
    QCOMPARE(mimeFilter, QStringLiteral("image/png"));
    QVERIFY(saving);
    QVERIFY(errorSeen);
    QCOMPARE(errorTitle, QStringLiteral("Save Error"));
    QCOMPARE(errorButtons, QMessageBox::Ok);
    QCOMPARE(errorText, QStringLiteral("The image could not be saved to \"%1\".")
                            .arg(QDir::toNativeSeparators(target)));
    QVERIFY(!QFile::exists(target));
}

void TestScreenshot::slotsInOrder()
{
    // The slots are private and invocable by name, in this order.
    const QMetaObject &meta = Screenshot::staticMetaObject;
    QStringList slotNames;
    for (int i = meta.methodOffset(); i < meta.methodCount(); ++i) {
        const QMetaMethod method = meta.method(i);
        if (method.methodType() == QMetaMethod::Slot) {
            QCOMPARE(method.access(), QMetaMethod::Private);
            slotNames << QString::fromLatin1(method.methodSignature());
        }
    }
    QCOMPARE(slotNames,
             (QStringList{QStringLiteral("saveScreenshot()"), QStringLiteral("dumpImage()"),
                          QStringLiteral("shootScreen()"), QStringLiteral("updateCountDown()")}));
}

// The second capture is taken once the first, and the label's copy of it,
// are gone: two full-screen images are never held at once.
void TestScreenshot::secondCaptureReleasesTheFirst()
{
    FakeScreenScreenshot widget(1.0);
    countDownTimer(&widget)->stop();
    for (int second = 1; second <= 8; ++second)
        tick(&widget);
    QCOMPARE(widget.heldAtGrab, (QList<bool>{false, false}));
    QVERIFY(!widget.capture().isNull());
}

// An accepted drag takes the window off the screen before the image is
// written, writes all of it to standard output and ends with status 0; a
// write that fails ends the program with status 1.
void TestScreenshot::writesTheSelection_data()
{
    QTest::addColumn<bool>("full");
    QTest::newRow("pipe") << false;
    QTest::newRow("/dev/full") << true;
}

void TestScreenshot::writesTheSelection()
{
    QFETCH(bool, full);
    FakeScreenScreenshot widget(1.0);
    countDownTimer(&widget)->stop();
    QVERIFY(QMetaObject::invokeMethod(&widget, "shootScreen"));
    widget.setGeometry(QGuiApplication::primaryScreen()->geometry());
    widget.show();
    QVERIFY(QTest::qWaitForWindowExposed(&widget));

    int pipeFds[2];
    QVERIFY(::pipe(pipeFds) == 0);
    const int target = full ? ::open("/dev/full", O_WRONLY) : pipeFds[1];
    QVERIFY(target >= 0);

    bool hiddenAtRelease = false;
    int status = -1;
    {
        StdoutRedirect redirect(target);
        status = runUntilQuit([&widget, &hiddenAtRelease] {
            play(&widget,
                 {press(Qt::LeftButton, QPoint(10, 20)), release(Qt::LeftButton, QPoint(110, 70))});
            hiddenAtRelease = !widget.isVisible();
        });
    }
    ::close(pipeFds[1]);
    if (full)
        ::close(target);
    QByteArray written;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0)
        written.append(buffer, n);
    ::close(pipeFds[0]);

    QCOMPARE(status, full ? 1 : 0);
    QVERIFY(hiddenAtRelease);
    if (full) {
        QVERIFY(written.isEmpty());
    } else {
        QImage image;
        QVERIFY(image.loadFromData(QByteArray::fromBase64(written), "PNG"));
        QCOMPARE(image.size(), QSize(100, 50));
    }
}

QTEST_MAIN(TestScreenshot)
#include "tst_screenshot.moc"
