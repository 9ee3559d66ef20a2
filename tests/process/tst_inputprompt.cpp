// The modal dialog that answers prompts other than "Password".
#include "elidedtext.h"
#include "inputprompt.h"
#include "prochandler.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWindow>

#include <functional>

namespace {

struct SeenDialog
{
    QString title;
    QString label;
    QString text;
    int echoMode = -1;
    Qt::InputMethodHints hints;
    bool hasParent = true;
    Qt::WindowModality modality = Qt::NonModal;
    QWindow *transientParent = nullptr;
    Qt::TextFormat labelFormat = Qt::AutoText;
    QString labelDescription;
    QSize size;
    QSize maximumSize;
    // Run while the dialog is up, before it is answered.
    std::function<void()> whileShown;
};

// Clicks `widget` the way the window system does, so that a window blocked
// by a modal dialog does not get the click.
void clickThroughWindow(QWidget *widget)
{
    QTest::mouseClick(widget->window()->windowHandle(), Qt::LeftButton, {},
                      widget->mapTo(widget->window(), widget->rect().center()));
}

// Answers the next modal input dialog: types text and confirms, or cancels.
void answerNextDialog(SeenDialog *seen, bool confirm, const QString &text)
{
    QTimer::singleShot(0, [=] {
        auto *dialog = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
        if (!dialog) {
            answerNextDialog(seen, confirm, text); // not shown yet
            return;
        }
        seen->title = dialog->windowTitle();
        seen->label = dialog->labelText();
        seen->text = dialog->textValue();
        seen->echoMode = dialog->textEchoMode();
        if (auto *edit = dialog->findChild<QLineEdit *>())
            seen->hints = edit->inputMethodHints();
        seen->hasParent = dialog->parentWidget() != nullptr;
        seen->modality = dialog->windowModality();
        seen->transientParent = dialog->windowHandle()->transientParent();
        if (auto *label = dialog->findChild<QLabel *>()) {
            seen->labelFormat = label->textFormat();
            seen->labelDescription = label->accessibleDescription();
        }
        seen->size = dialog->frameGeometry().size();
        seen->maximumSize = dialog->maximumSize();
        if (seen->whileShown)
            seen->whileShown();
        if (confirm) {
            dialog->setTextValue(text);
            dialog->accept();
        } else {
            dialog->reject();
        }
    });
}

} // namespace

class TestInputPrompt : public QObject
{
    Q_OBJECT

private slots:
    void asksTheUser_data();
    void asksTheUser();
    void modalToTheWindowOnly();
    void childTextShownPlain_data();
    void childTextShownPlain();
    void answersTheChild();
};

void TestInputPrompt::asksTheUser_data()
{
    QTest::addColumn<bool>("confirm");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("confirmed") << true << "code 42" << true;
    QTest::newRow("confirmed empty") << true << "" << true;
    QTest::newRow("cancelled") << false << "ignored" << false;
}

void TestInputPrompt::asksTheUser()
{
    QFETCH(bool, confirm);
    QFETCH(QString, typed);

    SeenDialog seen;
    answerNextDialog(&seen, confirm, typed);
    QString answer = QStringLiteral("untouched");
    const bool accepted = askInputPrompt(nullptr, QStringLiteral("One-time code"), &answer);

    QTEST(accepted, "accepted");
    QCOMPARE(answer, accepted ? typed : QStringLiteral("untouched"));
    QCOMPARE(seen.title, QStringLiteral("Lumenforge"));
    QCOMPARE(seen.label, QStringLiteral("One-time code"));
    QCOMPARE(seen.text, QDir::home().dirName());
    QCOMPARE(seen.echoMode, int(QLineEdit::Password));
    // Input methods neither show, learn nor complete what is typed.
    const Qt::InputMethodHints secret =
        Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    QCOMPARE(seen.hints & secret, secret);
    QVERIFY(!seen.hasParent);
}

// The prompt blocks the main window but no other window of the program: the
// tray icon (stood in for by a window of its own) still takes clicks, so its
// menu opens and Quit can be reached.
void TestInputPrompt::modalToTheWindowOnly()
{
    QWidget window;
    auto *inWindow = new QPushButton(QStringLiteral("in the window"), &window);
    window.resize(320, 200);
    window.show();
    QPushButton trayStandIn(QStringLiteral("tray icon"));
    trayStandIn.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(QTest::qWaitForWindowExposed(&trayStandIn));
    int windowClicks = 0;
    int trayClicks = 0;
    connect(inWindow, &QPushButton::clicked, this, [&] { ++windowClicks; });
    connect(&trayStandIn, &QPushButton::clicked, this, [&] { ++trayClicks; });

    SeenDialog seen;
    seen.whileShown = [&] {
        clickThroughWindow(inWindow);
        clickThroughWindow(&trayStandIn);
    };
    answerNextDialog(&seen, false, QString());
    QString answer;
    QVERIFY(!askInputPrompt(&window, QStringLiteral("One-time code"), &answer));

    QCOMPARE(seen.modality, Qt::WindowModal);
    QCOMPARE(seen.transientParent, window.windowHandle());
    QVERIFY(!seen.hasParent); // the window's style sheet is not the prompt's
    QCOMPARE(trayClicks, 1);
    QCOMPARE(windowClicks, 0);
}

void TestInputPrompt::childTextShownPlain_data()
{
    QTest::addColumn<QString>("label");
    QTest::addColumn<bool>("shownWhole");
    // Short whatever the checkout's path: only markup, not its length, is
    // tested here.
    QTest::newRow("markup") << QStringLiteral(
                                   "<b>x</b><img src=':/images/lumenforge.png'> <a href='x'>y</a>")
                            << true;
    QTest::newRow("300 characters") << QString(300, QLatin1Char('W')) << false;
    QTest::newRow("1 MB") << QString(1 << 20, QLatin1Char('W')) << false;
    QTest::newRow("1 MB of words") << QStringLiteral("word ").repeated(200000) << false;
}

// What the child asks is shown as it is, never as markup, and the prompt
// stays within the screen however long the text.
void TestInputPrompt::childTextShownPlain()
{
    QFETCH(QString, label);
    QFETCH(bool, shownWhole);
    QWidget window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    SeenDialog seen;
    answerNextDialog(&seen, false, QString());
    QString answer;
    askInputPrompt(&window, label, &answer);

    QCOMPARE(seen.labelFormat, Qt::PlainText);
    QCOMPARE(seen.label == label, shownWhole);
    QCOMPARE(seen.labelDescription, label);
    const QSize screen = window.screen()->availableGeometry().size();
    QVERIFY2(seen.size.width() <= screen.width() && seen.size.height() <= screen.height(),
             qPrintable(QStringLiteral("%1 x %2").arg(seen.size.width()).arg(seen.size.height())));
    QCOMPARE(seen.maximumSize, screen);
}

void TestInputPrompt::answersTheChild()
{
    qputenv("PATH", QByteArray(LF_BINARY_DIR "/sim-bin:") + qgetenv("PATH"));
    qputenv("LUMENFORGE_SIM_SCENARIO", LF_SOURCE_DIR "/tests/scenarios/prompt.json");
    installInputPrompt(nullptr);

    ProcHandler handler(nullptr, 2);
    HandlerSpies spies(&handler);
    handler.SetPassword(QStringLiteral("s3cret-Pass"));
    SeenDialog seen;
    answerNextDialog(&seen, true, QStringLiteral("123456"));
    handler.Start(QStringLiteral("lumenforge-robot"),
                  {QStringLiteral("connect"), QStringLiteral("-i"),
                   QStringLiteral("alice@example.test"), QStringLiteral("-w"),
                   QStringLiteral("ws.example.test"), QStringLiteral("--stdin")});
    QVERIFY(spies.robotsListed.wait(30000));
    takeRobots(spies.robotsListed);
    QCOMPARE(seen.label, QStringLiteral("One-time code"));
    QVERIFY(spies.authFailed.isEmpty());
    handler.Kill();
    QVERIFY(spies.onExit.wait(30000));
    ProcHandler::setInputPrompt(nullptr);
}

QTEST_MAIN(TestInputPrompt)
#include "tst_inputprompt.moc"
