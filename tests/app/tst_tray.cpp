// The tray object offscreen: what its construction builds, and what is
// built only when first needed.
#include "statusdialog.h"
#include "tray.h"

#include <QApplication>
#include <QDesktopServices>
#include <QTest>
#include <QUrl>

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
};

QTEST_MAIN(TestTray)
#include "tst_tray.moc"
