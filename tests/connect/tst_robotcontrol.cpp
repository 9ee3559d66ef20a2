// The robot decisions that need no window: argument lists, lock files, the
// reconciliation of a listing with existing rows, the log line and the log
// folder.
#include "configpaths.h"
#include "records.h"
#include "robotcontrol.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A robot id with a NUL in it, as a child may list one.
QString withNul(const char *before, const char *after = "")
{
    // The two UTF-8 halves sit around an embedded QChar(0), so the id goes on past the NUL, where
    // a C string would end.
    return QString::fromUtf8(before) + QChar(0) + QString::fromUtf8(after);
}

// Ids another program may list, each of which once reached a path outside the
// robots folder, cut the ".lock" suffix off, or met another id's file.
QStringList hostileIds()
{
    // The list holds traversal paths, NUL-cut suffixes, separators, a newline, non-ASCII text,
    // names at and past the 255-byte file-name limit, long pairs that differ only in their last
    // character, and a lone UTF-16 high surrogate. Both name tests below require each entry to get
    // its own distinct name.
    return {withNul("../../credentials.yaml"), withNul("../../../../.bashrc"),
            QStringLiteral("../").repeated(20) + QStringLiteral("tmp/escape"),
            QStringLiteral("../victim"), QStringLiteral(".."), QStringLiteral("."),
            QStringLiteral(".hidden"), QStringLiteral("a/b"), QStringLiteral("/abs"),
            withNul("cut", ".txt"), QStringLiteral("line\nbreak"),
            QStringLiteral("r\u00f6bot-\u30ed\u30dc"), QStringLiteral("a b"),
            // Equal to the encoded name of the id above, and of "%41".
            QStringLiteral("%a%20b"), QStringLiteral("%41"), QStringLiteral("A"),
            QStringLiteral("x").repeated(250), // the longest plain id
            QStringLiteral("x").repeated(251), QStringLiteral("x").repeated(5000),
            QStringLiteral("x").repeated(4999) + QStringLiteral("y"),
            QStringLiteral("\u00e9").repeated(300),
            QStringLiteral("\u00e9").repeated(299) + QStringLiteral("e"),
            QString(QChar(0xd800)) + QStringLiteral("lone")};
}

// Gives the permission and special bits of the path itself, or -1 when it cannot be stat'ed; lstat
// does not follow a symbolic link, so a link reports its own mode.
int modeOf(const QString &path)
{
    struct stat info
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    // Masking with 07777 drops the file-type bits, so a folder created 0700 compares equal to
    // 0700.
    return int(info.st_mode & 07777);
}

QByteArray contentOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // Parent folders are created first, so the helper can place a file anywhere in the private
    // home. A failed QVERIFY here returns from this helper only, so the test is marked failed but
    // the caller goes on.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A short write fails the comparison rather than passing unnoticed.
    QCOMPARE(file.write(bytes), bytes.size());
}

} // namespace

class TestRobotControl : public QObject
{
    Q_OBJECT

private slots:
    void arguments()
    {
        // Without the lock flag the list ends in --remember. The next check shows that with the
        // flag set, --lock becomes the last argument.
        QCOMPARE(RobotControl::robotArguments("u@x.io", "h.io", false),
                 (QStringList{"connect", "-i", "u@x.io", "-w", "h.io", "--stdin", "--remember"}));
        QCOMPARE(RobotControl::robotArguments("u@x.io", "h.io", true).constLast(),
                 QStringLiteral("--lock"));
        // The agent list has the same identity and workspace options and --stdin, but no
        // --remember. The password held in the login must not appear among the arguments.
        LoginInfo login{"h.io", "u@x.io", "secret"};
        const QStringList agent = RobotControl::agentArguments(login);
        QCOMPARE(agent, (QStringList{"connect", "-i", "u@x.io", "-w", "h.io", "--stdin"}));
        QVERIFY(!agent.contains("secret"));
    }

    void lockFiles()
    {
        // The next line deletes the whole configuration folder, so the test first requires its
        // test-root variable.
        QVERIFY(qEnvironmentVariableIsSet("LF_TEST_ROOT_DIR"));
        QDir(ConfigPaths::configDir()).removeRecursively();
        // A plain id keeps its text and gains ".lock" inside the robots folder of the home
        // configuration.
        QCOMPARE(RobotControl::lockFilePath("r-1"),
                 QDir::homePath() + "/.config/lumenforge/tray/robots/r-1.lock");
        QVERIFY(!RobotControl::isLocked("r-1"));
        // The folder tree was just removed, so setLocked must create the missing folders itself.
        // The size check that follows shows the lock is an empty file, and only its presence is
        // the state.
        QVERIFY(RobotControl::setLocked("r-1", true)); // creates the folders
        QVERIFY(RobotControl::isLocked("r-1"));
        QCOMPARE(QFile(RobotControl::lockFilePath("r-1")).size(), 0);
        // Locking twice and unlocking an absent lock both succeed, so a caller need not query
        // first.
        QVERIFY(RobotControl::setLocked("r-1", true)); // again: still one empty file
        QVERIFY(RobotControl::setLocked("r-1", false));
        QVERIFY(!RobotControl::isLocked("r-1"));
        QVERIFY(RobotControl::setLocked("r-1", false)); // already off
        // An empty id is never reported locked.
        QVERIFY(!RobotControl::isLocked(QString()));
    }

    // Each row gives the current row ids, the listed ids, the indexes of rows to hide and the ids
    // to add. Index 0 holds the empty id and is hidden in every row. Example: rows "", "a", "b"
    // with the listing "c", "b" hides 0 and 1 ("a" is gone), keeps "b" and adds only "c".
    void reconcile_data()
    {
        QTest::addColumn<QStringList>("rows");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QList<int>>("hidden");
        QTest::addColumn<QStringList>("added");
        QTest::newRow("first listing")
            << QStringList{""} << QStringList{"a", "b"} << QList<int>{0} << QStringList{"a", "b"};
        QTest::newRow("same again")
            << QStringList{"", "a", "b"} << QStringList{"a", "b"} << QList<int>{0} << QStringList{};
        QTest::newRow("one gone, one new") << QStringList{"", "a", "b"} << QStringList{"c", "b"}
                                           << QList<int>{0, 1} << QStringList{"c"};
        // A duplicate in the listing is added once.
        QTest::newRow("listed twice")
            << QStringList{""} << QStringList{"a", "a"} << QList<int>{0} << QStringList{"a"};
        // An empty listing hides every row and adds nothing.
        QTest::newRow("empty listing")
            << QStringList{"", "a"} << QStringList{} << QList<int>{0, 1} << QStringList{};
    }
    void reconcile()
    {
        QFETCH(QStringList, rows);
        QFETCH(QStringList, listed);
        QFETCH(QList<int>, hidden);
        QFETCH(QStringList, added);
        QList<RobotInfo> robots;
        // The uppercased id is the second RobotInfo argument; only the ids of rowsToAdd are
        // compared afterwards.
        for (const QString &id : listed)
            robots.append(RobotInfo(id, id.toUpper()));
        const RobotControl::Reconciliation plan = RobotControl::reconcile(rows, robots);
        QCOMPARE(plan.rowsToHide, hidden);
        QStringList ids;
        for (const RobotInfo &r : plan.rowsToAdd)
            ids.append(r.id);
        QCOMPARE(ids, added);
    }

    void logLine()
    {
        // The level is uppercased, and the three parts are joined by single spaces.
        QCOMPARE(RobotControl::formatLogLine("12:00:01", "warn", "disk low"),
                 QStringLiteral("12:00:01 WARN disk low"));
    }

    // ---- file names from another program's data -----------------------

    void lockFileNames_data()
    {
        // Plain ids keep their text and gain ".lock". Any other id gets a leading "%" and
        // percent-escapes its UTF-8 bytes: ".." becomes "%%2E%2E.lock" and "é" becomes
        // "%%C3%A9.lock".
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::newRow("plain") << "r-1"
                               << "r-1.lock";
        QTest::newRow("uuid") << "3f2a9c1e-0b4d-4e8a-9f00-1a2b3c4d5e6f"
                              << "3f2a9c1e-0b4d-4e8a-9f00-1a2b3c4d5e6f.lock";
        QTest::newRow("dots inside") << "robot.v2_final"
                                     << "robot.v2_final.lock";
        // 250 characters plus ".lock" make 255 bytes, the usual limit for one file name, so this
        // is the longest id that stays plain.
        QTest::newRow("longest plain") << QString(250, 'x') << QString(250, 'x') + ".lock";
        // A leading dot forces encoding, while dots inside an id, as in the row above, are kept.
        QTest::newRow("leading dot") << ".hidden"
                                     << "%%2Ehidden.lock";
        QTest::newRow("parent") << ".."
                                << "%%2E%2E.lock";
        QTest::newRow("slash") << "a/b"
                               << "%a%2Fb.lock";
        QTest::newRow("nul") << withNul("cut", ".txt") << "%cut%00%2Etxt.lock";
        QTest::newRow("newline") << "a\nb"
                                 << "%a%0Ab.lock";
        QTest::newRow("space") << "a b"
                               << "%a%20b.lock";
        // The literal "%" of this id becomes "%25", so it cannot collide with "%a%20b.lock", the
        // name of "a b".
        QTest::newRow("encoded name of another id") << "%a%20b"
                                                    << "%%25a%2520b.lock";
        QTest::newRow("unicode") << QStringLiteral("\u00e9") << "%%C3%A9.lock";
        // An empty id yields an empty name, not a bare ".lock".
        QTest::newRow("empty") << QString() << QString();
    }

    void lockFileNames()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        QCOMPARE(RobotControl::lockFileName(id), name);
    }

    // Whatever an id holds, its lock file is one name in the robots folder,
    // and no two ids share one.
    void lockFileNamesStayInsideAndApart()
    {
        QStringList ids = hostileIds();
        // The second id already ends in ".lock". Its plain name would be 260 bytes, over the
        // limit, so it has to be encoded.
        ids << QStringLiteral("r-1") << QStringLiteral("x").repeated(250) + QStringLiteral(".lock");
        QSet<QString> names;
        for (const QString &id : std::as_const(ids)) {
            const QString name = RobotControl::lockFileName(id);
            const QByteArray bytes = QFile::encodeName(name);
            // The check runs on the encoded bytes as well as on the QString, because an embedded
            // NUL would cut the name short at the system call.
            QVERIFY2(!name.contains(QLatin1Char('/')) && !bytes.contains('\0'), qPrintable(name));
            QVERIFY2(!name.startsWith(QLatin1Char('.')), qPrintable(name));
            QVERIFY2(name.endsWith(QLatin1String(".lock")), qPrintable(name));
            // The limit applies to the locally encoded bytes, not to the character count. That is
            // what matters for the ids of 300 repeated "é".
            QVERIFY2(bytes.size() <= 255, qPrintable(name));
            // The set catches any two ids that would share one lock file.
            QVERIFY2(!names.contains(name), qPrintable(name));
            names.insert(name);
            // The path is exactly the robots folder, a slash and the name, so nothing else can
            // steer where it lands.
            QCOMPARE(RobotControl::lockFilePath(id), ConfigPaths::robotLockDir() + '/' + name);
        }
    }

    void logDirectory_data()
    {
        // Unlike lock names, log folder names keep spaces, Unicode and a leading dot. Slashes,
        // newlines and ".." are escaped. A name that already looks encoded is itself encoded, with
        // its "%" written as "%25".
        QTest::addColumn<QString>("workspace");
        QTest::addColumn<QString>("robot");
        QTest::addColumn<QString>("expected"); // below logs/
        QTest::newRow("plain") << "ws.example"
                               << "Invoice Robot 1"
                               << "ws.example/Invoice Robot 1";
        QTest::newRow("unicode kept") << "ws" << QStringLiteral("R\u00f6bot \u30ed")
                                      << QStringLiteral("ws/R\u00f6bot \u30ed");
        QTest::newRow("dot name kept") << ".net"
                                       << "r"
                                       << ".net/r";
        // The whole workspace name becomes one folder, with each dot and slash escaped.
        QTest::newRow("parents") << "../../../etc"
                                 << "r"
                                 << "%%2E%2E%2F%2E%2E%2F%2E%2E%2Fetc/r";
        QTest::newRow("parent alone") << ".."
                                      << ".."
                                      << "%%2E%2E/%%2E%2E";
        QTest::newRow("slash") << "My WS"
                               << "a/b"
                               << "My WS/%a%2Fb";
        // An empty workspace becomes "%", so the robot folder still sits two levels down.
        QTest::newRow("empty") << ""
                               << "r"
                               << "%/r";
        QTest::newRow("newline") << "w"
                                 << "a\nb"
                                 << "w/%a%0Ab";
        QTest::newRow("encoded form of another") << "%a%2Fb"
                                                 << "r"
                                                 << "%%25a%252Fb/r";
    }

    void logDirectory()
    {
        QFETCH(QString, workspace);
        QFETCH(QString, robot);
        QFETCH(QString, expected);
        const QString logs = ConfigPaths::logsDir();
        const QString path = RobotControl::logDirectory(workspace, robot);
        QCOMPARE(path, logs + '/' + expected);
        // Two levels inside logs/, whatever the names hold.
        QCOMPARE(QFileInfo(QFileInfo(path).absolutePath()).absolutePath(), logs);
        // cleanPath leaving the path unchanged rules out any "." or ".." segment and any doubled
        // slash.
        QCOMPARE(QDir::cleanPath(path), path);
    }

    void logFolderNamesStayApart()
    {
        QSet<QString> names;
        QStringList all = hostileIds();
        // "%2E%2E" is the escaped text of "..", and it must still differ from the folder name that
        // ".." gets.
        all << QStringLiteral("%2E%2E") << QString() << QStringLiteral("plain");
        for (const QString &name : std::as_const(all)) {
            const QString folder = RobotControl::logFolderName(name);
            // "." and ".." are ruled out, as well as slashes, because either would leave the
            // intended two levels.
            QVERIFY2(!folder.contains(QLatin1Char('/')) && folder != "." && folder != "..",
                     qPrintable(folder));
            QVERIFY2(QFile::encodeName(folder).size() <= 255, qPrintable(folder));
            QVERIFY2(!names.contains(folder), qPrintable(folder));
            names.insert(folder);
        }
    }

    // ---- lock files on disk ---------------------------------------------

    // Lock and Unlock of hostile ids touch nothing outside the robots folder
    // and leave one file per id inside it.
    void hostileLockIdsStayInside()
    {
        // Decoy files are placed where the traversal ids aim. Their contents are compared after
        // locking and again after unlocking.
        const QString home = QDir::homePath();
        const QString credentials = ConfigPaths::credentialsYaml();
        const QString bashrc = home + "/.bashrc";
        const QString victim = home + "/.config/lumenforge/tray/victim.lock";
        writeFile(credentials, "credentials: {}\n");
        writeFile(bashrc, "alias ll='ls -l'\n");
        writeFile(victim, "keep\n");
        const QString robots = ConfigPaths::robotLockDir();
        // Starting from an empty robots folder makes the entry count below equal to the number of
        // ids.
        QDir(robots).removeRecursively();

        const QStringList ids = hostileIds();
        for (const QString &id : ids) {
            const RobotControl::LockResult result = RobotControl::setLocked(id, true);
            // On failure the returned error text is printed as the reason.
            QVERIFY2(result.ok, qPrintable(result.error));
            QVERIFY(RobotControl::isLocked(id));
        }
        // Read at once, the folder says the same of every id.
        const RobotControl::LockedRobots locked;
        for (const QString &id : ids)
            QVERIFY2(locked.contains(id), qPrintable(id));
        QVERIFY(!locked.contains(QStringLiteral("r-unlocked")));
        QVERIFY(!locked.contains(QString()));
        // Hidden and system entries are counted too, so a name starting with a dot would still be
        // seen. One file per id means no two ids fell onto one name.
        QCOMPARE(QDir(robots).entryList(QDir::Files | QDir::Hidden | QDir::System).size(),
                 ids.size());
        QCOMPARE(contentOf(credentials), QByteArray("credentials: {}\n"));
        QCOMPARE(contentOf(bashrc), QByteArray("alias ll='ls -l'\n"));
        QCOMPARE(contentOf(victim), QByteArray("keep\n"));
        // The id of twenty "../" and "tmp/escape" would reach one of these places if its name were
        // used unencoded.
        QVERIFY(!QFileInfo::exists("/tmp/escape.lock"));
        QVERIFY(!QFileInfo::exists(home + "/tmp/escape.lock"));

        for (const QString &id : ids) {
            QVERIFY(RobotControl::setLocked(id, false));
            QVERIFY(!RobotControl::isLocked(id));
        }
        const RobotControl::LockedRobots none;
        for (const QString &id : ids)
            QVERIFY(!none.contains(id));
        // After every id is unlocked the folder is empty, so unlocking removed each file that
        // locking made.
        QVERIFY(QDir(robots).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::System |
                                     QDir::NoDotAndDotDot));
        QCOMPARE(contentOf(victim), QByteArray("keep\n"));
        QCOMPARE(contentOf(credentials), QByteArray("credentials: {}\n"));
    }

    // Something other than a regular file at a lock file's place is never
    // followed, truncated or removed, and the failure names the file.
    void lockFileInTheWay_data()
    {
        // Each row names what is placed at the lock path of "r-2" before locking.
        QTest::addColumn<QString>("what");
        QTest::newRow("link to a file") << "link";
        QTest::newRow("dangling link") << "dangling";
        QTest::newRow("pipe") << "pipe";
        QTest::newRow("folder") << "folder";
        QTest::newRow("hard link") << "hard link";
    }

    void lockFileInTheWay()
    {
        QFETCH(QString, what);
        const QString robots = ConfigPaths::robotLockDir();
        QDir(robots).removeRecursively();
        QVERIFY(QDir().mkpath(robots));
        // The target lies outside the robots folder and is removed first, so the dangling-link row
        // points at nothing.
        const QString target = QDir::homePath() + "/target.txt";
        QFile::remove(target);
        const QString path = RobotControl::lockFilePath("r-2");
        const QByteArray name = QFile::encodeName(path);
        if (what == "link") {
            writeFile(target, "precious\n");
            // QFile::link(target, path) makes path a symbolic link to target.
            QVERIFY(QFile::link(target, path));
        } else if (what == "dangling") {
            QVERIFY(QFile::link(target, path));
        } else if (what == "pipe") {
            QCOMPARE(::mkfifo(name.constData(), 0600), 0);
        } else if (what == "folder") {
            QVERIFY(QDir().mkdir(path));
        } else {
            writeFile(target, "precious\n");
            // The hard link gives target's file a second name at the lock path, so the entry there
            // is a regular file that shares target's data.
            QCOMPARE(::link(QFile::encodeName(target).constData(), name.constData()), 0);
        }
        const QByteArray before = contentOf(target);

        // Locking must fail, name the lock path and leave target's contents unchanged. Target
        // exists afterwards only in the rows that created it.
        const RobotControl::LockResult lock = RobotControl::setLocked("r-2", true);
        QVERIFY(!lock.ok);
        QVERIFY2(lock.error.contains(path), qPrintable(lock.error));
        QCOMPARE(contentOf(target), before);
        QCOMPARE(QFileInfo::exists(target), what == "link" || what == "hard link");

        // In the rows other than the hard link, neither isLocked nor a fresh LockedRobots counts
        // the object as a lock, and unlocking fails instead of removing it.
        if (what != "hard link") {
            QVERIFY(!RobotControl::isLocked("r-2"));
            QVERIFY(!RobotControl::LockedRobots().contains("r-2"));
            const RobotControl::LockResult unlock = RobotControl::setLocked("r-2", false);
            QVERIFY(!unlock.ok);
            QVERIFY2(unlock.error.contains(path), qPrintable(unlock.error));
            // isSymLink covers the dangling link, for which exists() follows the link and reports
            // false.
            QVERIFY(QFileInfo(path).isSymLink() || QFileInfo::exists(path));
        }
        QCOMPARE(contentOf(target), before);
    }

    // A folder the lock file cannot be created in: the failure is returned.
    void lockFolderUnusable()
    {
        // A regular file is written where the robots folder belongs, so no lock file can be
        // created under it.
        const QString robots = ConfigPaths::robotLockDir();
        QDir(robots).removeRecursively();
        QVERIFY(QDir().mkpath(QFileInfo(robots).absolutePath()));
        writeFile(robots, "a file where the folder belongs");
        const RobotControl::LockResult result = RobotControl::setLocked("r-3", true);
        QVERIFY(!result.ok);
        QVERIFY2(result.error.contains(RobotControl::lockFilePath("r-3")),
                 qPrintable(result.error));
        // An empty id is refused as well.
        QVERIFY(!RobotControl::setLocked(QString(), true).ok);
        // The blocking file is removed so that later tests can create the folder.
        QFile::remove(robots);
    }

    // Under umask 000 the first Lock creates every folder 0700 and the file
    // 0600; folders that were there keep their mode.
    void lockModesUnderOpenUmask()
    {
        // .config is recreated with mode 0705 by hand, so a kept mode can be told apart from one
        // the lock code set.
        const QString home = QDir::homePath();
        QDir(home + "/.config").removeRecursively();
        QVERIFY(QDir().mkdir(home + "/.config"));
        QVERIFY(QFile::setPermissions(home + "/.config", QFile::ReadOwner | QFile::WriteOwner |
                                                             QFile::ExeOwner | QFile::ReadOther |
                                                             QFile::ExeOther));
        // With umask 0, any 0700 or 0600 seen afterwards must come from the modes the lock code
        // asks for. The old mask is restored right after the call.
        const mode_t saved = ::umask(0);
        const RobotControl::LockResult result = RobotControl::setLocked("r-4", true);
        ::umask(saved);
        QVERIFY2(result.ok, qPrintable(result.error));
        // The existing .config keeps 0705, while each folder created below it gets 0700.
        QCOMPARE(modeOf(home + "/.config"), 0705);
        QCOMPARE(modeOf(ConfigPaths::configDir()), 0700);
        QCOMPARE(modeOf(home + "/.config/lumenforge/tray"), 0700);
        QCOMPARE(modeOf(ConfigPaths::robotLockDir()), 0700);
        QCOMPARE(modeOf(RobotControl::lockFilePath("r-4")), 0600);
    }
};

// QTEST_GUILESS_MAIN builds a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestRobotControl)
#include "tst_robotcontrol.moc"
