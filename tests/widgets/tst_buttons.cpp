/*
 * Tests the push buttons: how `completeStateList` pads or cuts per-state lists, the style sheet
 * `QButton` builds and applies, the colours it actually paints, its focus and click behaviour, and
 * how `QLoadingButton` drives a `QMovie` as its icon. Each `_data` slot fills a table whose rows
 * the slot of the same name reads with `QFETCH`. `ruleOf` turns a sheet into per-property maps, so
 * the checks compare values and not the exact sheet text.
 */
#include "qbutton.h"
#include "qloadingbutton.h"

#include <QBuffer>
#include <QFile>
#include <QHBoxLayout>
#include <QImage>
#include <QMovie>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

using Props = QMap<QString, QString>;

// The declarations of one rule of a style sheet, by property name.
static Props ruleOf(const QString &sheet, const QString &selector)
{
    // The selector must sit at the start or after whitespace and be followed at once by "{". So
    // "QPushButton" matches neither "QPushButton:hover{" (a ':' follows) nor "XQPushButton{".
    // `escape` keeps the ':' in "QPushButton:focus" literal. The body stops at the first '}'.
    const QRegularExpression rule(
        QStringLiteral("(?:^|\\s)%1\\{([^}]*)\\}").arg(QRegularExpression::escape(selector)));
    // Only the first matching rule is read; a later rule with the same selector is not seen.
    const auto match = rule.match(sheet);
    Props props;
    // A missing rule gives an empty map, whose `value()` is an empty string, so a check against it
    // fails by comparison instead of crashing.
    if (!match.hasMatch())
        return props;
    // `SkipEmptyParts` drops the empty piece that a trailing ';' leaves behind.
    const QStringList decls = match.captured(1).split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString &decl : decls) {
        // Splitting at the first colon keeps colons inside values. `colon > 0` skips pieces with
        // no colon or no name. A repeated property keeps its last value, because `QMap::insert`
        // replaces.
        const int colon = decl.indexOf(QLatin1Char(':'));
        if (colon > 0)
            props.insert(decl.left(colon).trimmed(), decl.mid(colon + 1).trimmed());
    }
    return props;
}

static QColor centreColour(QWidget &w)
{
    // `grab()` renders the widget into a pixmap without showing it. The centre pixel, (30, 20) for
    // the 60x40 button below, lies away from the edges.
    const QImage image = w.grab().toImage();
    return image.pixelColor(image.width() / 2, image.height() / 2);
}

class TestButtons : public QObject
{
    Q_OBJECT

private slots:
    void completion_data()
    {
        QTest::addColumn<QStringList>("given");
        QTest::addColumn<QStringList>("completed");
        // Fewer than four entries are padded with the last one: {"a","b"} becomes
        // {"a","b","b","b"}. More than four are cut to four, and an empty list gives four empty
        // strings.
        QTest::newRow("one") << QStringList{"a"} << QStringList{"a", "a", "a", "a"};
        QTest::newRow("two") << QStringList{"a", "b"} << QStringList{"a", "b", "b", "b"};
        QTest::newRow("three") << QStringList{"a", "b", "c"} << QStringList{"a", "b", "c", "c"};
        QTest::newRow("four") << QStringList{"a", "b", "c", "d"} << QStringList{"a", "b", "c", "d"};
        QTest::newRow("five") << QStringList{"a", "b", "c", "d", "e"}
                              << QStringList{"a", "b", "c", "d"};
        QTest::newRow("empty") << QStringList{} << QStringList{"", "", "", ""};
    }

    void completion()
    {
        QFETCH(QStringList, given);
        QFETCH(QStringList, completed);
        QCOMPARE(completeStateList(given), completed);
    }

    // Every state rule of the built sheet, for lists of one, two and four
    // entries (index 0 disabled, 1 normal, 2 hover, 3 focus).
    void styleSheetStates_data()
    {
        QTest::addColumn<QStringList>("backgrounds");
        QTest::addColumn<QStringList>("textColours");
        QTest::addColumn<QStringList>("radii");
        QTest::addColumn<QString>("margin");
        // expected per state: disabled, normal, hover, focus
        QTest::addColumn<QStringList>("bg");
        QTest::addColumn<QStringList>("fg");
        QTest::addColumn<QStringList>("radius");

        // With one entry, that value fills all four states; the margin is passed through
        // unchanged.
        QTest::newRow("one entry")
            << QStringList{"#123456"} << QStringList{"#abcdef"} << QStringList{"3px"} << "0px"
            << QStringList{"#123456", "#123456", "#123456", "#123456"}
            << QStringList{"#abcdef", "#abcdef", "#abcdef", "#abcdef"}
            << QStringList{"3px", "3px", "3px", "3px"};
        // With two entries, entry 1 also fills hover and focus.
        QTest::newRow("two entries")
            << QStringList{"#c0cdda", "#202225"} << QStringList{"#8e9297", "#ecf2f5"}
            << QStringList{"1px", "6px"} << "0px 14px"
            << QStringList{"#c0cdda", "#202225", "#202225", "#202225"}
            << QStringList{"#8e9297", "#ecf2f5", "#ecf2f5", "#ecf2f5"}
            << QStringList{"1px", "6px", "6px", "6px"};
        QTest::newRow("four entries")
            << QStringList{"#8e9297", "#3ba55d", "#328c4f", "#45bf6c"}
            << QStringList{"#000001", "#000002", "#000003", "#000004"}
            << QStringList{"1px", "2px", "3px", "4px"} << "0px 14px 0px 0px"
            << QStringList{"#8e9297", "#3ba55d", "#328c4f", "#45bf6c"}
            << QStringList{"#000001", "#000002", "#000003", "#000004"}
            << QStringList{"1px", "2px", "3px", "4px"};
        // A value that looks like a placeholder is kept as it is.
        QTest::newRow("placeholder-like value")
            << QStringList{"%1", "#000"} << QStringList{"#fff"} << QStringList{"%18"} << "%2"
            << QStringList{"%1", "#000", "#000", "#000"}
            << QStringList{"#fff", "#fff", "#fff", "#fff"}
            << QStringList{"%18", "%18", "%18", "%18"};
    }

    void styleSheetStates()
    {
        QFETCH(QStringList, backgrounds);
        QFETCH(QStringList, textColours);
        QFETCH(QStringList, radii);
        QFETCH(QString, margin);
        QFETCH(QStringList, bg);
        QFETCH(QStringList, fg);
        QFETCH(QStringList, radius);

        // Only the placeholder-like row starts with '%'. The warning it is expected to cause is
        // declared here, and QTest fails the row if that warning never comes.
        if (backgrounds.constFirst().startsWith(QLatin1Char('%')))
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("Could not parse stylesheet")));
        // The argument order can be read from the checks below: backgrounds, text colours, radii,
        // focus border colour, margin, padding, min-width, min-height.
        QButton button(backgrounds, textColours, radii, QStringLiteral("#f0f0f0"), margin,
                       QStringLiteral("8px 16px"), QStringLiteral("64px"), QStringLiteral("18px"));
        const QString sheet = button.styleSheet();
        // The applied sheet is identical to both `builtStyle()` and the free `fillButtonStyle`
        // given the same arguments, so the widget uses that text unchanged.
        QCOMPARE(sheet, button.builtStyle());
        QCOMPARE(sheet, fillButtonStyle(backgrounds, textColours, radii, QStringLiteral("#f0f0f0"),
                                        margin, QStringLiteral("8px 16px"), QStringLiteral("64px"),
                                        QStringLiteral("18px")));

        // This order matches the expected lists: index 0 is disabled, 1 normal, 2 hover, 3 focus.
        const QStringList selectors{"QPushButton:disabled", "QPushButton", "QPushButton:hover",
                                    "QPushButton:focus"};
        for (int state = 0; state < 4; ++state) {
            const Props p = ruleOf(sheet, selectors[state]);
            QCOMPARE(p.value("background-color"), bg[state]);
            QCOMPARE(p.value("color"), fg[state]);
            QCOMPARE(p.value("border-radius"), radius[state]);
        }
        const Props normal = ruleOf(sheet, QStringLiteral("QPushButton"));
        QCOMPARE(normal.value("margin"), margin);
        QCOMPARE(normal.value("padding"), QStringLiteral("8px 16px"));
        QCOMPARE(normal.value("min-width"), QStringLiteral("64px"));
        QCOMPARE(normal.value("min-height"), QStringLiteral("18px"));
        QCOMPARE(normal.value("font-weight"), QStringLiteral("bold"));
        QCOMPARE(ruleOf(sheet, QStringLiteral("QPushButton:focus")).value("border"),
                 QStringLiteral("1px solid #f0f0f0"));
        // The checked and tooltip colours are fixed and do not follow any of the given lists.
        QCOMPARE(ruleOf(sheet, QStringLiteral("QPushButton:checked")).value("background-color"),
                 QStringLiteral("#8e9297"));
        QCOMPARE(ruleOf(sheet, QStringLiteral("QToolTip")).value("background"),
                 QStringLiteral("#2f3136"));
        // The pattern matches "%16" or "%17" anywhere in the sheet. The row's "%18" radius does
        // not match, since 8 is outside [67]. The whole sheet is printed if the check fails.
        QVERIFY2(!sheet.contains(QRegularExpression(QStringLiteral("%1[67]"))), qPrintable(sheet));
    }

    void defaults()
    {
        // A default-built button has no parent, a fixed object name and a pointing-hand cursor.
        QButton button;
        QCOMPARE(button.objectName(), QStringLiteral("QButton"));
        QCOMPARE(button.cursor().shape(), Qt::PointingHandCursor);
        QVERIFY(button.text().isEmpty());
        QVERIFY(!button.parent());
        const QString sheet = button.styleSheet();
        for (const char *selector :
             {"QPushButton", "QPushButton:disabled", "QPushButton:hover", "QPushButton:focus"}) {
            const Props p = ruleOf(sheet, QLatin1String(selector));
            QCOMPARE(p.value("background-color"), QStringLiteral("#fff"));
            QCOMPARE(p.value("color"), QStringLiteral("#fff"));
            QCOMPARE(p.value("border-radius"), QStringLiteral("6px"));
        }
        const Props normal = ruleOf(sheet, QStringLiteral("QPushButton"));
        QCOMPARE(normal.value("margin"), QStringLiteral("0px"));
        QCOMPARE(normal.value("padding"), QStringLiteral("4px"));
        QCOMPARE(normal.value("min-width"), QStringLiteral("0px"));
        QCOMPARE(normal.value("min-height"), QStringLiteral("0px"));
        QCOMPARE(ruleOf(sheet, QStringLiteral("QPushButton:focus")).value("border"),
                 QStringLiteral("1px solid transparent"));
    }

    // What is drawn: the normal and disabled colours, and the fixed checked
    // colour whatever the button's own colours are.
    void renderedColours()
    {
        // Two background entries: entry 0, #102030, is drawn when disabled and entry 1, #405060,
        // when enabled.
        QButton button({QStringLiteral("#102030"), QStringLiteral("#405060")});
        button.resize(60, 40);
        QCOMPARE(centreColour(button), QColor(0x40, 0x50, 0x60));
        button.setEnabled(false);
        QCOMPARE(centreColour(button), QColor(0x10, 0x20, 0x30));
        button.setEnabled(true);
        // Checking the button paints the fixed #8e9297 over its own normal colour.
        button.setCheckable(true);
        button.setChecked(true);
        QCOMPARE(centreColour(button), QColor(0x8e, 0x92, 0x97));
    }

    void clickEmitsAndReleaseClearsFocus()
    {
        QWidget window;
        auto *layout = new QHBoxLayout(&window);
        auto *button = new QButton;
        auto *other = new QButton;
        layout->addWidget(button);
        layout->addWidget(other);
        // Focus only moves inside an active window, so the test waits for activation and fails if
        // it never comes.
        window.show();
        window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&window));

        QSignalSpy clicked(button, &QButton::onClicked);
        // Pressing gives the button focus; releasing takes focus away and emits `onClicked` once.
        QTest::mousePress(button, Qt::LeftButton);
        QVERIFY(button->hasFocus());
        QTest::mouseRelease(button, Qt::LeftButton);
        QVERIFY(!button->hasFocus());
        QCOMPARE(clicked.count(), 1);

        button->setFocus();
        QVERIFY(button->hasFocus());
        // A programmatic `click()` also clears focus and emits, which brings the count to 2.
        button->click();
        QVERIFY(!button->hasFocus());
        QCOMPARE(clicked.count(), 2);
    }

    void loadingStartWithoutAnimation()
    {
        QLoadingButton button;
        // With no animation set, `start` and `stop` change nothing and the icon stays null.
        button.start();
        button.stop();
        QVERIFY(!button.animation());
        QVERIFY(button.icon().isNull());
    }

    void loadingStopClearsIcon()
    {
        QLoadingButton button;
        // `LF_WIDGETS_FIXTURES` is joined to the file name as adjacent string literals at compile
        // time.
        button.setAnimation(QStringLiteral(LF_WIDGETS_FIXTURES "/endless.gif"));
        QMovie *movie = button.animation();
        QVERIFY(movie);
        // -1 means the movie loops forever. Setting an animation does not start it, and it leaves
        // the icon null.
        QCOMPARE(movie->loopCount(), -1);
        QCOMPARE(movie->state(), QMovie::NotRunning);
        QVERIFY(button.icon().isNull());

        QSignalSpy frames(movie, &QMovie::frameChanged);
        button.start();
        // `frameChanged` may already have fired inside `start()`; otherwise `wait()` blocks until
        // it does or the wait times out.
        QVERIFY(frames.count() > 0 || frames.wait());
        QVERIFY(!button.icon().isNull());
        // The icon shows the movie's current frame, checked here at pixel (2, 2) of a 6x6 pixmap.
        QCOMPARE(button.icon().pixmap(6, 6).toImage().pixelColor(2, 2),
                 movie->currentImage().pixelColor(2, 2));

        button.stop();
        QCOMPARE(movie->state(), QMovie::NotRunning);
        QVERIFY(button.icon().isNull());

        // A second animation path is ignored; the call only stops the first.
        button.start();
        QCOMPARE(movie->state(), QMovie::Running);
        // A second `setAnimation` keeps the same `QMovie` object and only stops it.
        button.setAnimation(QStringLiteral(LF_WIDGETS_FIXTURES "/play-once.gif"));
        QCOMPARE(button.animation(), movie);
        QCOMPARE(movie->state(), QMovie::NotRunning);
    }

    void loadingFiniteAnimationRestarts_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("loopCount");
        QTest::newRow("plays once") << "play-once.gif" << 0;
        QTest::newRow("loops twice") << "finite-loop.gif" << 1;
    }

    void loadingFiniteAnimationRestarts()
    {
        QFETCH(QString, file);
        QFETCH(int, loopCount);
        QLoadingButton button;
        button.setAnimation(QStringLiteral(LF_WIDGETS_FIXTURES "/") + file);
        QMovie *movie = button.animation();
        QCOMPARE(movie->loopCount(), loopCount);

        QList<QMovie::MovieState> stateAfterFinish;
        // The movie's state is recorded at each `finished`, to see whether the button starts the
        // movie again after it ends.
        connect(movie, &QMovie::finished, this, [&] { stateAfterFinish.append(movie->state()); });
        button.start();
        // Each end is followed by a new run, started from the event loop.
        QTRY_VERIFY(stateAfterFinish.size() >= 2);
        QTRY_COMPARE(movie->state(), QMovie::Running);
        button.stop();
        QCOMPARE(movie->state(), QMovie::NotRunning);
        // A restart already on its way when the button stops stays away.
        QCoreApplication::processEvents();
        QCOMPARE(movie->state(), QMovie::NotRunning);
    }

    // Images that are not a playable animation: one that cannot be decoded
    // must not restart itself (from within its own start, until the stack
    // overflows), and a still image must not restart without pause. Both
    // end once and stay ended; the still image keeps showing its frame.
    void loadingImageThatDoesNotAnimate_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("showsFrame");

        QFile finite(QStringLiteral(LF_WIDGETS_FIXTURES "/finite-loop.gif"));
        QVERIFY(finite.open(QIODevice::ReadOnly));
        const QByteArray gif = finite.readAll();
        // The header, colours and finite loop count, then no image data.
        const int firstImage = int(gif.indexOf(QByteArray("\x00\x2c", 2))) + 1;
        QVERIFY(firstImage > 0);
        QTest::newRow("finite-loop GIF that cannot be decoded")
            << (gif.left(firstImage) + QByteArray(64, '\xff')) << false;

        // The still image is made in memory as an 8x8 green PNG, so this row needs no fixture
        // file.
        QImage still(8, 8, QImage::Format_RGB32);
        still.fill(Qt::green);
        QByteArray png;
        QBuffer buffer(&png);
        QVERIFY(buffer.open(QIODevice::WriteOnly));
        QVERIFY(still.save(&buffer, "PNG"));
        QTest::newRow("still PNG") << png << true;
    }

    void loadingImageThatDoesNotAnimate()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, showsFrame);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // The file name has no suffix, so only the bytes written decide how the image is read.
        const QString path = dir.filePath(QStringLiteral("image"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        // Closing flushes the bytes to disk before the button opens the file.
        file.close();

        QLoadingButton button;
        button.setAnimation(path);
        QMovie *movie = button.animation();
        QSignalSpy finished(movie, &QMovie::finished);
        button.start();
        // `QTRY_COMPARE` polls the event loop until exactly one finish has arrived.
        QTRY_COMPARE(finished.size(), 1);
        // Enough turns of the event loop for any restart, queued or timed
        // at zero, to happen several times over.
        for (int i = 0; i < 100; ++i)
            QCoreApplication::processEvents();
        QCOMPARE(finished.size(), 1);
        QCOMPARE(movie->state(), QMovie::NotRunning);
        // Only the still PNG leaves a frame in the icon; the undecodable GIF leaves it null.
        QCOMPARE(!button.icon().isNull(), showsFrame);
    }
};

// `QTEST_MAIN` creates the application object and runs every private slot. The moc include is
// needed because the `Q_OBJECT` class is defined in this .cpp file.
QTEST_MAIN(TestButtons)
#include "tst_buttons.moc"
