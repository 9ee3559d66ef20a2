// The modal dialog that answers prompts other than "Password".
#include "inputprompt.h"
#include "prochandler.h"
#include "testsupport.h"

#include <QApplication>
#include <QDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QTest>
#include <QTimer>

namespace {

struct SeenDialog
{
    QString title;
    QString label;
    QString text;
    int echoMode = -1;
    Qt::InputMethodHints hints;
    bool hasParent = true;
};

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
    const bool accepted = askInputPrompt(QStringLiteral("One-time code"), &answer);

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

void TestInputPrompt::answersTheChild()
{
    qputenv("PATH", QByteArray(LF_BINARY_DIR "/sim-bin:") + qgetenv("PATH"));
    qputenv("LUMENFORGE_SIM_SCENARIO", LF_SOURCE_DIR "/tests/scenarios/prompt.json");
    installInputPrompt();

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
