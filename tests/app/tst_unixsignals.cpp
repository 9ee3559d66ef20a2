// Termination signals reach the event loop as a quit request.
#include "unixsignals.h"

#include <QSignalSpy>
#include <QTest>

#include <csignal>

// Each test builds its own watcher. The last test checks what a destroyed watcher leaves behind,
// so this test must not install a watcher that outlives it.
class TestUnixSignals : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void signalsBecomeQuitRequests_data()
    {
        QTest::addColumn<int>("signalNumber");
        QTest::newRow("SIGTERM") << SIGTERM;
        QTest::newRow("SIGINT") << SIGINT;
        QTest::newRow("SIGHUP") << SIGHUP;
    }

    void signalsBecomeQuitRequests()
    {
        QFETCH(int, signalNumber);
        UnixSignalWatcher watcher;
        QVERIFY(watcher.isActive());
        QSignalSpy spy(&watcher, &UnixSignalWatcher::quitRequested);
        ::raise(signalNumber);
        QVERIFY(spy.wait(5000));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.first().first().toInt(), signalNumber);
    }

    void defaultHandlingRestoredAfterwards()
    {
        {
            UnixSignalWatcher watcher;
        }
        // The struct is zero-initialized before use. A null new action makes sigaction only read
        // the current disposition, which must be SIG_DFL once the watcher above has gone out of
        // scope.
        struct sigaction action
        {
        };
        QCOMPARE(::sigaction(SIGTERM, nullptr, &action), 0);
        QVERIFY(action.sa_handler == SIG_DFL);
    }
};

QTEST_GUILESS_MAIN(TestUnixSignals)
#include "tst_unixsignals.moc"
