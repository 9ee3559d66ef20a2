// The single-instance guard: the names it derives and the slot it holds, in
// one process and across real processes, per user, and what a start does
// when it cannot tell whether another instance runs.
#include "runguard.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace {
// programSecondStartIsSilent needs this to be the key the program passes to its own guard: a probe
// holding it must make the program's start end at once.
const QString AppKey = QStringLiteral("Sx2AkY4iGw7AyG1hYe0AnR2gLs5BxC7y");
// Both executables are looked for in the directory the build passes as LF_BIN_DIR.
const QString ProbePath = QStringLiteral(LF_BIN_DIR "/runguard_probe");
const QString TrayPath = QStringLiteral(LF_BIN_DIR "/lumenforge-tray");
// A user id other than the test's; using it needs root, both for chown and for setpriv.
constexpr uid_t OtherUser = 65534;

// The environment of a start: TMPDIR and XDG_RUNTIME_DIR as given, the
// latter unset when empty.
QProcessEnvironment startEnvironment(const QString &tmp, const QString &runtime)
{
    // Starting from the test's own environment keeps PATH and the rest, so only the two directory
    // variables differ between starts.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("TMPDIR"), tmp);
    // An empty value means no runtime directory at all, so the variable is removed rather than set
    // to an empty string.
    if (runtime.isEmpty())
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    else
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
    return env;
}

// Starts the probe for key, as another user when asUser is set.
void startProbe(QProcess &probe, const QString &key, const QProcessEnvironment &env,
                bool asOtherUser = false)
{
    // The environment must be set before start() to reach the new process.
    probe.setProcessEnvironment(env);
    if (asOtherUser) {
        const QString id = QString::number(OtherUser);
        // setpriv switches the real and effective user and group ids to OtherUser and clears the
        // supplementary groups before it runs the probe with the same key.
        probe.start(QStringLiteral("setpriv"),
                    {QStringLiteral("--reuid=") + id, QStringLiteral("--regid=") + id,
                     QStringLiteral("--clear-groups"), QStringLiteral("--"), ProbePath, key});
    } else {
        probe.start(ProbePath, {key});
    }
}

// The probe's first line: "running" (it holds the slot until its input
// ends), "another" or "unknown".
QByteArray probeAnswer(QProcess &probe)
{
    // Waits ten seconds for the first line; "(no answer)" makes a failing QCOMPARE show a timeout
    // instead of an empty value.
    if (!probe.waitForReadyRead(10000))
        return QByteArray("(no answer)");
    return probe.readLine().trimmed();
}

void endProbe(QProcess &probe)
{
    // Closing the probe's standard input ends its read loop, so a "running" probe exits with
    // status 0; a probe that still does not end is killed.
    probe.closeWriteChannel();
    if (!probe.waitForFinished(10000)) {
        probe.kill();
        probe.waitForFinished(10000);
    }
}

// mkpath's mode is reduced by the umask, so chmod sets the mode exactly afterwards; chown then
// uses owner's id as both owner and group. The steps stop at the first failure.
bool makeDirectory(const QString &path, mode_t mode, uid_t owner = ::geteuid())
{
    return QDir().mkpath(path) && ::chmod(QFile::encodeName(path).constData(), mode) == 0 &&
           ::chown(QFile::encodeName(path).constData(), owner, owner) == 0;
}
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
        // The last two rows cover a key outside ASCII and an empty key, which still gets a full
        // digest.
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
        // The constructor derives the two names with the salts of the first two keyHash rows,
        // "_memLockKey" and "_sharedmemKey", so the digests match those rows.
        QCOMPARE(guard.memoryLockKey(), QStringLiteral("8d2e2a445ebea5373fb1bb79405ddf9d976d09b2"));
        QCOMPARE(guard.sharedMemoryKey(),
                 QStringLiteral("3dabbb0398baced6ccea5ee4cfa6380873c0379a"));
    }

    void slotHeldUntilReleased()
    {
        // Each test uses its own key, so no slot held by another test can be met here.
        const QString key = QStringLiteral("in-process");
        RunGuard first(key);
        QVERIFY(!first.isAnotherRunning());
        QVERIFY(first.tryToRun());
        // The holder itself does not count as another instance.
        QVERIFY(!first.isAnotherRunning());

        RunGuard second(key);
        // A second guard on the same key sees the first one's slot and cannot take it.
        QVERIFY(second.isAnotherRunning());
        QVERIFY(!second.tryToRun());

        // release() frees the slot while the guard object still exists, and the second guard can
        // then take it.
        first.release();
        QVERIFY(!second.isAnotherRunning());
        QVERIFY(second.tryToRun());
    }

    void destructorFreesTheSlot()
    {
        // The inner scope ends first's life, so its destructor must free the slot for the second
        // guard.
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
        // Different keys give different derived names, so both guards hold a slot at once.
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
        // Waiting for "running" makes sure the slot is held before the second start, which would
        // otherwise race it.
        QVERIFY(first.waitForReadyRead(10000));
        QCOMPARE(first.readLine().trimmed(), QByteArray("running"));

        QProcess second;
        second.start(ProbePath, {key});
        // The second probe ends by itself after answering "another", so waiting for its end is
        // enough.
        QVERIFY(second.waitForFinished(10000));
        QCOMPARE(second.readAllStandardOutput().trimmed(), QByteArray("another"));
        QCOMPARE(second.exitCode(), 0);

        ::kill(pid_t(first.processId()), SIGKILL);
        // SIGKILL gives the first probe no chance to run its destructor, so the third start tests
        // that a dead holder's slot is taken over.
        QVERIFY(first.waitForFinished(10000));

        QProcess third;
        third.start(ProbePath, {key});
        QVERIFY(third.waitForReadyRead(10000));
        QCOMPARE(third.readLine().trimmed(), QByteArray("running"));
        third.closeWriteChannel();
        QVERIFY(third.waitForFinished(10000));
        QCOMPARE(third.exitCode(), 0);
    }

    // The key files go where only this user's processes look: two starts
    // meet in the same runtime directory whatever their temporary
    // directories, and never across two runtime directories. Without one,
    // the private directory under the temporary directory takes its place.
    void keyFilesFollowTheRuntimeDirectory_data()
    {
        QTest::addColumn<QString>("firstTmp");
        QTest::addColumn<QString>("firstRuntime");
        QTest::addColumn<QString>("secondTmp");
        QTest::addColumn<QString>("secondRuntime");
        QTest::addColumn<QByteArray>("secondAnswer");
        // Each row names directories under root for the two starts and the answer the second start
        // should get; an empty name means no runtime directory.
        QTest::newRow("same runtime dir, other temporary dirs") << "tmp-a"
                                                                << "run-a"
                                                                << "tmp-b"
                                                                << "run-a" << QByteArray("another");
        QTest::newRow("other runtime dirs, same temporary dir") << "tmp-a"
                                                                << "run-a"
                                                                << "tmp-a"
                                                                << "run-b" << QByteArray("running");
        QTest::newRow("no runtime dir, same temporary dir") << "tmp-a"
                                                            << ""
                                                            << "tmp-a"
                                                            << "" << QByteArray("another");
        // A start with a runtime directory and a start without one look in different places, so
        // the second start runs.
        QTest::newRow("runtime dir and none") << "tmp-a"
                                              << "run-a"
                                              << "tmp-a"
                                              << "" << QByteArray("running");
    }

    void keyFilesFollowTheRuntimeDirectory()
    {
        QFETCH(QString, firstTmp);
        QFETCH(QString, firstRuntime);
        QFETCH(QString, secondTmp);
        QFETCH(QString, secondRuntime);
        QFETCH(QByteArray, secondAnswer);

        QTemporaryDir root;
        QVERIFY(root.isValid());
        // An empty name maps to an empty path, which startEnvironment turns into an unset
        // XDG_RUNTIME_DIR.
        const auto dir = [&root](const QString &name) {
            return name.isEmpty() ? QString() : root.filePath(name);
        };
        // All four directories exist at 0700 and belong to this user, so each row passes the
        // checks that cannotTell makes fail.
        for (const QString &name : {QStringLiteral("tmp-a"), QStringLiteral("tmp-b"),
                                    QStringLiteral("run-a"), QStringLiteral("run-b")})
            QVERIFY(makeDirectory(dir(name), 0700));

        const QString key = QStringLiteral("per-user");
        QProcess first;
        startProbe(first, key, startEnvironment(dir(firstTmp), dir(firstRuntime)));
        // The first start must hold the slot before the second one asks.
        QCOMPARE(probeAnswer(first), QByteArray("running"));

        QProcess second;
        startProbe(second, key, startEnvironment(dir(secondTmp), dir(secondRuntime)));
        QCOMPARE(probeAnswer(second), secondAnswer);
        // The second probe is ended before the first; "another" and "running" both exit with
        // status 0.
        endProbe(second);
        endProbe(first);
        QCOMPARE(second.exitCode(), 0);
        QCOMPARE(first.exitCode(), 0);
    }

    // Another user's instance, running or killed, never keeps this user's
    // from starting, with or without runtime directories, both ways round;
    // the temporary directory is shared as /tmp is.
    void anotherUsersInstance_data()
    {
        QTest::addColumn<bool>("holderIsOtherUser");
        QTest::addColumn<bool>("withRuntimeDirs");
        QTest::addColumn<bool>("killHolder");
        QTest::newRow("other user runs, runtime dirs") << true << true << false;
        QTest::newRow("other user runs, no runtime dirs") << true << false << false;
        QTest::newRow("this user runs, other starts, runtime dirs") << false << true << false;
        QTest::newRow("this user runs, other starts, no runtime dirs") << false << false << false;
        QTest::newRow("this user's instance killed, other starts") << false << false << true;
    }

    void anotherUsersInstance()
    {
        QFETCH(bool, holderIsOtherUser);
        QFETCH(bool, withRuntimeDirs);
        QFETCH(bool, killHolder);
        if (::geteuid() != 0)
            QSKIP("needs root to start a process as another user");
        if (QStandardPaths::findExecutable(QStringLiteral("setpriv")).isEmpty())
            QSKIP("needs setpriv");

        // A shared temporary directory, like /tmp: world-writable and sticky,
        // reachable by the other user.
        QTemporaryDir shared(QStringLiteral("/tmp/lf-runguard-shared-XXXXXX"));
        QVERIFY(shared.isValid());
        // QTemporaryDir makes its directory private; 01777 opens it to every user with the sticky
        // bit set, as /tmp is.
        QVERIFY(::chmod(QFile::encodeName(shared.path()).constData(), 01777) == 0);
        const QString ownRuntime = shared.filePath(QStringLiteral("run-own"));
        const QString otherRuntime = shared.filePath(QStringLiteral("run-other"));
        QVERIFY(makeDirectory(ownRuntime, 0700));
        // The other user's runtime directory belongs to OtherUser, so that user's probe can use
        // it.
        QVERIFY(makeDirectory(otherRuntime, 0700, OtherUser));

        const QString key = QStringLiteral("two-users");
        // Both environments share TMPDIR; they differ only in the runtime directory, and the rows
        // without runtime directories give them none.
        const QProcessEnvironment ownEnv =
            startEnvironment(shared.path(), withRuntimeDirs ? ownRuntime : QString());
        const QProcessEnvironment otherEnv =
            startEnvironment(shared.path(), withRuntimeDirs ? otherRuntime : QString());

        QProcess holder;
        // The holder runs as OtherUser, with that user's environment, only when holderIsOtherUser
        // is set.
        startProbe(holder, key, holderIsOtherUser ? otherEnv : ownEnv, holderIsOtherUser);
        QCOMPARE(probeAnswer(holder), QByteArray("running"));
        // In the kill row the holder is this user's instance, ended hard, so whatever it left in
        // the shared directory stays behind for the other user's start.
        if (killHolder) {
            ::kill(pid_t(holder.processId()), SIGKILL);
            QVERIFY(holder.waitForFinished(10000));
        }

        QProcess starter;
        // The starter is always the opposite user to the holder, with the matching environment.
        startProbe(starter, key, holderIsOtherUser ? ownEnv : otherEnv, !holderIsOtherUser);
        const QByteArray answer = probeAnswer(starter);
        // The answer is read before either probe is ended; every row expects the starter to run.
        endProbe(starter);
        endProbe(holder);
        QCOMPARE(answer, QByteArray("running"));
        QCOMPARE(starter.exitCode(), 0);
    }

    // Where the key files cannot go, the start does not take silence for
    // "nothing runs": it says why on standard error and ends with status 1.
    void cannotTell_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("runtime dir missing") << "runtime-missing";
        QTest::newRow("runtime dir is a file") << "runtime-file";
        QTest::newRow("runtime dir writable by others") << "runtime-open";
        QTest::newRow("runtime dir of another user") << "runtime-other-user";
        QTest::newRow("runtime dir relative") << "runtime-relative";
        QTest::newRow("no runtime dir, temporary dir missing") << "tmp-missing";
        QTest::newRow("no runtime dir, own dir taken by a file") << "own-file";
        QTest::newRow("no runtime dir, own dir open to others") << "own-open";
        QTest::newRow("no runtime dir, own dir of another user") << "own-other-user";
        QTest::newRow("no runtime dir, own dir a link") << "own-link";
    }

    void cannotTell()
    {
        QFETCH(QString, setup);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        const QString tmp = root.filePath(QStringLiteral("tmp"));
        const QString runtime = root.filePath(QStringLiteral("run"));
        // The per-user directory under TMPDIR that takes the runtime directory's place when none
        // is given, named by the effective user id.
        const QString own = tmp + QStringLiteral("/lumenforge-") + QString::number(::geteuid());
        QVERIFY(makeDirectory(tmp, 0700));
        // Giving a directory to another user needs root; the remaining setups run as any user.
        if ((setup.contains(QStringLiteral("other-user"))) && ::geteuid() != 0)
            QSKIP("needs root to give a directory to another user");

        // Stays empty in every setup below that is about the temporary directory, so the probe
        // runs without XDG_RUNTIME_DIR and must use own.
        QString runtimeVar;
        if (setup == QStringLiteral("runtime-missing")) {
            runtimeVar = runtime;
        } else if (setup == QStringLiteral("runtime-file")) {
            QFile file(runtime);
            QVERIFY(file.open(QIODevice::WriteOnly));
            runtimeVar = runtime;
        } else if (setup == QStringLiteral("runtime-open")) {
            QVERIFY(makeDirectory(runtime, 0777));
            runtimeVar = runtime;
        } else if (setup == QStringLiteral("runtime-other-user")) {
            QVERIFY(makeDirectory(runtime, 0700, OtherUser));
            runtimeVar = runtime;
        } else if (setup == QStringLiteral("runtime-relative")) {
            runtimeVar = QStringLiteral("run");
        } else if (setup == QStringLiteral("tmp-missing")) {
            QVERIFY(QDir(tmp).removeRecursively());
        } else if (setup == QStringLiteral("own-file")) {
            QFile file(own);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else if (setup == QStringLiteral("own-open")) {
            QVERIFY(makeDirectory(own, 0755));
        } else if (setup == QStringLiteral("own-other-user")) {
            QVERIFY(makeDirectory(own, 0700, OtherUser));
        } else if (setup == QStringLiteral("own-link")) {
            // own is a symbolic link to a directory with the right mode and owner, so the link
            // alone makes the start fail.
            QVERIFY(makeDirectory(runtime, 0700));
            QVERIFY(QFile::link(runtime, own));
        }
        const QProcessEnvironment env = startEnvironment(tmp, runtimeVar);

        QProcess probe;
        startProbe(probe, QStringLiteral("cannot-tell"), env);
        // The probe must say "unknown" rather than "running" or "another", exit with status 1 and
        // give a reason on standard error.
        QCOMPARE(probeAnswer(probe), QByteArray("unknown"));
        endProbe(probe);
        QCOMPARE(probe.exitCode(), 1);
        QVERIFY(!probe.readAllStandardError().trimmed().isEmpty());

        // The program itself, which stops before it builds any window.
        QProcess tray;
        tray.setProcessEnvironment(env);
        // The program gets the same environment and must stop on its own within twenty seconds.
        tray.start(TrayPath);
        const bool ended = tray.waitForFinished(20000);
        if (!ended) {
            tray.kill();
            tray.waitForFinished(10000);
        }
        QVERIFY2(ended, "the program did not end");
        // A crash would be an abnormal exit; the program must end normally with status 1 and its
        // message on standard error.
        QCOMPARE(tray.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tray.exitCode(), 1);
        const QByteArray err = tray.readAllStandardError();
        QVERIFY2(err.contains("cannot tell whether Lumenforge is already running"),
                 err.constData());
    }

    // A start of the program while this user's instance holds the slot ends
    // at once, with status 0 and nothing on standard error.
    void programSecondStartIsSilent()
    {
        QProcess holder;
        // The holder uses the test's unchanged environment, which the program started below
        // inherits, so both look in the same place.
        startProbe(holder, AppKey, QProcessEnvironment::systemEnvironment());
        QCOMPARE(probeAnswer(holder), QByteArray("running"));

        QProcess tray;
        tray.start(TrayPath);
        const bool ended = tray.waitForFinished(20000);
        if (!ended) {
            tray.kill();
            tray.waitForFinished(10000);
        }
        // The holder is ended only after the program has ended, so it holds the slot for the
        // program's whole run.
        endProbe(holder);
        QVERIFY2(ended, "the program did not end");
        QCOMPARE(tray.exitCode(), 0);
        QCOMPARE(tray.readAllStandardError(), QByteArray());
        QCOMPARE(tray.readAllStandardOutput(), QByteArray());
    }
};

// QTEST_GUILESS_MAIN builds only a core application, since the guard tests need no display.
QTEST_GUILESS_MAIN(TestRunGuard)
#include "tst_runguard.moc"
