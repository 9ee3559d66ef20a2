// The tray object offscreen: what its construction builds, and what is
// built only when first needed.
#include "prochandler.h"
#include "statusdialog.h"
#include "tray.h"

#include <QApplication>
#include <QDesktopServices>
#include <QInputDialog>
#include <QMenu>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>

namespace {

QList<StatusDialog *> statusDialogs()
{
    QList<StatusDialog *> found;
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        if (auto *dialog = qobject_cast<StatusDialog *>(window))
            found.append(dialog);
    }
    return found;
}

// Takes the URLs the program asks the desktop to open.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    QList<QUrl> opened;
public slots:
    void open(const QUrl &url) { opened.append(url); }
};

} // namespace

class TestTray : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { Q_INIT_RESOURCE(resources); }

    // Start-up does not build the status dialog; "Get Logs" builds it once
    // and uses the same one after that.
    void statusDialogBuiltWhenFirstNeeded()
    {
        UrlCatcher catcher;
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");

        Tray tray;
        QVERIFY(statusDialogs().isEmpty());

        QVERIFY(QMetaObject::invokeMethod(&tray, "getLogs"));
        const QList<StatusDialog *> first = statusDialogs();
        QCOMPARE(first.size(), 1);
        QVERIFY(QMetaObject::invokeMethod(&tray, "getLogs"));
        QCOMPARE(statusDialogs(), first);
        QCOMPARE(catcher.opened.size(), 2);
        QVERIFY(catcher.opened.first().toLocalFile().endsWith(
            QStringLiteral("/.config/lumenforge/logs")));

        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    }

    // Quit from the tray menu while a child's prompt waits for the user: the
    // prompt, modal to the main window only, closes, its event loop returns
    // and the program's loop ends with status 0. (Last: it ends the loop.)
    void quitWhileAPromptIsOpen()
    {
        Tray tray;
        QAction *quit = nullptr;
        for (QAction *action :
             tray.findChild<QMenu *>(QString(), Qt::FindDirectChildrenOnly)->actions()) {
            if (action->text() == QStringLiteral("&Quit"))
                quit = action;
        }
        QVERIFY(quit);

        ProcHandler child(nullptr, 2);
        child.Start(QStringLiteral("sh"),
                    {QStringLiteral("-c"),
                     QStringLiteral("echo '{\"status\":\"waiting_input\",\"msg\":\"Code\"}'; "
                                    "exec sleep 600")});

        QPointer<QInputDialog> prompt;
        Qt::WindowModality modality = Qt::NonModal;
        std::function<void()> quitOnceAsked = [&] {
            prompt = qobject_cast<QInputDialog *>(QApplication::activeModalWidget());
            if (!prompt) {
                QTimer::singleShot(10, quitOnceAsked);
                return;
            }
            modality = prompt->windowModality();
            quit->trigger();
        };
        QTimer::singleShot(0, quitOnceAsked);
        const int status = QCoreApplication::exec();

        QCOMPARE(status, 0);
        QCOMPARE(modality, Qt::WindowModal);
        QVERIFY(!prompt);
        child.Kill();
    }
};

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
