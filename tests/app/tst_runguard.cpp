// The single-instance guard: the names it derives and the slot it holds, in
// one process and across real processes.
#include "runguard.h"

#include <QProcess>
#include <QTest>

#include <csignal>

namespace {
const QString AppKey = QStringLiteral("Sx1IuD0nZd5RxR9vTb9OuU8tHt6VwM4f");
const QString ProbePath = QStringLiteral(LF_BIN_DIR "/runguard_probe");
} // namespace

class TestRunGuard : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void keyHash_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("salt");
        QTest::addColumn<QString>("digest");
        // Digests computed with sha1sum over the concatenated UTF-8 bytes.
        QTest::newRow("semaphore") << AppKey << QStringLiteral("_memLockKey")
                                   << QStringLiteral("8d2e2a445ebea5373fb1bb79405ddf9d976d09b2");
        QTest::newRow("segment") << AppKey << QStringLiteral("_sharedmemKey")
                                 << QStringLiteral("3dabbb0398baced6ccea5ee4cfa6380873c0379a");
        QTest::newRow("utf-8 key") << QStringLiteral("h\u00e9llo") << QStringLiteral("_x")
                                   << QStringLiteral("2f14d39e011d38c9e28d1ab91f7d3042b1ce1a82");
        QTest::newRow("empty key") << QString() << QStringLiteral("_memLockKey")
                                   << QStringLiteral("7c6ee423e0a7b4f515c040ba46857bef8116afa0");
    }

    void keyHash()
    {
        QFETCH(QString, key);
        QFETCH(QString, salt);
        QFETCH(QString, digest);
        QCOMPARE(RunGuard::generateKeyHash(key, salt), digest);
    }

    void constructorDerivesBothNames()
    {
        RunGuard guard(AppKey);
        QCOMPARE(guard.memoryLockKey(), QStringLiteral("8d2e2a445ebea5373fb1bb79405ddf9d976d09b2"));
        QCOMPARE(guard.sharedMemoryKey(),
                 QStringLiteral("3dabbb0398baced6ccea5ee4cfa6380873c0379a"));
    }

    void slotHeldUntilReleased()
    {
        const QString key = QStringLiteral("in-process");
        RunGuard first(key);
        QVERIFY(!first.isAnotherRunning());
        QVERIFY(first.tryToRun());
        // The holder itself does not count as another instance.
        QVERIFY(!first.isAnotherRunning());

        RunGuard second(key);
        QVERIFY(second.isAnotherRunning());
        QVERIFY(!second.tryToRun());

        first.release();
        QVERIFY(!second.isAnotherRunning());
        QVERIFY(second.tryToRun());
    }

    void destructorFreesTheSlot()
    {
        const QString key = QStringLiteral("destructor");
        {
            RunGuard first(key);
            QVERIFY(first.tryToRun());
        }
        RunGuard second(key);
        QVERIFY(second.tryToRun());
    }

    void differentKeysDoNotBlockEachOther()
    {
        RunGuard a(QStringLiteral("key-a"));
        RunGuard b(QStringLiteral("key-b"));
        QVERIFY(a.tryToRun());
        QVERIFY(b.tryToRun());
    }

    // Across processes: a second start is refused while the first runs, and a
    // first instance killed hard does not block the next start.
    void acrossProcesses()
    {
        const QString key = QStringLiteral("across-processes");
        QProcess first;
        first.start(ProbePath, {key});
        QVERIFY(first.waitForReadyRead(10000));
        QCOMPARE(first.readLine().trimmed(), QByteArray("running"));

        QProcess second;
        second.start(ProbePath, {key});
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.readAllStandardOutput().trimmed(), QByteArray("another"));
        QCOMPARE(second.exitCode(), 0);

        ::kill(pid_t(first.processId()), SIGKILL);
        QVERIFY(first.waitForFinished(10000));

        QProcess third;
        third.start(ProbePath, {key});
        QVERIFY(third.waitForReadyRead(10000));
        QCOMPARE(third.readLine().trimmed(), QByteArray("running"));
        third.closeWriteChannel();
        QVERIFY(third.waitForFinished(10000));
        QCOMPARE(third.exitCode(), 0);
    }
};

QTEST_GUILESS_MAIN(TestRunGuard)
#include "tst_runguard.moc"
