// Text from other programs in the widgets: shown plain, elided to its room,
// the whole of it in the tooltip and the accessible description.
#include "elidedtext.h"
#include "robotstree.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

const QChar Ellipsis(0x2026);

QString markup()
{
    return QStringLiteral("<b>x</b><img src=':/images/lumenforge.png'> &amp; <a href='y'>y</a>");
}

// What a rich-text tooltip reads as, without the break opportunities it may add.
QString readBack(const QString &toolTip)
{
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText().remove(QChar(0x200b));
}

} // namespace

class TestElidedText : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Q_INIT_RESOURCE(resources); }

    void elidedLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("elided");
        QTest::newRow("fits") << QStringLiteral("Robot one") << 400 << false;
        QTest::newRow("300 characters") << QString(300, QLatin1Char('W')) << 400 << true;
        QTest::newRow("1 MB") << QString(1 << 20, QLatin1Char('W')) << 400 << true;
        QTest::newRow("1 MB of thin marks") << QString(1 << 20, QChar(0x200b)) << 40 << true;
        QTest::newRow("no room") << QStringLiteral("Robot") << 0 << true;
    }
    // One line, within the width, ending in an ellipsis when cut.
    void elidedLine()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(bool, elided);
        const QFontMetrics metrics(QApplication::font());
        const QString shown = ::elidedLine(text, metrics, width);
        QVERIFY(metrics.horizontalAdvance(shown) <= qMax(width, 0));
        QCOMPARE(shown != text, elided);
        if (elided && width > 0)
            QVERIFY(shown.endsWith(Ellipsis));
    }

    void elidedLineIsOneLine()
    {
        const QFontMetrics metrics(QApplication::font());
        QCOMPARE(::elidedLine(QStringLiteral("a\nb\tc\r"), metrics, 400), QStringLiteral("a b c "));
    }

    void cutKeepsSurrogatePairs()
    {
        const QString text = QStringLiteral("ab") + QString::fromUcs4(U"\U0001F916") + 'c';
        QCOMPARE(cutText(text, 3), QStringLiteral("ab") + Ellipsis);
        QCOMPARE(cutText(text, 4), text.left(4) + Ellipsis);
        QCOMPARE(cutText(text, 5), text);
    }

    void elideLongWords_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("same");
        QTest::newRow("sentence") << QStringLiteral("The robot Alpha could not be started.\nNo.")
                                  << true;
        QTest::newRow("long name") << QStringLiteral("The robot %1 could not be started.")
                                          .arg(QString(300, QLatin1Char('W')))
                                   << false;
        QTest::newRow("1 MB") << QString(1 << 20, QLatin1Char('W')) << false;
    }
    // Words too wide for the width are elided in their middle; blanks and
    // line breaks stay; the text is cut to the dialog's bound.
    void elideLongWords()
    {
        QFETCH(QString, text);
        QFETCH(bool, same);
        const QFontMetrics metrics(QApplication::font());
        const int width = 300;
        const QString shown = ::elideLongWords(text, metrics, width);
        QCOMPARE(shown == text, same);
        QVERIFY(shown.size() <= ElidedText::MaxDialogCharacters + 1);
        for (const QString &word : shown.split(QRegularExpression(QStringLiteral("\\s+"))))
            QVERIFY2(metrics.horizontalAdvance(word) <= width, qPrintable(word.left(40)));
    }

    void plainToolTip_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("markup") << markup();
        QTest::newRow("ampersand") << QStringLiteral("Tom & Jerry");
        QTest::newRow("escaped entity") << QStringLiteral("&lt;b&gt;");
        QTest::newRow("blanks and lines") << QStringLiteral("a  b\nc");
        QTest::newRow("300 characters") << QString(300, QLatin1Char('W'));
    }
    // Whatever the text, the tooltip is read as rich text and reads back as
    // the text itself.
    void plainToolTip()
    {
        QFETCH(QString, text);
        const QString tip = ::plainToolTip(text);
        QVERIFY(Qt::mightBeRichText(tip));
        QCOMPARE(readBack(tip), text);
    }

    void plainToolTipOfHugeText()
    {
        const QString text(1 << 20, QLatin1Char('W'));
        const QString read = readBack(::plainToolTip(text));
        QCOMPARE(read, text.left(ElidedText::MaxToolTipCharacters) + Ellipsis);
        QVERIFY(::plainToolTip(QString()).isEmpty());
    }

    // The tooltip shown on screen is the escaped one, and it fits the screen.
    void shownToolTipIsPlain()
    {
        QWidget widget;
        widget.setToolTip(QString(300, QLatin1Char('W')) + markup());
        showToolTipsAsPlainText(&widget);
        widget.show();
        QVERIFY(QTest::qWaitForWindowExposed(&widget));
        QHelpEvent help(QEvent::ToolTip, QPoint(2, 2), widget.mapToGlobal(QPoint(2, 2)));
        QApplication::sendEvent(&widget, &help);
        QCOMPARE(readBack(QToolTip::text()), widget.toolTip());
        QCOMPARE(widget.accessibleDescription(), widget.toolTip());
        QWidget *tip = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (w->inherits("QTipLabel") && w->isVisible())
                tip = w;
        }
        QVERIFY(tip);
        QVERIFY(tip->width() <= widget.screen()->availableGeometry().width());
        QToolTip::hideText();
    }

    // At normal lengths the label sizes like a plain label; a long text
    // neither widens its hint nor its minimum.
    void labelSizes()
    {
        QLabel plain(QStringLiteral("Robot one"));
        ElidedLabel label(QStringLiteral("Robot one"));
        for (QLabel *l : {&plain, static_cast<QLabel *>(&label)})
            l->setStyleSheet(QStringLiteral("QLabel{font-size: 1em; border: 0;}"));
        QCOMPARE(label.sizeHint(), plain.sizeHint());
        QVERIFY(!label.isElided());
        QVERIFY(label.toolTip().isEmpty());

        ElidedLabel longer(QString(300, QLatin1Char('W')));
        ElidedLabel huge(QString(1 << 20, QLatin1Char('W')));
        QCOMPARE(longer.sizeHint().width(), longer.maximumHintWidth());
        QCOMPARE(huge.sizeHint(), longer.sizeHint());
        QCOMPARE(huge.minimumSizeHint(), longer.minimumSizeHint());
        QVERIFY(huge.minimumSizeHint().width() < plain.sizeHint().width());
    }

    // Drawn elided to its width; text(), tooltip and description whole.
    void labelElides()
    {
        const QString name = QString(300, QLatin1Char('W')) + markup();
        ElidedLabel label(name);
        label.resize(200, 30);
        QCOMPARE(label.textFormat(), Qt::PlainText);
        QCOMPARE(label.text(), name);
        QVERIFY(label.isElided());
        QVERIFY(label.shownText().endsWith(Ellipsis));
        QVERIFY(label.fontMetrics().horizontalAdvance(label.shownText()) <= 200);
        QCOMPARE(label.toolTip(), name);
        QCOMPARE(label.accessibleDescription(), name);

        label.setText(QStringLiteral("short"));
        QVERIFY(!label.isElided());
        QVERIFY(label.toolTip().isEmpty());
        QCOMPARE(label.accessibleDescription(), QStringLiteral("short"));
    }

    // A robot row keeps its size however long the robot's name.
    void rowSizeDoesNotFollowTheName()
    {
        TreeItem longer(QString(300, QLatin1Char('W')));
        TreeItem huge(QString(1 << 20, QLatin1Char('W')));
        TreeItem markupRow(markup());
        QCOMPARE(huge.sizeHint(), longer.sizeHint());
        QVERIFY(longer.sizeHint().width() < 400);
        QCOMPARE(markupRow.nameLabel()->textFormat(), Qt::PlainText);
        QCOMPARE(markupRow.nameLabel()->text(), markup());
    }

    // A button's text elided to its width and again when it is resized.
    void buttonFollowsItsWidth()
    {
        QWidget window;
        auto *layout = new QVBoxLayout(&window);
        auto *button = new QPushButton(&window);
        layout->addWidget(button);
        const QString name = QString(300, QLatin1Char('W'));
        setElidedText(button, name);
        window.resize(240, 60);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY(window.width() < 400); // the text does not widen the window
        QVERIFY(button->text().endsWith(Ellipsis));
        QVERIFY(button->fontMetrics().horizontalAdvance(button->text()) <= button->width());
        QCOMPARE(button->toolTip(), name);
        QCOMPARE(button->accessibleDescription(), name);
        const QString narrow = button->text();
        window.resize(600, 60);
        QCoreApplication::processEvents(); // the layout gives the button its width
        QVERIFY(button->text().size() > narrow.size());

        setElidedText(button, QStringLiteral("Example Workspace"));
        QCOMPARE(button->text(), QStringLiteral("Example Workspace"));
        QVERIFY(button->toolTip().isEmpty());
    }

    void windowKeptWithinScreen()
    {
        QWidget window;
        keepWithinScreen(&window);
        QCOMPARE(window.maximumSize(), window.screen()->availableGeometry().size());
        window.resize(100000, 100000);
        window.show();
        QVERIFY(window.width() <= window.screen()->availableGeometry().width());
    }
};

QTEST_MAIN(TestElidedText)
#include "tst_elidedtext.moc"
