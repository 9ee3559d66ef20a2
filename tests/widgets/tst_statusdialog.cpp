/*
 * Drives a StatusDialog only through its public handlers and its buttons, then reads back the
 * status label, the log view, the window title and the connected/disconnected signals. The helpers
 * find child widgets by object name, so renaming "statusLabel", "logs" or any button in the dialog
 * breaks every test that uses them. Log lines do not appear inside handleLog; they are added once
 * the event loop runs, which is why log checks use QTRY_COMPARE or qWait.
 */
#include "statusdialog.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QUrl>

// Records the URLs the desktop is asked to open.
class UrlSink : public QObject
{
    Q_OBJECT
public:
    // Keeps every URL in call order, duplicates included, so two requests for the same folder give
    // two equal entries.
    QList<QUrl> urls;
public slots:
    // QDesktopServices::setUrlHandler calls this by the name "open", so it has to stay a slot of a
    // Q_OBJECT class with that exact name.
    void open(const QUrl &url) { urls.append(url); }
};

class TestStatusDialog : public QObject
{
    Q_OBJECT

private:
    // findChild searches all descendants, not just direct children, so the label can sit at any
    // depth in the dialog's layout.
    static QString stateText(StatusDialog &d)
    {
        return d.findChild<QLabel *>(QStringLiteral("statusLabel"))->text();
    }
    static QPlainTextEdit *logView(StatusDialog &d)
    {
        return d.findChild<QPlainTextEdit *>(QStringLiteral("logs"));
    }
    // QVERIFY inside a void helper returns only from the helper; the failure is still recorded,
    // the click is skipped and the calling test goes on.
    static void click(StatusDialog &d, const char *name)
    {
        auto *button = d.findChild<QPushButton *>(QLatin1String(name));
        QVERIFY(button);
        button->click();
    }

private slots:
    // A new dialog starts hidden, shows "Connecting", has never been connected and has a read-only
    // log view.
    void initialState()
    {
        StatusDialog d;
        QVERIFY(!d.isVisible());
        QCOMPARE(d.windowTitle(), QStringLiteral("Lumenforge Connect ( demo.lumenforge.io )"));
        QCOMPARE(stateText(d), QStringLiteral("Connecting"));
        QVERIFY(!d.hasConnectedState());
        QVERIFY(logView(d)->isReadOnly());
    }

    // Each status value is tried from two starting points: never connected ("fresh") and connected
    // once ("after-connect"). The status is a raw int, so the values -1 and 9, which lie outside
    // the named states, can be tested too.
    void statusTable_data()
    {
        QTest::addColumn<bool>("connectedBefore");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("connectedSignals");
        QTest::addColumn<int>("disconnectedSignals");
        QTest::addColumn<bool>("connectedAfter");

        // statusTable sets RunningFlow before the status under test, so a row that leaves the
        // label alone expects this text. The rows show that Idle reads "Connected", the two
        // waiting states read "Connecting" until Connected has been seen once, and Failed emits
        // disconnected() without clearing the connected flag.
        const QString unchanged = QStringLiteral("Running flow");
        for (bool before : {false, true}) {
            auto row = [&](const char *name) {
                // addRow returns a reference; the lambda returns its address so each row can be
                // filled with *row(...) << ..., and the row name carries the current value of
                // before.
                return &QTest::addRow("%s/%s", before ? "after-connect" : "fresh", name);
            };
            *row("none") << before << 0 << unchanged << 0 << 0 << before;
            *row("connecting") << before << 1 << "Connecting" << 0 << 0 << before;
            *row("disconnected") << before << 2 << "Disconnected" << 0 << 0 << before;
            *row("connected") << before << 3 << "Connected" << 1 << 0 << true;
            *row("failed") << before << 4 << "Failed" << 0 << 1 << before;
            *row("running-flow") << before << 5 << "Running flow" << 0 << 0 << before;
            *row("idle") << before << 6 << "Connected" << 0 << 0 << before;
            *row("waiting-input") << before << 7 << (before ? "Waiting Input" : "Connecting") << 0
                                  << 0 << before;
            *row("waiting-selection")
                << before << 8 << (before ? "Waiting Selection" : "Connecting") << 0 << 0 << before;
            *row("above-range") << before << 9 << unchanged << 0 << 0 << before;
            *row("negative") << before << -1 << unchanged << 0 << 0 << before;
        }
    }

    void statusTable()
    {
        QFETCH(bool, connectedBefore);
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(int, connectedSignals);
        QFETCH(int, disconnectedSignals);
        QFETCH(bool, connectedAfter);

        StatusDialog d;
        // Connected sets the flag that decides how the waiting states are shown later.
        if (connectedBefore)
            d.handleStatusChange(StatusDialog::Connected);
        // Puts a known label in place, so a status that changes nothing can be told apart from one
        // that sets text.
        d.handleStatusChange(StatusDialog::RunningFlow);
        QCOMPARE(d.hasConnectedState(), connectedBefore);

        // The spies are made after the setup calls, so the Connected from the setup is not
        // counted. For example, row "fresh/waiting-input" sends 7, expects "Connecting", no
        // signals and a flag that stays false.
        QSignalSpy connectedSpy(&d, &StatusDialog::connected);
        QSignalSpy disconnectedSpy(&d, &StatusDialog::disconnected);
        d.handleStatusChange(static_cast<StatusDialog::Status>(status));
        QCOMPARE(stateText(d), text);
        QCOMPARE(connectedSpy.count(), connectedSignals);
        QCOMPARE(disconnectedSpy.count(), disconnectedSignals);
        QCOMPARE(d.hasConnectedState(), connectedAfter);
    }

    // connected() goes out before the flag is set, so a listener that asks for
    // a waiting state from its slot still sees "Connecting".
    void connectedSignalPrecedesFlag()
    {
        StatusDialog d;
        QString seen;
        // The dialog is both sender and context and lives in the same thread, so the lambda runs
        // inside handleStatusChange(Connected), before that call returns.
        connect(&d, &StatusDialog::connected, &d, [&] {
            d.handleStatusChange(StatusDialog::WaitingInput);
            seen = stateText(d);
        });
        d.handleStatusChange(StatusDialog::Connected);
        QCOMPARE(seen, QStringLiteral("Connecting"));
        QVERIFY(d.hasConnectedState());
    }

    // Failed leaves the connected flag set. Only the disconnect button clears it, emits
    // disconnected() once and empties the label. After that, the waiting states show "Connecting"
    // again until a new Connected.
    void disconnectButtonClearsConnection()
    {
        StatusDialog d;
        d.handleStatusChange(StatusDialog::Connected);
        d.handleStatusChange(StatusDialog::Failed);
        QVERIFY(d.hasConnectedState());

        QSignalSpy disconnectedSpy(&d, &StatusDialog::disconnected);
        click(d, "disconnectButton");
        QCOMPARE(disconnectedSpy.count(), 1);
        QVERIFY(!d.hasConnectedState());
        QCOMPARE(stateText(d), QString());

        d.handleStatusChange(StatusDialog::WaitingSelection);
        QCOMPARE(stateText(d), QStringLiteral("Connecting"));
        d.handleStatusChange(StatusDialog::Connected);
        d.handleStatusChange(StatusDialog::WaitingSelection);
        QCOMPARE(stateText(d), QStringLiteral("Waiting Selection"));
    }

    // An expected line is the time, the level in upper case and the message, joined by single
    // spaces. Only the level is upper-cased. With all three parts empty the line is just the two
    // spaces.
    void logLine_data()
    {
        QTest::addColumn<QString>("time");
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("msg");
        QTest::addColumn<QString>("line");
        QTest::newRow("lower-case level") << "12:00:01"
                                          << "info"
                                          << "Robot started"
                                          << "12:00:01 INFO Robot started";
        QTest::newRow("mixed case kept in message") << "2024-01-02T03:04:05Z"
                                                    << "Warn"
                                                    << "Disk Low"
                                                    << "2024-01-02T03:04:05Z WARN Disk Low";
        // The block text keeps the tags and the &amp; entity as typed, so the view has to insert
        // plain text, not HTML.
        QTest::newRow("markup shown as text") << "t"
                                              << "error"
                                              << "<b>bold</b> &amp; <img src=x>"
                                              << "t ERROR <b>bold</b> &amp; <img src=x>";
        // Full Unicode upper-casing makes the level longer: "straße é" becomes "STRASSE É", one
        // character more.
        QTest::newRow("level outside ascii") << "t" << QStringLiteral("stra\u00dfe \u00e9") << "m"
                                             << QStringLiteral("t STRASSE \u00c9 m");
        QTest::newRow("level with digits and signs") << "t"
                                                     << "warn-2_x[z]"
                                                     << "m"
                                                     << "t WARN-2_X[Z] m";
        QTest::newRow("empty parts") << ""
                                     << ""
                                     << ""
                                     << "  ";
    }

    // A first line is logged beforehand, so the test also checks that a second call starts a new
    // block and leaves the earlier one as it was.
    void logLine()
    {
        QFETCH(QString, time);
        QFETCH(QString, level);
        QFETCH(QString, msg);
        QFETCH(QString, line);
        StatusDialog d;
        d.handleLog(QStringLiteral("first"), QStringLiteral("debug"), QStringLiteral("line"));
        d.handleLog(time, level, msg);
        QTextDocument *doc = logView(d)->document();
        // Lines show once the event loop turns.
        QTRY_COMPARE(doc->blockCount(), 2);
        QCOMPARE(doc->firstBlock().text(), QStringLiteral("first DEBUG line"));
        QCOMPARE(doc->lastBlock().text(), line);
    }

    void logKeepsNewestLines()
    {
        StatusDialog d;
        d.show();
        const int total = StatusDialog::MaxLogLines + 1;
        for (int i = 1; i <= total; ++i)
            d.handleLog(QString::number(i), QStringLiteral("info"), QStringLiteral("m"));
        QTextDocument *doc = logView(d)->document();
        QTRY_COMPARE(doc->lastBlock().text(), QStringLiteral("%1 INFO m").arg(total));
        QCOMPARE(doc->blockCount(), StatusDialog::MaxLogLines);
        QCOMPARE(doc->firstBlock().text(), QStringLiteral("2 INFO m"));

        // Clear also drops what has not been shown yet.
        d.handleLog(QStringLiteral("queued"), QStringLiteral("info"), QStringLiteral("m"));
        click(d, "clearButton");
        // Checked right away and again after 10 ms of event processing, so a queued line that
        // arrived late would show up in the second check.
        QVERIFY(doc->isEmpty());
        QTest::qWait(10);
        QVERIFY(doc->isEmpty());
        // Logging still works after a clear, and the new line is the only block.
        d.handleLog(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"));
        QTRY_COMPARE(doc->firstBlock().text(), QStringLiteral("a B c"));
        QCOMPARE(doc->blockCount(), 1);
    }

    // A flood of lines goes into the view in steps of many lines, each at most
    // a trim, a new block and its text, not as an insertion and a relayout per
    // line, and the view keeps no undo history.
    void logFloodGoesInInStepsWithoutUndo()
    {
        StatusDialog d;
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        QTextDocument *doc = logView(d)->document();
        int edits = 0;
        // Counts every contentsChange, each insertion or removal the view applies to its document.
        connect(doc, &QTextDocument::contentsChange, this, [&] { ++edits; });
        // With MaxLogLines = M, total is 2M + 5 and the first kept line is M + 6; for example, M =
        // 100 gives 205 lines and a view holding 106 to 205.
        const int total = 2 * StatusDialog::MaxLogLines + 5;
        for (int i = 1; i <= total; ++i)
            d.handleLog(QString::number(i), QStringLiteral("info"), QStringLiteral("m"));
        QTRY_COMPARE(doc->lastBlock().text(), QStringLiteral("%1 INFO m").arg(total));
        QCOMPARE(doc->blockCount(), StatusDialog::MaxLogLines);
        QCOMPARE(doc->firstBlock().text(),
                 QStringLiteral("%1 INFO m").arg(total - StatusDialog::MaxLogLines + 1));
        // A step puts in at least 64 lines.
        const int mostEdits = 3 * (StatusDialog::MaxLogLines / 64 + 1);
        QVERIFY2(edits <= mostEdits, qPrintable(QString::number(edits)));
        // With undo off, lines added in bulk are not also kept as undo steps.
        QVERIFY(!doc->isUndoRedoEnabled());
        QCOMPARE(doc->availableUndoSteps(), 0);
    }

    // Names do not replace each other; each call adds " Robot: <name>" to the end of the title.
    void nameChangeAppends()
    {
        StatusDialog d;
        d.handleNameChange(QStringLiteral("Alpha"));
        d.handleNameChange(QStringLiteral("Beta"));
        QCOMPARE(d.windowTitle(), QStringLiteral("Lumenforge Connect ( demo.lumenforge.io ) "
                                                 "Robot: Alpha Robot: Beta"));
    }

    void hideButtonHides()
    {
        StatusDialog d;
        d.show();
        QVERIFY(d.isVisible());
        click(d, "hideButton");
        QVERIFY(!d.isVisible());
    }

    // The handler call and the logs button should each ask once to open the same folder under the
    // home directory.
    void openLogsAsksForLogDirectory()
    {
        UrlSink sink;
        // Sends file URLs to the sink instead of a real file manager. The handler is removed
        // before any assertions, because a failing QCOMPARE returns early and would leave it in
        // place.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &sink, "open");
        StatusDialog d;
        d.handleOpenLogs();
        click(d, "logsButton");
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));

        const QUrl expected =
            QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/.config/lumenforge/logs"));
        QCOMPARE(sink.urls, QList<QUrl>({expected, expected}));
        // Asking to open the folder does not create it.
        QVERIFY(!QFileInfo::exists(expected.toLocalFile()));
    }
};

// QTEST_MAIN builds a QApplication because the tests create widgets. The moc include is needed
// because Q_OBJECT classes are defined in this .cpp.
QTEST_MAIN(TestStatusDialog)
#include "tst_statusdialog.moc"
