// The main window's flows with the protocol simulator as the real
// lumenforge-robot and lumenforge-agent: signing in, connecting,
// disconnecting and locking robots, logs, signing out and quitting. Every
// test has its own scenario, record and credentials file.
#include "windowtest.h"

#include "credentialstore.h"
#include "prochandler.h"
#include "qbutton.h"
#include "qloadingbutton.h"
#include "robotcontrol.h"
#include "robotstree.h"
#include "workspacebar.h"

#include <QAction>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QTreeWidgetItem>

#include <csignal>
#include <utility>

using namespace WindowTest;

namespace {

// The only host the default scenario knows. Any other host typed into the form fails to sign in
// against the simulator.
const QString Host = QStringLiteral("ws.example.test");
const QString User = QStringLiteral("alice@example.test");
// Besides being the simulator's accepted password, this text is checked to never appear among the
// arguments of any recorded process.
const QString Password = QStringLiteral("s3cret-Pass");

// Default robot numbers for a scenario; each number n becomes id "r-n" and name "Robot n".
const QList<int> AllRobots{1, 2, 3};

// Builds the JSON the simulator reads: one workspace at Host with a single user, the offered
// robots in the given order, then any extra robot objects appended as given. record names the file
// the simulator writes its events to, and behaviour is passed through untouched. For example,
// offered {1, 3} lists only r-1 and r-3.
QJsonObject scenario(const QString &record, const QJsonObject &behaviour = {},
                     const QList<int> &offered = AllRobots, const QJsonArray &extra = {})
{
    QJsonArray robots;
    for (int i : offered) {
        robots.append(QJsonObject{{"id", QStringLiteral("r-%1").arg(i)},
                                  {"name", QStringLiteral("Robot %1").arg(i)}});
    }
    for (const QJsonValue robot : extra)
        robots.append(robot);
    QJsonObject ws{{"host", Host},
                   {"name", "Example Workspace"},
                   {"users", QJsonArray{QJsonObject{{"identity", User}, {"password", Password}}}},
                   {"robots", robots}};
    return QJsonObject{
        {"record", record}, {"behaviour", behaviour}, {"workspaces", QJsonArray{ws}}};
}

// One event of the record file. pid ties events to a process, for killing it or for matching its
// stdin lines; line holds the text of a stdin event.
struct RecordEntry
{
    QString name;
    qint64 pid;
    QString event;
    QStringList arguments;
    QString line;
};

// Reads the record as one JSON object per line. A file that cannot be opened gives an empty list.
// A line that does not parse as an object, such as one still being written, yields an empty object
// and is skipped; missing fields read as empty strings or 0.
QList<RecordEntry> readRecord(const QString &path)
{
    QList<RecordEntry> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    while (!file.atEnd()) {
        const QJsonObject o = QJsonDocument::fromJson(file.readLine()).object();
        if (o.isEmpty())
            continue;
        RecordEntry e{o.value("name").toString(),
                      o.value("pid").toInteger(),
                      o.value("event").toString(),
                      {},
                      o.value("line").toString()};
        for (const QJsonValue &a : o.value("arguments").toArray())
            e.arguments.append(a.toString());
        entries.append(e);
    }
    return entries;
}

// Keeps the "start" events of one program in record order, so constLast is the most recent start
// and size counts the starts.
QList<RecordEntry> starts(const QList<RecordEntry> &record, const QString &name)
{
    QList<RecordEntry> found;
    for (const RecordEntry &e : record) {
        if (e.event == QLatin1String("start") && e.name == name)
            found.append(e);
    }
    return found;
}

// Linux-only liveness check: a process whose stat file cannot be opened counts as ended.
bool processAlive(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // A zombie has ended; only its parent has not collected it yet.
    const QByteArray text = stat.readAll();
    // The command name in stat sits in parentheses and may itself hold spaces or ')', so the state
    // letter is found two characters after the last ')'. For example, "123 (sim) Z 1" has its last
    // ')' at index 8, so mid(10, 1) is "Z" and the process counts as ended.
    const int close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) != "Z";
}

// Null when the workspace has no row for that id.
TreeItem *row(Workspace *ws, const QString &id)
{
    QTreeWidgetItem *item = rowItem(ws, id);
    return item ? treeItemOf(ws->tree, item) : nullptr;
}

// A credentials file of `count` entries, h000.example.test onwards.
QByteArray manyEntries(int count)
{
    // Every entry carries the same identity and password text; only the host differs. With a field
    // width of 3 and '0' padding, i = 7 gives h007, so hosts sort in file order up to 999.
    QByteArray yaml("credentials:\n");
    for (int i = 0; i < count; ++i) {
        yaml += QStringLiteral("  h%1.example.test: {identity: alice@example.test, password: "
                               "czAaztH8NNUyf7A=, robots: []}\n")
                    .arg(i, 3, 10, QLatin1Char('0'))
                    .toUtf8();
    }
    return yaml;
}

QString manyHost(int i)
{
    // Uses the same formatting as manyEntries, so its names match the hosts written there.
    return QStringLiteral("h%1.example.test").arg(i, 3, 10, QLatin1Char('0'));
}

QStringList hostsOf(const QList<Workspace *> &list)
{
    QStringList hosts;
    for (const Workspace *ws : list)
        hosts.append(hostOf(ws));
    return hosts;
}

// Reads the credentials file afresh on each call, so it sees what the simulator or the window
// wrote last. An unknown host gives the same empty list as an entry with no robots.
QList<QString> storedRobots(const QString &host)
{
    for (const auto &entry : CredentialStore::readWorkspaces().workspaces) {
        if (entry.name == host)
            return entry.robots;
    }
    return {};
}

} // namespace

class TestFlows : public QObject
{
    Q_OBJECT

    FakeTray tray;
    // A new directory for each test, made in init, holds that test's scenario and record.
    std::unique_ptr<QTemporaryDir> dir;
    QString recordPath;

    // Rewrites the scenario file and points the environment at it. Tests call this part-way
    // through to change how the processes started afterwards behave; the record path stays the
    // same, so events keep going into one file.
    void useScenario(const QJsonObject &behaviour = {}, const QList<int> &offered = AllRobots,
                     const QJsonArray &extra = {})
    {
        const QString path = dir->filePath(QStringLiteral("scenario.json"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(QJsonDocument(scenario(recordPath, behaviour, offered, extra)).toJson());
        qputenv("LUMENFORGE_SIM_SCENARIO", path.toLocal8Bit());
    }

    // Types the three fields of the current workspace and presses Return.
    void signIn(ConnectDialog *window, const QString &host = Host,
                const QString &password = Password)
    {
        // Fills the sign-in form of whichever workspace is current, so tests switch workspaces
        // first when they mean another one.
        Session *s = signInSession(window->current());
        s->workspaceEdit->setText(host);
        s->usernameEdit->setText(User);
        s->passwordEdit->setText(password);
        QTest::keyClick(s->passwordEdit, Qt::Key_Return);
    }

    bool signedIn(ConnectDialog *window, Workspace *ws)
    {
        // key(ws) returns the name under which ws is signed in, or an empty string while it is
        // not, so this waits up to ten seconds for a mapping to appear.
        return QTest::qWaitFor([&] { return window->signedInByName().key(ws).size() > 0; }, 10000);
    }

    bool connectedRobot(Workspace *ws, const QString &id)
    {
        return QTest::qWaitFor(
            [&] {
                // The session is looked up anew on every poll, because the robot's session may
                // only be created after the wait begins.
                Session *s = ws->sessions.value(id);
                return s && s->connected;
            },
            10000);
    }

    void closeDialogs()
    {
        // Answers each open message with its "ok" button; settle then lets anything queued by the
        // answers run.
        for (QDialog *dialog : openDialogs())
            MessageDialogs::button(dialog, QStringLiteral("ok"))->click();
        settle();
    }

    QStringList dialogTitles()
    {
        QStringList titles;
        // Relies on each open dialog having a label named "title".
        for (QDialog *dialog : openDialogs())
            titles.append(dialog->findChild<QLabel *>(QStringLiteral("title"))->text());
        return titles;
    }

    // What must hold between any two steps of the flows.
    void checkModel(ConnectDialog *window)
    {
        // The order list, the bar and the set of workspaces must hold the same workspaces, and the
        // order must match the bar's left-to-right order.
        QCOMPARE(window->order().size(), window->allWorkspaces().size());
        QList<QString> barIds;
        for (const Workspace *ws : barOrder(window))
            barIds.append(ws->id);
        QCOMPARE(window->order(), barIds);
        // Every signed-in name must point at a workspace that still exists, and must equal the
        // host its login used, ignoring case.
        for (auto it = window->signedInByName().cbegin(); it != window->signedInByName().cend();
             ++it) {
            QVERIFY2(window->allWorkspaces().contains(it.value()->id), qPrintable(it.key()));
            QCOMPARE(it.key().toLower(), it.value()->login->workspace.toLower());
        }
        Workspace *current = window->current();
        QVERIFY(current);
        bool ownPage = false;
        for (const Session *s : current->sessions) {
            // A session may lack some of these pages, so null pointers are skipped; one page of a
            // session of the current workspace must be the page shown.
            for (const QWidget *page : {s->signInPage, s->logPage, s->emptyPage, s->offlinePage})
                ownPage = ownPage || (page && page == window->shownPage());
        }
        QVERIFY2(ownPage, "the page area shows a page of another workspace or session");
        // Exactly one selection marker may be visible, and it must be on the current workspace.
        int markers = 0;
        for (Workspace *ws : window->allWorkspaces())
            markers += WorkspaceBar::marker(ws)->isHidden() ? 0 : 1;
        QCOMPARE(markers, 1);
        QVERIFY(!WorkspaceBar::marker(current)->isHidden());
        // The window's own dialog flag must agree with the dialogs actually open.
        QCOMPARE(window->isDialogShown(), !openDialogs().isEmpty());
    }

    QDialog *onlyDialog()
    {
        const QList<QDialog *> dialogs = openDialogs();
        // Null both when no dialog is open and when several are, which lets tests detect stacked
        // messages.
        return dialogs.size() == 1 ? dialogs.constFirst() : nullptr;
    }

    QString dialogText(QDialog *dialog)
    {
        QStringList texts;
        // Gathers the text of every label in the dialog, title included, so a test can search it
        // for a host name.
        for (QLabel *label : dialog->findChildren<QLabel *>())
            texts.append(label->text());
        return texts.join(QLatin1Char('\n'));
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(resources);
        QVERIFY(qEnvironmentVariableIsSet("LF_TEST_ROOT_DIR"));
        registerRecordTypes();
        // Puts the simulator's programs ahead of any installed ones. Tests that point PATH at
        // /nonexistent put this value back afterwards.
        qputenv("PATH", QByteArray(LF_BINARY_DIR "/sim-bin:") + qgetenv("PATH"));
    }

    void init()
    {
        // Each test starts from empty configuration, no queued dialog answers, its own directory
        // and record, and the default scenario.
        clearConfig();
        MessageDialogs::clearNextAnswers();
        dir = std::make_unique<QTemporaryDir>();
        recordPath = dir->filePath(QStringLiteral("record.jsonl"));
        useScenario();
    }

    // Closes whatever messages a test left open, so none carry into the next test.
    void cleanup() { deleteDialogs(); }

    void returnCompletesAndSignsIn()
    {
        auto window = openWindow(&tray);
        Session *s = signInSession(window->current());
        s->workspaceEdit->setText(QStringLiteral("acme"));
        s->usernameEdit->setText(User);
        s->passwordEdit->setText(Password);
        // With the bare name in the workspace field the button stays disabled, yet Return in that
        // field still proceeds.
        QVERIFY(!s->signInButton->isEnabled());
        // Return in the workspace field completes the bare name to a full host and starts the
        // sign-in in the same key press.
        QTest::keyClick(s->workspaceEdit, Qt::Key_Return);
        QCOMPARE(s->workspaceEdit->text(), QStringLiteral("acme.lumenforge.io"));
        // Signing in: disabled, no text, the animation running.
        QVERIFY(!s->signInButton->isEnabled());
        QVERIFY(s->signInButton->text().isEmpty());
        QCOMPARE(s->signInButton->animation()->state(), QMovie::Running);
        QVERIFY(s->robotProc);
        QVERIFY(window->current()->login);
        // The simulator does not know this host: a failed sign-in.
        QVERIFY(QTest::qWaitFor([&] { return window->isDialogShown(); }, 10000));
        QCOMPARE(dialogTitles(), QStringList{"Connection failed"});
        QCOMPARE(s->signInButton->text(), QStringLiteral("Sign In"));
    }

    void fullSignIn()
    {
        auto window = openWindow(&tray);
        Workspace *ws = window->current();
        signIn(window.get());
        QVERIFY(signedIn(window.get(), ws));
        settle();

        QCOMPARE(ws->name, QStringLiteral("Example Workspace"));
        // The bar button shows two letters taken from the workspace name the service reported.
        QCOMPARE(WorkspaceBar::button(ws)->text(), QStringLiteral("EX"));
        QVERIFY(ws->signOutAction->isEnabled());
        // A signed-in workspace can be signed out but not removed.
        QVERIFY(!ws->removeAction->isEnabled());
        QCOMPARE(window->shownPage(), signInSession(ws)->emptyPage);
        QVERIFY(window->findChild<QWidget *>(QStringLiteral("tabBarWidget"))->isVisible());

        // Rows in listing order, the placeholder hidden.
        QTreeWidgetItem *header = ws->tree->topLevelItem(0);
        // Child 0 is the hidden placeholder row, followed by the three offered robots in listing
        // order.
        QCOMPARE(header->childCount(), 4);
        QVERIFY(header->child(0)->isHidden());
        for (int i = 1; i <= 3; ++i) {
            QCOMPARE(header->child(i)->data(0, Qt::UserRole).toString(),
                     QStringLiteral("r-%1").arg(i));
            QCOMPARE(treeItemOf(ws->tree, header->child(i))->nameLabel()->text(),
                     QStringLiteral("Robot %1").arg(i));
        }

        // The robot got the password on stdin, never as an argument; the
        // agent started once; the sign-in process was killed.
        QVERIFY(QTest::qWaitFor(
            [&] { return !starts(readRecord(recordPath), "lumenforge-agent").isEmpty(); }, 10000));
        const QList<RecordEntry> record = readRecord(recordPath);
        const QList<RecordEntry> robots = starts(record, "lumenforge-robot");
        QCOMPARE(robots.size(), 1);
        // The two argument lists differ only by --remember, which the robot program gets and the
        // agent does not.
        QCOMPARE(robots.constFirst().arguments,
                 (QStringList{"connect", "-i", User, "-w", Host, "--stdin", "--remember"}));
        const QList<RecordEntry> agents = starts(record, "lumenforge-agent");
        QCOMPARE(agents.size(), 1);
        QCOMPARE(agents.constFirst().arguments,
                 (QStringList{"connect", "-i", User, "-w", Host, "--stdin"}));
        bool passwordOnStdin = false;
        for (const RecordEntry &e : record) {
            QVERIFY(!e.arguments.contains(Password));
            // The password must arrive as a stdin line of the sign-in process itself, not of some
            // other process.
            if (e.event == "stdin" && e.pid == robots.constFirst().pid && e.line == Password)
                passwordOnStdin = true;
        }
        QVERIFY(passwordOnStdin);
        // The sign-in process must be ended once the sign-in is done, not left running.
        QVERIFY(QTest::qWaitFor([&] { return !processAlive(robots.constFirst().pid); }, 10000));

        // Quitting ends the agent too.
        QSignalSpy quit(qApp, &QCoreApplication::aboutToQuit);
        window->exit();
        // Destroying the window after exit must also end the agent process started at sign-in.
        window.reset();
        settle();
        QVERIFY(QTest::qWaitFor([&] { return !processAlive(agents.constFirst().pid); }, 10000));
    }

    void wrongPasswordAndMissingProgram()
    {
        auto window = openWindow(&tray);
        Session *s = signInSession(window->current());
        signIn(window.get(), Host, QStringLiteral("wrong-password"));
        QVERIFY(QTest::qWaitFor([&] { return window->isDialogShown(); }, 10000));
        settle();
        QCOMPARE(dialogTitles(), QStringList{"Connection failed"});
        QVERIFY(s->signInButton->isEnabled());
        // While that message is up, another failure adds none.
        signIn(window.get(), Host, QStringLiteral("wrong-again"));
        QVERIFY(QTest::qWaitFor([&] { return s->signInButton->isEnabled(); }, 10000));
        settle();
        QCOMPARE(dialogTitles(), QStringList{"Connection failed"});
        closeDialogs();
        QVERIFY(!window->isDialogShown());

        // No robot program on PATH: the user is told, the button comes back.
        const QByteArray path = qgetenv("PATH");
        // PATH is restored right after signIn, so the failure seen below shows that the robot
        // program was looked up during the key press itself.
        qputenv("PATH", QByteArray("/nonexistent"));
        signIn(window.get());
        qputenv("PATH", path);
        QVERIFY(QTest::qWaitFor([&] { return window->isDialogShown(); }, 10000));
        QCOMPARE(dialogTitles(), QStringList{"Connection failed"});
        QCOMPARE(s->signInButton->text(), QStringLiteral("Sign In"));
        QVERIFY(s->signInButton->isEnabled());
        closeDialogs();

        // A sign-in process that dies before it lists the robots.
        useScenario(QJsonObject{{"statusDelayMs", 500}});
        // The count before signing in lets the wait below notice the new start, whose pid is then
        // the last one in the record.
        const int before = starts(readRecord(recordPath), "lumenforge-robot").size();
        signIn(window.get());
        QVERIFY(QTest::qWaitFor(
            [&] { return starts(readRecord(recordPath), "lumenforge-robot").size() > before; },
            10000));
        const qint64 pid = starts(readRecord(recordPath), "lumenforge-robot").constLast().pid;
        ::kill(pid_t(pid), SIGKILL);
        QVERIFY(QTest::qWaitFor([&] { return window->isDialogShown(); }, 10000));
        QCOMPARE(s->signInButton->text(), QStringLiteral("Sign In"));
        QVERIFY(s->signInButton->isEnabled());
    }

    // Signing in again while a sign-in runs ends the earlier process; nothing
    // it would still report reaches the window.
    void repeatedSignInEndsTheEarlierProcess()
    {
        // A 400 ms delay keeps the first sign-in running while the second one is started.
        useScenario(QJsonObject{{"statusDelayMs", 400}});
        auto window = openWindow(&tray);
        Workspace *ws = window->current();
        Session *s = signInSession(ws);
        signIn(window.get());
        QVERIFY(QTest::qWaitFor(
            [&] { return starts(readRecord(recordPath), "lumenforge-robot").size() == 1; }, 10000));
        const qint64 first = starts(readRecord(recordPath), "lumenforge-robot").constFirst().pid;
        QPointer<ProcHandler> earlier = s->robotProc;
        // Calls the window's connect handler by name, with an empty second argument, for the
        // session that is already signing in.
        QMetaObject::invokeMethod(window.get(), "handleConnect", Q_ARG(Session *, s),
                                  Q_ARG(QString, QString()));
        // A new process handler replaces the earlier one at once.
        QVERIFY(s->robotProc != earlier);
        QVERIFY(QTest::qWaitFor([&] { return !processAlive(first); }, 10000));
        settle();
        // The QPointer becomes null only if the earlier handler was deleted after its process
        // ended.
        QVERIFY(!earlier); // released, not left behind
        QVERIFY(signedIn(window.get(), ws));
        // Two sign-ins ran, yet only the second may lead to an agent start.
        QTRY_COMPARE_WITH_TIMEOUT(starts(readRecord(recordPath), "lumenforge-agent").size(), 1,
                                  10000);
    }

    void alreadyConnected()
    {
        auto window = openWindow(&tray);
        Workspace *first = window->current();
        signIn(window.get());
        QVERIFY(signedIn(window.get(), first));

        Workspace *second = window->addConnect();
        signIn(window.get());
        settle();
        // The second workspace names a host that is already signed in, so it is refused before any
        // process starts.
        QCOMPARE(dialogTitles(), QStringList{"Already connected"});
        QVERIFY(!signInSession(second)->robotProc);
        closeDialogs();

        // After the first signs out, the second may sign in.
        const QString firstId = first->id;
        first->signOutAction->trigger();
        settle();
        QVERIFY(!window->allWorkspaces().contains(firstId));
        // Makes the second workspace current, since signIn fills the form of the current one.
        window->handleWSClicked(second->id);
        signIn(window.get());
        QVERIFY(signedIn(window.get(), second));
        QVERIFY(dialogTitles().isEmpty());
    }

    void connectDisconnectCrash()
    {
        // Short, limited log output keeps the simulator's robot from flooding the view during the
        // test.
        useScenario(QJsonObject{{"logIntervalMs", 50}, {"logLimit", 2}});
        auto window = openWindow(&tray);
        Workspace *ws = window->current();
        QSignalSpy announced(window.get(), &ConnectDialog::connected);
        signIn(window.get());
        QVERIFY(signedIn(window.get(), ws));

        // Connect r-1 from its row's menu.
        row(ws, "r-1")->connectAct()->trigger();
        QVERIFY(!row(ws, "r-1")->connectAct()->isEnabled());
        QVERIFY(row(ws, "r-1")->disconnectAct()->isEnabled());
        // The robot is remembered as soon as its connect is triggered, before the connection is
        // confirmed.
        QCOMPARE(ws->rememberedRobots, QList<QString>{"r-1"});
        QVERIFY(connectedRobot(ws, "r-1"));
        Session *s1 = ws->sessions.value("r-1");
        QCOMPARE(row(ws, "r-1")->nameLabel()->property("connected"), QVariant(true));
        QCOMPARE(rowItem(ws, "r-1")->foreground(0).color(), QColor("#52b05c"));
        QCOMPARE(window->shownPage(), s1->logPage);
        // The connected signal fired once and carried the workspace's display name.
        QCOMPARE(announced.size(), 1);
        QCOMPARE(announced.constFirst().constFirst().toString(),
                 QStringLiteral("Example Workspace"));
        const QList<RecordEntry> robots = starts(readRecord(recordPath), "lumenforge-robot");
        QCOMPARE(robots.constLast().arguments.constLast(), QStringLiteral("--remember"));

        // Disconnect: red row, session gone, the file's robots rewritten.
        CredentialStore::storeRobots(Host, {"r-1", "r-2"});
        row(ws, "r-1")->disconnectAct()->trigger();
        QVERIFY(!ws->sessions.contains("r-1"));
        QVERIFY(!s1->connected);
        QCOMPARE(rowItem(ws, "r-1")->foreground(0).color(), QColor("#ff0000"));
        QCOMPARE(row(ws, "r-1")->nameLabel()->property("connected"), QVariant(false));
        QVERIFY(ws->rememberedRobots.isEmpty());
        QCOMPARE(storedRobots(Host), QList<QString>{});
        QCOMPARE(window->shownPage(), signInSession(ws)->emptyPage);
        QVERIFY(QTest::qWaitFor([&] { return !processAlive(robots.constLast().pid); }, 10000));

        // A crash disconnects too and drops the robot from the file.
        useScenario(QJsonObject{{"crashAfterMs", 300}});
        row(ws, "r-2")->connectAct()->trigger();
        QVERIFY(connectedRobot(ws, "r-2"));
        // The simulator's --remember.
        QTRY_COMPARE_WITH_TIMEOUT(storedRobots(Host), QList<QString>{"r-2"}, 10000);
        QVERIFY(QTest::qWaitFor([&] { return !ws->sessions.contains("r-2"); }, 10000));
        QVERIFY(row(ws, "r-2")->connectAct()->isEnabled());
        QCOMPARE(storedRobots(Host), QList<QString>{});
    }

    // The robot program cannot be started for a connection: the row comes
    // back, the robot is not remembered for it, and the user is told.
    void robotProgramMissingOnConnect()
    {
        auto window = openWindow(&tray);
        Workspace *ws = window->current();
        signIn(window.get());
        QVERIFY(signedIn(window.get(), ws));
        const QByteArray path = qgetenv("PATH");
        // Only the connect is made with the bad PATH, which is restored right after.
        qputenv("PATH", QByteArray("/nonexistent"));
        row(ws, "r-1")->connectAct()->trigger();
        qputenv("PATH", path);
        QVERIFY(QTest::qWaitFor([&] { return window->isDialogShown(); }, 10000));
        QCOMPARE(dialogTitles(), QStringList{"Connection failed"});
        // After the failed start the row can connect again, no session is left, and nothing is
        // remembered.
        QVERIFY(row(ws, "r-1")->connectAct()->isEnabled());
        QVERIFY(!ws->sessions.contains("r-1"));
        QVERIFY(ws->rememberedRobots.isEmpty());
    }

    void quitKeepsRememberedRobotsAndAutoStartReconnects()
    {
        {
            auto window = openWindow(&tray);
            Workspace *ws = window->current();
            signIn(window.get());
            QVERIFY(signedIn(window.get(), ws));
            // One after the other: each simulator rewrites the file.
            row(ws, "r-1")->connectAct()->trigger();
            QVERIFY(connectedRobot(ws, "r-1"));
            QTRY_COMPARE_WITH_TIMEOUT(storedRobots(Host), QList<QString>{"r-1"}, 10000);
            row(ws, "r-3")->connectAct()->trigger();
            QVERIFY(connectedRobot(ws, "r-3"));
            QTRY_COMPARE_WITH_TIMEOUT(storedRobots(Host), (QList<QString>{"r-1", "r-3"}), 10000);
            window->exit();
            // Quitting ends the robots without forgetting them in the file.
            QCOMPARE(storedRobots(Host), (QList<QString>{"r-1", "r-3"}));
        }
        settle();
        // Every robot process started in the first window must end before the second window opens.
        for (const RecordEntry &e : starts(readRecord(recordPath), "lumenforge-robot"))
            QVERIFY(QTest::qWaitFor([&] { return !processAlive(e.pid); }, 10000));

        // A fresh record keeps the second window's starts separate from the first window's.
        QFile::remove(recordPath);
        // Opened as at login (the second argument true), the window signs in from the file and
        // reconnects only the stored robots.
        auto window = openWindow(&tray, true);
        Workspace *ws = window->current();
        QCOMPARE(signInSession(ws)->workspaceEdit->text(), Host);
        QVERIFY(signedIn(window.get(), ws));
        QVERIFY(connectedRobot(ws, "r-1"));
        QVERIFY(connectedRobot(ws, "r-3"));
        QVERIFY(!ws->sessions.contains("r-2"));
        QCOMPARE(ws->rememberedRobots, (QList<QString>{"r-1", "r-3"}));
    }

    void lockMode()
    {
        auto window = openWindow(&tray);
        Workspace *ws = window->current();
        signIn(window.get());
        QVERIFY(signedIn(window.get(), ws));

        // Not connected: the icon only, no question; the next start passes --lock.
        row(ws, "r-2")->lockAct()->trigger();
        QVERIFY(!window->isDialogShown());
        QVERIFY(QFile::exists(RobotControl::lockFilePath("r-2")));
        QVERIFY(!row(ws, "r-2")->lockIcon()->isHidden());
        QCOMPARE(row(ws, "r-2")->lockAct()->text(), QStringLiteral("Unlock"));
        row(ws, "r-2")->connectAct()->trigger();
        QVERIFY(connectedRobot(ws, "r-2"));
        // The new robot process receives --lock as its last argument because of the lock file.
        QCOMPARE(
            starts(readRecord(recordPath), "lumenforge-robot").constLast().arguments.constLast(),
            QStringLiteral("--lock"));

        // Connected, "No": the file is switched, the robot keeps running.
        const int before = starts(readRecord(recordPath), "lumenforge-robot").size();
        // Queues "No" as the answer to the next question, so the dialog is answered without a
        // click.
        MessageDialogs::setNextAnswer(false);
        row(ws, "r-2")->lockAct()->trigger();
        QVERIFY(window->isDialogShown());
        settle();
        // With "No", only the lock file changes (here it is removed), and no new robot process
        // starts.
        QVERIFY(!QFile::exists(RobotControl::lockFilePath("r-2")));
        QCOMPARE(starts(readRecord(recordPath), "lumenforge-robot").size(), before);

        // Connected, "Yes": restarted with --lock.
        MessageDialogs::setNextAnswer(true);
        row(ws, "r-2")->lockAct()->trigger();
        settle();
        QVERIFY(QTest::qWaitFor(
            [&] { return starts(readRecord(recordPath), "lumenforge-robot").size() == before + 1; },
            10000));
        QCOMPARE(
            starts(readRecord(recordPath), "lumenforge-robot").constLast().arguments.constLast(),
            QStringLiteral("--lock"));
        QVERIFY(connectedRobot(ws, "r-2"));
    }

    void logs()
    {
        // Three log lines at two levels, quickly, so the view fills without flooding.
        useScenario(QJsonObject{
            {"logIntervalMs", 20}, {"logLimit", 3}, {"logLevels", QJsonArray{"info", "warn"}}});
        auto window = openWindow(&tray);
        Workspace *ws = window->current();
        signIn(window.get());
        QVERIFY(signedIn(window.get(), ws));
        row(ws, "r-1")->connectAct()->trigger();
        QVERIFY(connectedRobot(ws, "r-1"));
        Session *s1 = ws->sessions.value("r-1");
        QVERIFY(
            QTest::qWaitFor([&] { return s1->logView->toPlainText().count('\n') >= 3; }, 10000));
        const QStringList lines = s1->logView->toPlainText().split('\n');
        // Levels show in capitals in the view, hence " INFO " and " WARN ".
        QVERIFY2(lines.constLast().contains(QLatin1String(" WARN ")) ||
                     lines.constLast().contains(QLatin1String(" INFO ")),
                 qPrintable(lines.constLast()));
        // The robot shown counts nothing.
        QCOMPARE(row(ws, "r-1")->newMessageCount(), 0);

        // Lines of a robot not shown count on its row; of another workspace,
        // on the workspace badge too.
        Session *s2 = window->createSession(ws, new RobotInfo("r-2", "Robot 2"),
                                            ws->tree->indexFromItem(rowItem(ws, "r-2")));
        QMetaObject::invokeMethod(window.get(), "receivedLog", Q_ARG(Session *, s2),
                                  Q_ARG(QString, "10:00"), Q_ARG(QString, "info"),
                                  Q_ARG(QString, "hello"));
        QCOMPARE(row(ws, "r-2")->newMessageCount(), 1);
        // Waits, because the text may land in the view after the call returns.
        QTRY_COMPARE(s2->logView->toPlainText(), QStringLiteral("10:00 INFO hello"));
        // A new blank workspace becomes current, so the example workspace is no longer the one
        // shown.
        window->addConnect();
        QMetaObject::invokeMethod(window.get(), "receivedLog", Q_ARG(Session *, s2),
                                  Q_ARG(QString, "10:01"), Q_ARG(QString, "warn"),
                                  Q_ARG(QString, "again"));
        // The badge shows 2: the row's earlier unread line plus this one.
        QCOMPARE(ws->badge->text(), QStringLiteral("2"));
        QVERIFY(!ws->badge->isHidden());
        // Showing the workspace again hides its badge.
        window->handleWSClicked(ws->id);
        QVERIFY(ws->badge->isHidden());

        // The cap: the 8193rd line removes the first, whether the lines come
        // in one batch or one by one.
        QMetaObject::invokeMethod(window.get(), "doClearLogs", Q_ARG(Session *, s2));
        // Fills the view to the cap of 8192 lines; the lower-case level "i" shows as "I".
        for (int i = 1; i <= 8192; ++i) {
            QMetaObject::invokeMethod(window.get(), "receivedLog", Q_ARG(Session *, s2),
                                      Q_ARG(QString, "t"), Q_ARG(QString, "i"),
                                      Q_ARG(QString, QString::number(i)));
        }
        QTRY_COMPARE(s2->logView->document()->blockCount(), 8192);
        QCOMPARE(s2->logView->document()->firstBlock().text(), QStringLiteral("t I 1"));
        QMetaObject::invokeMethod(window.get(), "receivedLog", Q_ARG(Session *, s2),
                                  Q_ARG(QString, "t"), Q_ARG(QString, "i"),
                                  Q_ARG(QString, QString::number(8193)));
        // One more line drops the oldest, so the count stays at 8192 and the first line becomes
        // number 2.
        QTRY_COMPARE(s2->logView->document()->lastBlock().text(), QStringLiteral("t I 8193"));
        QCOMPARE(s2->logView->document()->blockCount(), 8192);
        QCOMPARE(s2->logView->document()->firstBlock().text(), QStringLiteral("t I 2"));

        // Clearing keeps the counters.
        const int unread = row(ws, "r-2")->newMessageCount();
        QMetaObject::invokeMethod(window.get(), "doClearLogs", Q_ARG(Session *, s2));
        QVERIFY(s2->logView->toPlainText().isEmpty());
        QCOMPARE(row(ws, "r-2")->newMessageCount(), unread);
    }

    void search_data()
    {
        // The log holds "alpha", "beta" and "gamma" with the cursor at the end, so a forward
        // search that finds something must wrap to the top.
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wordMatch");
        QTest::addColumn<bool>("caseSensitive");
        QTest::addColumn<QString>("selected"); // empty: "Not Found"
        QTest::newRow("wraps to the top") << "alpha" << false << false << "alpha";
        QTest::newRow("case ignored") << "ALPHA" << false << false << "alpha";
        // The text only has "alpha" in lower case, so a case-sensitive "ALPHA" finds nothing.
        QTest::newRow("case sensitive") << "ALPHA" << false << true << "";
        QTest::newRow("part of a word") << "alp" << false << false << "alp";
        // "alp" is only part of "alpha", so with whole-word matching it is not found.
        QTest::newRow("word match") << "alp" << true << false << "";
        QTest::newRow("missing") << "zeta" << false << false << "";
    }
    void search()
    {
        QFETCH(QString, text);
        QFETCH(bool, wordMatch);
        QFETCH(bool, caseSensitive);
        QFETCH(QString, selected);
        auto window = openWindow(&tray);
        Workspace *ws = window->current();
        Session *s = window->createSession(ws, new RobotInfo("r-9", "Robot 9"), QModelIndex());
        // Each row gets a fresh window and a hand-made session, so its search options start from a
        // known state.
        s->logView->setPlainText(QStringLiteral("t INFO alpha\nt INFO beta\nt INFO gamma"));
        QTextCursor end = s->logView->textCursor();
        end.movePosition(QTextCursor::End);
        s->logView->setTextCursor(end);
        s->wordMatch = wordMatch;
        s->caseSensitive = caseSensitive;
        auto *field = s->logPage->findChild<QLineEdit *>(QStringLiteral("searchField"));
        field->setText(text);
        QTest::keyClick(field, Qt::Key_Return);
        if (selected.isEmpty()) {
            QCOMPARE(dialogTitles(), QStringList{"Not Found"});
            // A search that finds nothing leaves the cursor where it was, at the end.
            QCOMPARE(s->logView->textCursor().position(), end.position());
        } else {
            QVERIFY(dialogTitles().isEmpty());
            QCOMPARE(s->logView->textCursor().selectedText(), selected);
        }
    }

    // A long credentials file: the window opens with the first entries and
    // the last (current), and the rest fill in before the last, in file
    // order, whatever is added or removed meanwhile.
    void longFileLoadsInTwoGoes_data()
    {
        // during is what the test does while the entries still load, removeAt is the bar index it
        // removes, and currentAfter is the host expected current at the end (empty for a blank
        // entry).
        QTest::addColumn<QString>("during");
        QTest::addColumn<int>("removeAt");
        QTest::addColumn<QString>("currentAfter");
        QTest::newRow("nothing") << "" << -1 << manyHost(99);
        QTest::newRow("blank added") << "add" << -1 << QString();
        // Index 48 in the first bar is h099, the last entry, which is current; h000 is expected
        // current afterwards.
        QTest::newRow("last removed") << "remove" << 48 << manyHost(0);
        QTest::newRow("loaded one removed") << "remove" << 5 << manyHost(0);
        QTest::newRow("keyboard in the bar") << "focus" << -1 << manyHost(99);
    }

    void longFileLoadsInTwoGoes()
    {
        QFETCH(QString, during);
        QFETCH(int, removeAt);
        QFETCH(QString, currentAfter);
        // One hundred stored entries, h000 to h099.
        writeCredentials(manyEntries(100));
        // Not through openWindow(): nothing more is built before the event loop runs.
        auto window = std::make_unique<ConnectDialog>(&tray, false);
        QVERIFY(window->isLoadingStored());
        // At first the bar holds h000 to h047 followed by the last entry, h099.
        QStringList expected;
        for (int i = 0; i < 48; ++i)
            expected.append(manyHost(i));
        expected.append(manyHost(99));
        QCOMPARE(hostsOf(barOrder(window.get())), expected);
        QCOMPARE(hostOf(window->current()), manyHost(99));

        // After loading, all hundred hosts are expected in file order, adjusted below for what the
        // row does meanwhile.
        expected.clear();
        for (int i = 0; i < 100; ++i)
            expected.append(manyHost(i));
        QPointer<QWidget> focused;
        if (during == QLatin1String("add")) {
            window->addConnect();
            // A blank entry added during the load must stay after all the loaded ones.
            expected.append(QString());
        } else if (during == QLatin1String("focus")) {
            window->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(window.get()));
            // Keyboard focus goes to the fourth button while loading is still going on.
            focused = WorkspaceBar::button(barOrder(window.get()).at(3));
            focused->setFocus(Qt::TabFocusReason);
            QCOMPARE(QApplication::focusWidget(), focused.data());
        } else if (removeAt >= 0) {
            // The workspace is found by bar index now, while h099 still sits right after h047.
            Workspace *gone = barOrder(window.get()).at(removeAt);
            expected.removeOne(hostOf(gone));
            window->deleteWorkspace(gone, true);
        }
        // Loading is given up to a minute to finish.
        QTRY_VERIFY_WITH_TIMEOUT(!window->isLoadingStored(), 60000);
        settle();
        QCOMPARE(hostsOf(barOrder(window.get())), expected);
        QCOMPARE(hostOf(window->current()), currentAfter);
        checkModel(window.get());
        // Entries that went in later did not take the keyboard away.
        if (focused)
            QCOMPARE(QApplication::focusWidget(), focused.data());
        // Entries built later are named for screen readers like the first.
        Workspace *later = barOrder(window.get()).at(expected.indexOf(manyHost(60)));
        QCOMPARE(WorkspaceBar::button(later)->accessibleName(), manyHost(60));
        QCOMPARE(later->credentialsKey, manyHost(60));
        QCOMPARE(signInSession(later)->passwordEdit->text(), Password);
        // The file keeps one entry per stored workspace; a blank entry adds none.
        QCOMPARE(CredentialStore::readWorkspaces().workspaces.size(),
                 expected.size() - expected.count(QString()));
    }

    // While a long file is still loading, removing a workspace that stands
    // for an entry not built yet leaves the entry in the file; quitting
    // builds nothing more.
    void longFileLoadInterrupted()
    {
        writeCredentials(manyEntries(100));
        auto window = std::make_unique<ConnectDialog>(&tray, false);
        QVERIFY(window->isLoadingStored());
        // A new workspace is given the key of h060, which has no workspace yet; deleting it must
        // leave h060 in the file.
        Workspace *fresh = window->addConnect();
        fresh->credentialsKey = manyHost(60);
        window->deleteWorkspace(fresh, true);
        QVERIFY(readCredentials().contains(manyHost(60).toUtf8()));

        // The count built so far is noted before quitting, so the test can see that no more are
        // built afterwards.
        const qsizetype built = window->order().size();
        window->exit();
        QVERIFY(!window->isLoadingStored());
        // A short wait gives any timer still due a chance to build another entry.
        QTest::qWait(100);
        settle();
        QCOMPARE(window->order().size(), built);
        // Nothing removed all hundred entries from the file.
        QCOMPARE(CredentialStore::readWorkspaces().workspaces.size(), 100);
    }

    // Started at login with a long file: the entries built later sign in
    // too, each once.
    void longFileSignsInEveryEntry()
    {
        // 66 entries are more than the window builds at once, so some sign in from the later go.
        writeCredentials(manyEntries(66));
        auto window = openWindow(&tray, true);
        QTRY_VERIFY_WITH_TIMEOUT(!window->isLoadingStored(), 60000);
        QStringList tried;
        QTRY_COMPARE_WITH_TIMEOUT(starts(readRecord(recordPath), "lumenforge-robot").size(), 66,
                                  60000);
        // Takes the argument after "-w". If "-w" were missing, indexOf gives -1, value(0) is the
        // first argument, and the host check below fails.
        for (const RecordEntry &e : starts(readRecord(recordPath), "lumenforge-robot"))
            tried.append(e.arguments.value(e.arguments.indexOf(QStringLiteral("-w")) + 1));
        // Start order is not fixed, so both lists are sorted before comparing.
        tried.sort();
        QStringList expected;
        for (int i = 0; i < 66; ++i)
            expected.append(manyHost(i));
        QCOMPARE(tried, expected);
    }

    // Started at login with nothing stored: the blank entry is not signed in.
    void autoStartWithNothingStored()
    {
        auto window = openWindow(&tray, true);
        settle();
        // 300 ms gives any sign-in that would start a chance to appear in the record.
        QTest::qWait(300);
        QVERIFY(starts(readRecord(recordPath), "lumenforge-robot").isEmpty());
        QVERIFY(!window->isDialogShown());
        QVERIFY(!window->current()->login);
        QVERIFY(window->findChild<QWidget *>(QStringLiteral("tabBarWidget"))->isHidden());
        checkModel(window.get());
    }

    // Several stored entries failing at login: one dialog at a time, each
    // naming the host that was tried.
    void autoStartFailuresDoNotStack()
    {
        // Three stored entries that all fail, because PATH points nowhere while the window is
        // built.
        writeCredentials("credentials:\n"
                         "  a.example.test: {identity: alice@example.test, password: "
                         "czAaztH8NNUyf7A=, robots: []}\n"
                         "  b.example.test: {identity: alice@example.test, password: "
                         "czAaztH8NNUyf7A=, robots: []}\n"
                         "  c.example.test: {identity: alice@example.test, password: "
                         "czAaztH8NNUyf7A=, robots: []}\n");
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", QByteArray("/nonexistent"));
        auto window = openWindow(&tray, true);
        qputenv("PATH", path);
        QVERIFY(QTest::qWaitFor([&] { return window->isDialogShown(); }, 10000));
        // After the first message, a short wait lets any further message open before the rounds
        // begin.
        QTest::qWait(200);
        settle();
        QStringList told;
        // At most three rounds, one per entry. Each round must find a single dialog, which is
        // answered before the next appears.
        for (int round = 0; round < 3 && window->isDialogShown(); ++round) {
            QDialog *dialog = onlyDialog();
            QVERIFY2(dialog, "dialogs stacked");
            told.append(dialogText(dialog));
            MessageDialogs::button(dialog, QStringLiteral("ok"))->click();
            settle();
        }
        QVERIFY(!window->isDialogShown());
        const QString all = told.join(QLatin1Char('\n'));
        // Each of the three hosts must have been named by some message.
        for (const char *host : {"a.example.test", "b.example.test", "c.example.test"})
            QVERIFY2(all.contains(QLatin1String(host)), qPrintable(all));
        // The field edited meanwhile does not change which host is named.
        checkModel(window.get());
    }

    // Remove takes exactly the entry the workspace stands for.
    void removeTakesItsOwnEntryOnly()
    {
        writeCredentials("credentials:\n"
                         "  a.example.test: {identity: alice@example.test, password: "
                         "czAaztH8NNUyf7A=, robots: []}\n"
                         "  b.example.test: {identity: bob@example.test, password: "
                         "czAaztH8NNUyf7A=, robots: []}\n");
        auto window = openWindow(&tray);
        const QList<Workspace *> stored = barOrder(window.get());
        QCOMPARE(stored.size(), 2);

        // A new entry whose field names a stored host removes nothing.
        Workspace *fresh = window->addConnect();
        const QString freshId = fresh->id;
        signInSession(fresh)->workspaceEdit->setText(QStringLiteral("a.example.test"));
        MessageDialogs::setNextAnswer(true);
        fresh->removeAction->trigger();
        settle();
        QVERIFY(!window->allWorkspaces().contains(freshId));
        QVERIFY(readCredentials().contains("a.example.test"));

        // A stored entry whose field was edited still removes its own entry.
        Workspace *b = stored.at(1);
        signInSession(b)->workspaceEdit->setText(QStringLiteral("a.example.test"));
        MessageDialogs::setNextAnswer(true);
        b->removeAction->trigger();
        settle();
        QVERIFY(readCredentials().contains("a.example.test"));
        QVERIFY(!readCredentials().contains("b.example.test"));
        checkModel(window.get());
    }

    // "Yes" to Remove after the sign-in finished removes nothing.
    void removeAnsweredAfterSignIn()
    {
        // A 150 ms delay lets the sign-in finish while the question is still open.
        useScenario(QJsonObject{{"statusDelayMs", 150}});
        auto window = openWindow(&tray);
        Workspace *ws = window->current();
        signIn(window.get());
        ws->removeAction->trigger();
        QDialog *question = onlyDialog();
        QVERIFY(question);
        QVERIFY(signedIn(window.get(), ws));
        // The question was asked before the sign-in finished; answered "Yes" afterwards, it
        // removes nothing.
        MessageDialogs::button(question, QStringLiteral("yes"))->click();
        settle();
        QVERIFY(window->allWorkspaces().contains(ws->id));
        QCOMPARE(window->signedInByName().value(Host), ws);
        checkModel(window.get());
    }

    // A robot whose connection got a listing instead (the service no longer
    // offers it): the other robots stay remembered, in memory and on disk.
    void listingForARobotKeepsRememberedRobots()
    {
        auto window = openWindow(&tray);
        Workspace *ws = window->current();
        signIn(window.get());
        QVERIFY(signedIn(window.get(), ws));
        row(ws, "r-1")->connectAct()->trigger();
        QVERIFY(connectedRobot(ws, "r-1"));
        QTRY_COMPARE_WITH_TIMEOUT(storedRobots(Host), QList<QString>{"r-1"}, 10000);
        row(ws, "r-2")->connectAct()->trigger();
        QVERIFY(connectedRobot(ws, "r-2"));
        QTRY_COMPARE_WITH_TIMEOUT(storedRobots(Host), (QList<QString>{"r-1", "r-2"}), 10000);

        // From now on only r-1 and r-2 are offered, so connecting r-3 gets a listing instead of a
        // connection.
        useScenario({}, {1, 2});
        row(ws, "r-3")->connectAct()->trigger();
        QVERIFY(QTest::qWaitFor([&] { return window->isDialogShown(); }, 10000));
        settle();
        QCOMPARE(dialogTitles(), QStringList{"Connection failed"});
        // The robot no longer offered is hidden, and the robots already remembered stay
        // remembered.
        QVERIFY(rowItem(ws, "r-3")->isHidden());
        QVERIFY(!ws->sessions.contains("r-3"));
        QCOMPARE(ws->rememberedRobots, (QList<QString>{"r-1", "r-2"}));
        QVERIFY(window->shownPage() != signInSession(ws)->emptyPage);
        checkModel(window.get());
        closeDialogs();

        row(ws, "r-1")->disconnectAct()->trigger();
        // Disconnecting r-1 leaves exactly r-2 in the file.
        QCOMPARE(storedRobots(Host), QList<QString>{"r-2"});

        // Offered again, the hidden row shows again.
        useScenario({}, {1, 3});
        row(ws, "r-2")->disconnectAct()->trigger();
        row(ws, "r-2")->connectAct()->trigger();
        QVERIFY(QTest::qWaitFor([&] { return window->isDialogShown(); }, 10000));
        QVERIFY(!rowItem(ws, "r-3")->isHidden());
        QVERIFY(rowItem(ws, "r-2")->isHidden());
        checkModel(window.get());
    }

    // The page area follows the current workspace after the robot it showed
    // was disconnected.
    void pageAreaAfterDisconnectingTheShownRobot()
    {
        auto window = openWindow(&tray);
        Workspace *fl = window->current();
        signIn(window.get());
        QVERIFY(signedIn(window.get(), fl));
        row(fl, "r-1")->connectAct()->trigger();
        QVERIFY(connectedRobot(fl, "r-1"));
        row(fl, "r-1")->disconnectAct()->trigger();
        // After the shown robot is disconnected, the page area must still belong to the current
        // workspace.
        checkModel(window.get());

        Workspace *other = window->addConnect();
        checkModel(window.get());
        // A new workspace shows its own sign-in page, and switching back shows the empty page of
        // the signed-in one.
        QCOMPARE(window->shownPage(), signInSession(other)->signInPage);
        window->handleWSClicked(fl->id);
        checkModel(window.get());
        QCOMPARE(window->shownPage(), signInSession(fl)->emptyPage);
        window->handleWSClicked(other->id);
        QCOMPARE(window->shownPage(), signInSession(other)->signInPage);
        checkModel(window.get());
    }

    // Lock switched while the robot is still connecting asks to restart it.
    void lockWhileConnectingAsks()
    {
        auto window = openWindow(&tray);
        Workspace *ws = window->current();
        signIn(window.get());
        QVERIFY(signedIn(window.get(), ws));
        // A delayed status keeps r-1 connecting long enough to lock it meanwhile.
        useScenario(QJsonObject{{"statusDelayMs", 300}});
        row(ws, "r-1")->connectAct()->trigger();
        // The session exists but is not connected yet when the lock is switched.
        QVERIFY(!ws->sessions.value("r-1")->connected);
        MessageDialogs::setNextAnswer(true);
        row(ws, "r-1")->lockAct()->trigger();
        QVERIFY(window->isDialogShown());
        // Even while the robot is only connecting, the lock asks about a restart; the queued "Yes"
        // answers it.
        QCOMPARE(dialogTitles(), QStringList{"Lock Mode"});
        settle();
        // Restarted with --lock.
        QVERIFY(connectedRobot(ws, "r-1"));
        QCOMPARE(
            starts(readRecord(recordPath), "lumenforge-robot").constLast().arguments.constLast(),
            QStringLiteral("--lock"));
        checkModel(window.get());
    }

    // Two entries signing in to one host at once, or to the same host in
    // other letters: the second is refused.
    void alreadyConnectedWhileSigningIn()
    {
        // A 200 ms delay keeps the first sign-in running while the second entry tries the same
        // host.
        useScenario(QJsonObject{{"statusDelayMs", 200}});
        auto window = openWindow(&tray);
        Workspace *first = window->current();
        signIn(window.get());
        Workspace *second = window->addConnect();
        // The host in capitals counts as the same host.
        signIn(window.get(), Host.toUpper());
        settle();
        QCOMPARE(dialogTitles(), QStringList{"Already connected"});
        QVERIFY(!signInSession(second)->robotProc);
        closeDialogs();
        QVERIFY(signedIn(window.get(), first));
        // After the first has signed in, the same host in capitals is refused again.
        signIn(window.get(), Host.toUpper());
        settle();
        QCOMPARE(dialogTitles(), QStringList{"Already connected"});
        // Only the first sign-in ever started a robot process.
        QCOMPARE(starts(readRecord(recordPath), "lumenforge-robot").size(), 1);
        checkModel(window.get());
    }

    // A robot process that ends before the robot connected: the user is
    // told, the row can connect again, the robot is not remembered.
    void robotEndsBeforeConnecting()
    {
        auto window = openWindow(&tray);
        Workspace *ws = window->current();
        signIn(window.get());
        QVERIFY(signedIn(window.get(), ws));
        // A delayed status gives time to kill the robot process before it connects.
        useScenario(QJsonObject{{"statusDelayMs", 500}});
        const int before = starts(readRecord(recordPath), "lumenforge-robot").size();
        row(ws, "r-1")->connectAct()->trigger();
        // The robot is remembered as soon as the connect is triggered; the kill must undo that.
        QCOMPARE(ws->rememberedRobots, QList<QString>{"r-1"});
        QVERIFY(QTest::qWaitFor(
            [&] { return starts(readRecord(recordPath), "lumenforge-robot").size() > before; },
            10000));
        ::kill(pid_t(starts(readRecord(recordPath), "lumenforge-robot").constLast().pid), SIGKILL);
        QVERIFY(QTest::qWaitFor([&] { return window->isDialogShown(); }, 10000));
        QCOMPARE(dialogTitles(), QStringList{"Connection failed"});
        QVERIFY(row(ws, "r-1")->connectAct()->isEnabled());
        QVERIFY(!ws->sessions.contains("r-1"));
        QVERIFY(ws->rememberedRobots.isEmpty());
        checkModel(window.get());
    }

    // Escape on a message answers it: the next failure is told again.
    void rejectedMessageIsAnswered()
    {
        auto window = openWindow(&tray);
        signIn(window.get(), Host, QStringLiteral("wrong-password"));
        QVERIFY(QTest::qWaitFor([&] { return window->isDialogShown(); }, 10000));
        settle();
        QDialog *message = onlyDialog();
        QVERIFY(message);
        // Escape closes the message and counts as an answer, so the flag clears and the next
        // failure is shown.
        QTest::keyClick(message, Qt::Key_Escape);
        settle();
        QVERIFY(!window->isDialogShown());
        signIn(window.get(), Host, QStringLiteral("wrong-again"));
        QVERIFY(QTest::qWaitFor([&] { return window->isDialogShown(); }, 10000));
        settle();
        QCOMPARE(dialogTitles(), QStringList{"Connection failed"});
        checkModel(window.get());
    }

    // Removing or signing out a workspace that is not current leaves one
    // selection marker.
    void oneMarkerAfterRemovingAnother()
    {
        // Three workspaces, with the middle one current while the first is removed.
        auto window = openWindow(&tray);
        Workspace *first = window->current();
        Workspace *second = window->addConnect();
        Workspace *third = window->addConnect();
        Q_UNUSED(third)
        window->handleWSClicked(second->id);
        MessageDialogs::setNextAnswer(true);
        first->removeAction->trigger();
        settle();
        checkModel(window.get());

        window->handleWSClicked(second->id);
        signIn(window.get());
        QVERIFY(signedIn(window.get(), second));
        window->handleWSClicked(third->id);
        // The second is signed out while the third is current; one marker must remain.
        second->signOutAction->trigger();
        settle();
        checkModel(window.get());
    }

    // Typed password dots are drawn in the field's text colour, not the
    // placeholder's.
    void filledFieldsArePolished()
    {
        auto window = openWindow(&tray);
        Session *s = signInSession(window->current());
        // The empty field's text colour is kept to compare against once the field is filled and
        // then cleared again.
        const QColor empty = s->passwordEdit->palette().color(QPalette::Text);
        s->passwordEdit->setText(Password);
        QVERIFY(s->passwordEdit->palette().color(QPalette::Text) != empty);
        // A filled password field draws in white; clearing it brings back the empty colour.
        QCOMPARE(s->passwordEdit->palette().color(QPalette::Text), QColor("#ffffff"));
        s->passwordEdit->clear();
        QCOMPARE(s->passwordEdit->palette().color(QPalette::Text), empty);
    }

    // A lock file that cannot be written: the row shows what is on disk and
    // the user is told.
    void lockFileThatCannotBeWritten()
    {
        auto window = openWindow(&tray);
        Workspace *ws = window->current();
        signIn(window.get());
        QVERIFY(signedIn(window.get(), ws));
        // The folder that holds the robot's lock file.
        const QString folder = QFileInfo(RobotControl::lockFilePath("r-1")).absolutePath();
        QDir().mkpath(QFileInfo(folder).absolutePath());
        // Creates a plain file where that folder should be, so the lock file inside it cannot be
        // written.
        QFile blocker(folder); // a file where the folder should be
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        row(ws, "r-1")->lockAct()->trigger();
        settle();
        QCOMPARE(dialogTitles(), QStringList{"Lock Mode"});
        // The row follows what is on disk: not checked, no icon.
        QVERIFY(!row(ws, "r-1")->lockAct()->isChecked());
        QVERIFY(row(ws, "r-1")->lockIcon()->isHidden());
        // Removes the blocking file again.
        QFile::remove(folder);
    }

    // A robot id that cannot be written to the robot program as one line is
    // refused before anything starts, and its row says why.
    void unsendableRobotIds_data()
    {
        QTest::addColumn<QString>("id");
        // A newline would split the id into two lines on the robot program's stdin.
        QTest::newRow("a newline") << QStringLiteral("nl\nid: injected");
        // 70000 characters, more than 64 KiB in one line.
        QTest::newRow("over 64 KiB") << QString(70000, QLatin1Char('x'));
    }
    void unsendableRobotIds()
    {
        QFETCH(QString, id);
        // The odd robot is listed after the three usual ones.
        useScenario({}, AllRobots, QJsonArray{QJsonObject{{"id", id}, {"name", "Odd"}}});
        auto window = openWindow(&tray);
        Workspace *ws = window->current();
        signIn(window.get());
        QVERIFY(signedIn(window.get(), ws));
        const int before = starts(readRecord(recordPath), "lumenforge-robot").size();
        QVERIFY(row(ws, id));
        row(ws, id)->connectAct()->trigger();
        settle();
        QCOMPARE(dialogTitles(), QStringList{"Connection failed"});
        // No robot process was started for it, and it is not remembered.
        QCOMPARE(starts(readRecord(recordPath), "lumenforge-robot").size(), before);
        QVERIFY(!ws->rememberedRobots.contains(id));
        // Its row cannot connect, and its tooltip says why.
        QVERIFY(!row(ws, id)->connectAct()->isEnabled());
        QVERIFY(!row(ws, id)->toolTip().isEmpty());
        checkModel(window.get());
    }

    // The lock question answered after its workspace signed out.
    void lockAnsweredAfterSignOut()
    {
        auto window = openWindow(&tray);
        Workspace *ws = window->current();
        signIn(window.get());
        QVERIFY(signedIn(window.get(), ws));
        row(ws, "r-1")->connectAct()->trigger();
        QVERIFY(connectedRobot(ws, "r-1"));
        // The lock question is left open while the workspace signs out, then answered "Yes"; the
        // model must still hold.
        row(ws, "r-1")->lockAct()->trigger();
        QDialog *question = onlyDialog();
        QVERIFY(question);
        ws->signOutAction->trigger();
        settle();
        MessageDialogs::button(question, QStringLiteral("yes"))->click();
        settle();
        checkModel(window.get());
    }

    void removeAndSignOut()
    {
        auto window = openWindow(&tray);
        Workspace *ws = window->current();
        // Removing a workspace that is still signing in ends its process.
        useScenario(QJsonObject{{"statusDelayMs", 300}});
        signIn(window.get());
        QVERIFY(QTest::qWaitFor(
            [&] { return !starts(readRecord(recordPath), "lumenforge-robot").isEmpty(); }, 10000));
        const qint64 pid = starts(readRecord(recordPath), "lumenforge-robot").constLast().pid;
        MessageDialogs::setNextAnswer(true);
        const QString removedId = ws->id;
        // The queued "Yes" answers the remove question, which ends the running sign-in process.
        ws->removeAction->trigger();
        settle();
        QVERIFY(!window->allWorkspaces().contains(removedId));
        QVERIFY(QTest::qWaitFor([&] { return !processAlive(pid); }, 10000));

        // Signing out keeps the file's entry and fills the new form.
        useScenario();
        ws = window->current();
        signIn(window.get());
        QVERIFY(signedIn(window.get(), ws));
        QVERIFY(QTest::qWaitFor(
            [&] { return !starts(readRecord(recordPath), "lumenforge-agent").isEmpty(); }, 10000));
        const qint64 agent = starts(readRecord(recordPath), "lumenforge-agent").constLast().pid;
        // The file is kept to compare after signing out, which must leave it byte for byte the
        // same.
        const QByteArray file = readCredentials();
        QVERIFY(file.contains(Host.toUtf8()));
        const QString signedOutId = ws->id;
        ws->signOutAction->trigger();
        settle();
        // Signing out replaces the workspace with a new one whose form is filled from the file.
        Workspace *fresh = window->current();
        QVERIFY(fresh->id != signedOutId);
        QCOMPARE(window->order().size(), 1);
        QCOMPARE(hostOf(fresh), Host);
        QCOMPARE(signInSession(fresh)->usernameEdit->text(), User);
        QCOMPARE(signInSession(fresh)->passwordEdit->text(), Password);
        QVERIFY(signInSession(fresh)->signInButton->isEnabled());
        QVERIFY(window->signedInByName().isEmpty());
        QCOMPARE(readCredentials(), file);
        // Signing out ends the agent process too.
        QVERIFY(QTest::qWaitFor([&] { return !processAlive(agent); }, 10000));
    }

    // A listing longer than the tree shows: the rows out of view get their
    // widgets when first needed (a reconnect, a lock file, a selection, a
    // scroll), and are then the rows a short listing makes.
    void longListingMakesRowsWhenNeeded()
    {
        // Eighty robots, more than the tree shows at once.
        QList<int> many;
        for (int i = 1; i <= 80; ++i)
            many.append(i);
        useScenario({}, many);
        // r-75 is locked before any listing exists.
        QVERIFY(RobotControl::setLocked(QStringLiteral("r-75"), true).ok);
        // The file remembers r-70, which sits far below the visible rows.
        writeCredentials("credentials:\n  ws.example.test: {identity: alice@example.test, "
                         "password: czAaztH8NNUyf7A=, robots: [r-70]}\n");
        auto window = openWindow(&tray, true);
        Workspace *ws = window->current();
        QVERIFY(signedIn(window.get(), ws));
        QVERIFY(connectedRobot(ws, "r-70"));
        settle();
        QTreeWidgetItem *header = ws->tree->topLevelItem(0);
        // 81 children: the placeholder plus eighty robots.
        QCOMPARE(header->childCount(), 81);
        // In view from the start; below the view and never needed.
        QVERIFY(madeRowOf(ws->tree, rowItem(ws, "r-1")));
        // The first row's widget position relative to its own row, kept to compare later with a
        // row made by scrolling.
        const QRect firstPlace =
            madeRowOf(ws->tree, rowItem(ws, "r-1"))
                ->geometry()
                .translated(-ws->tree->visualItemRect(rowItem(ws, "r-1")).topLeft());
        // r-40 is out of view and was never needed, so no widget is made for it.
        QVERIFY(!madeRowOf(ws->tree, rowItem(ws, "r-40")));
        // The remembered robot far down was reconnected through its row.
        QTRY_VERIFY(
            madeRowOf(ws->tree, rowItem(ws, "r-70"))->nameLabel()->property("connected").toBool());
        QCOMPARE(ws->rememberedRobots, QList<QString>{"r-70"});

        // Locked before the listing: its row says so before and once made.
        const QString lockedText = QStringLiteral("Robot 75, offline, locked");
        // The row item reports the lock even though its widget is not made yet; once made, the
        // widget says the same.
        QCOMPARE(rowItem(ws, "r-75")->data(0, Qt::AccessibleTextRole).toString(), lockedText);
        TreeItem *locked = row(ws, "r-75");
        QVERIFY(locked->lockAct()->isChecked());
        QCOMPARE(locked->lockAct()->text(), QStringLiteral("Unlock"));
        QVERIFY(!locked->lockIcon()->isHidden());
        QCOMPARE(locked->accessibleText(), lockedText);

        // Selected, a row not yet made gets its widget, session and page.
        selectOnlyRow(ws->tree, rowItem(ws, "r-66"));
        Session *s = ws->sessions.value("r-66");
        QVERIFY(s);
        QCOMPARE(s->robot->name, QStringLiteral("Robot 66"));
        QCOMPARE(window->shownPage(), s->offlinePage);
        row(ws, "r-66")->connectAct()->trigger();
        QVERIFY(connectedRobot(ws, "r-66"));
        QTRY_VERIFY(row(ws, "r-66")->nameLabel()->property("connected").toBool());

        // Disconnect All reaches the connected rows, made or not before.
        disconnectAllRows(ws->tree, header);
        settle();
        QVERIFY(!ws->sessions.contains("r-66"));
        QVERIFY(!ws->sessions.contains("r-70"));
        QVERIFY(!row(ws, "r-70")->nameLabel()->property("connected").toBool());

        // Scrolled to the end, the last rows are made and drawn within their
        // rows as the first row was.
        ws->tree->scrollToItem(rowItem(ws, "r-80"));
        settle();
        TreeItem *last = madeRowOf(ws->tree, rowItem(ws, "r-80"));
        QVERIFY(last);
        QTRY_COMPARE(
            last->geometry().translated(-ws->tree->visualItemRect(rowItem(ws, "r-80")).topLeft()),
            firstPlace);
        QCOMPARE(last->nameLabel()->text(), QStringLiteral("Robot 80"));
        checkModel(window.get());
    }

    // A listing too long to go in at once: its rows go in from the event
    // loop, in list order, and the remembered robots reconnect once every
    // row is there. What happens meanwhile (a connection, another listing,
    // signing out, removing the workspace, quitting) finds the records true
    // and leaves the rows a listing built at once would.
    void longListingGoesInStepByStep_data()
    {
        QTest::addColumn<QString>("during");
        QTest::newRow("nothing") << "";
        QTest::newRow("a row connected") << "connect";
        QTest::newRow("another listing") << "listing";
        QTest::newRow("signed out") << "sign out";
        QTest::newRow("removed") << "remove";
        QTest::newRow("quit") << "quit";
    }

    void longListingGoesInStepByStep()
    {
        QFETCH(QString, during);
        // Far too many robots to add in one go, so the rows go in from a timer.
        constexpr int Listed = 6000;
        QList<int> many;
        for (int i = 1; i <= Listed; ++i)
            many.append(i);
        useScenario({}, many);
        // r-5900 is locked before the listing starts.
        QVERIFY(RobotControl::setLocked(QStringLiteral("r-5900"), true).ok);
        // r-9999 is remembered in the file but never offered, so it must drop out once every row
        // is in.
        writeCredentials("credentials:\n  ws.example.test: {identity: alice@example.test, "
                         "password: czAaztH8NNUyf7A=, robots: [r-5950, r-9999]}\n");
        const QList<QString> remembered{"r-5950", "r-9999"};
        // Not through open(): the hold is on before the event loop runs.
        auto window = std::make_unique<ConnectDialog>(&tray, true);
        auto *timer = window->findChild<QTimer *>(QStringLiteral("listingTimer"));
        QVERIFY(timer);
        // Stands for an event loop that has not come back to the listing yet:
        // the timer's ticks stop there, but for `ticks` of them.
        struct Hold : QObject
        {
            QTimer *timer = nullptr;
            bool held = true;
            bool stopped = false;
            int ticks = 0;
            // While held, lets through the number of timer events left in ticks, then stops the
            // timer and swallows the next event. Other events, and every event once all is
            // released, pass through untouched.
            bool eventFilter(QObject *, QEvent *event) override
            {
                if (event->type() != QEvent::Timer || !held)
                    return false;
                if (ticks > 0) {
                    --ticks;
                    return false;
                }
                timer->stop();
                stopped = true;
                return true;
            }
            // With all set the hold is lifted; otherwise count more ticks may pass before it stops
            // again. A timer the filter had stopped is restarted. For example, let(false, 1) lets
            // one tick through and stops the timer on the next.
            void let(bool all, int count = 0)
            {
                held = !all;
                ticks = count;
                if (std::exchange(stopped, false))
                    timer->start();
            }
        } hold;
        hold.timer = timer;
        timer->installEventFilter(&hold);

        Workspace *ws = window->current();
        const QString wsId = ws->id;
        // Waits until the window is adding the listing's rows.
        QVERIFY(QTest::qWaitFor([&] { return window->isListing(ws); }, 20000));
        QTreeWidgetItem *header = ws->tree->topLevelItem(0);
        // Signed in at once; the rows, and the reconnecting, wait.
        QVERIFY(signedIn(window.get(), ws));
        // Signed in, but only the placeholder row is there, and nothing has reconnected.
        QCOMPARE(header->childCount(), 1);
        QCOMPARE(ws->rememberedRobots, remembered);
        QVERIFY(!ws->sessions.contains("r-5950"));
        // One tick goes through, which adds some rows but not all of them.
        hold.let(false, 1);
        QVERIFY(QTest::qWaitFor([&] { return header->childCount() > 1; }, 20000));
        QVERIFY(window->isListing(ws));
        QVERIFY(header->childCount() < Listed + 1);
        // The rows added so far are the first ones, in listing order.
        for (int i = 1; i < header->childCount(); ++i)
            QCOMPARE(header->child(i)->data(0, Qt::UserRole).toString(),
                     QStringLiteral("r-%1").arg(i));
        checkModel(window.get());

        if (during == QLatin1String("connect")) {
            row(ws, "r-1")->connectAct()->trigger();
            QVERIFY(connectedRobot(ws, "r-1"));
        } else if (during == QLatin1String("listing")) {
            // The service no longer offers r-2: its connection gets a listing.
            many.removeOne(2);
            // From now on r-2 is not offered, so its connect gets a second listing while the first
            // is still going in.
            useScenario({}, many);
            row(ws, "r-2")->connectAct()->trigger();
            QVERIFY(QTest::qWaitFor([&] { return window->isDialogShown(); }, 20000));
            // The rest went in first, as if built before it came.
            QVERIFY(!window->isListing(ws));
            QCOMPARE(header->childCount(), Listed + 1);
            QVERIFY(rowItem(ws, "r-2")->isHidden());
            QCOMPARE(dialogTitles(), QStringList{"Connection failed"});
            closeDialogs();
        } else if (during == QLatin1String("sign out")) {
            // Signing out while rows are still going in.
            ws->signOutAction->trigger();
            QVERIFY(
                QTest::qWaitFor([&] { return !window->allWorkspaces().contains(wsId); }, 20000));
        } else if (during == QLatin1String("remove")) {
            window->addConnect();
            window->deleteWorkspace(ws, false);
        } else if (during == QLatin1String("quit")) {
            window->exit();
            QVERIFY(!window->isListing(ws));
        }

        // Releases the timer entirely; the test then waits for the listing to stop on its own.
        hold.let(true);
        QTRY_VERIFY_WITH_TIMEOUT(!timer->isActive(), 20000);
        settle();
        // After signing out or removing, the workspace is gone and nothing more may be added or
        // reconnected.
        const bool gone = during == QLatin1String("sign out") || during == QLatin1String("remove");
        if (gone) {
            // Nothing more went in, and nothing reconnected.
            QVERIFY(!window->allWorkspaces().contains(wsId));
            for (const Workspace *other : window->allWorkspaces())
                QVERIFY(!other->sessions.contains("r-5950"));
            QCOMPARE(storedRobots(Host), remembered);
            checkModel(window.get());
            return;
        }
        if (during == QLatin1String("quit")) {
            // After quitting, the rows stay partial and nothing reconnects, yet both remembered
            // robots are kept in memory and on disk.
            QVERIFY(header->childCount() < Listed + 1);
            QVERIFY(!ws->sessions.contains("r-5950"));
            QCOMPARE(ws->rememberedRobots, remembered);
            QCOMPARE(storedRobots(Host), remembered);
            return;
        }

        // Every row, in list order, as a short listing makes them.
        QVERIFY(!window->isListing(ws));
        QCOMPARE(header->childCount(), Listed + 1);
        for (int i = 1; i <= Listed; ++i) {
            QTreeWidgetItem *item = header->child(i);
            QCOMPARE(item->data(0, Qt::UserRole).toString(), QStringLiteral("r-%1").arg(i));
            QCOMPARE(item->data(0, RobotNameRole).toString(), QStringLiteral("Robot %1").arg(i));
        }
        QCOMPARE(rowItem(ws, "r-5900")->data(0, Qt::AccessibleTextRole).toString(),
                 QStringLiteral("Robot 5900, offline, locked"));
        QVERIFY(row(ws, "r-5900")->lockAct()->isChecked());
        // The first row is made and r-600 is not, as with a short listing.
        QVERIFY(madeRowOf(ws->tree, header->child(1)));
        QVERIFY(!madeRowOf(ws->tree, rowItem(ws, "r-600")));
        // The remembered robot still offered reconnected; the other dropped
        // out, in memory and on disk.
        QVERIFY(connectedRobot(ws, "r-5950"));
        QTRY_VERIFY(row(ws, "r-5950")->nameLabel()->property("connected").toBool());
        // The remembered list keeps r-5950 and drops r-9999; r-1 comes first when it was connected
        // during the listing.
        QList<QString> expected{"r-5950"};
        if (during == QLatin1String("connect"))
            expected.prepend("r-1");
        QCOMPARE(ws->rememberedRobots, expected);
        // The file loses r-9999 too, possibly a little later.
        QTRY_VERIFY_WITH_TIMEOUT(!storedRobots(Host).contains("r-9999"), 10000);
        if (during == QLatin1String("connect"))
            QVERIFY(ws->sessions.value("r-1")->connected);
        checkModel(window.get());
    }

    // A stored workspace that is not current gets its tree when it is first
    // shown or signs in; then it is the tree every workspace has.
    void storedWorkspaceTreeWhenFirstNeeded()
    {
        // Three stored entries; only the middle one is Host, so it alone can sign in.
        writeCredentials("credentials:\n"
                         "  a.example.test: {identity: alice@example.test, password: "
                         "czAaztH8NNUyf7A=, robots: []}\n"
                         "  ws.example.test: {identity: alice@example.test, password: "
                         "czAaztH8NNUyf7A=, robots: []}\n"
                         "  c.example.test: {identity: alice@example.test, password: "
                         "czAaztH8NNUyf7A=, robots: []}\n");
        auto window = openWindow(&tray);
        const QList<Workspace *> bar = barOrder(window.get());
        QCOMPARE(bar.size(), 3);
        Workspace *a = bar.at(0);
        Workspace *b = bar.at(1);
        Workspace *c = bar.at(2);
        // The last entry is current and is the only one with a tree.
        QCOMPARE(window->current(), c);
        QVERIFY(c->tree && !c->tree->isHidden());
        QVERIFY(!a->tree);
        QVERIFY(!b->tree);
        QCOMPARE(hostOf(a), QStringLiteral("a.example.test"));
        QCOMPARE(hostOf(b), Host);
        // Their forms wait outside the window until shown.
        QVERIFY(window->isAncestorOf(signInSession(c)->signInPage));
        QVERIFY(!window->isAncestorOf(signInSession(a)->signInPage));
        QVERIFY(signInSession(a)->signInButton->isEnabled());

        // Checks that a lazily made tree has a header and a "Connect" placeholder row tied to the
        // sign-in session. A failing check returns from the lambda only.
        const auto builtAsEver = [](Workspace *ws) {
            QTreeWidgetItem *header = ws->tree->topLevelItem(0);
            QVERIFY(header);
            QCOMPARE(ws->headerIndex, ws->tree->indexFromItem(header));
            QCOMPARE(signInSession(ws)->index, ws->tree->indexFromItem(header->child(0)));
            QCOMPARE(treeItemOf(ws->tree, header->child(0))->nameLabel()->text(),
                     QStringLiteral("Connect"));
        };

        // Clicked: its tree shows, the current one's hides.
        QTest::mouseClick(WorkspaceBar::button(a), Qt::LeftButton);
        QCOMPARE(window->current(), a);
        QVERIFY(a->tree);
        builtAsEver(a);
        QCOMPARE(a->currentItem, a->tree->topLevelItem(0)->child(0));
        QVERIFY(!a->tree->isHidden());
        QVERIFY(c->tree->isHidden());
        QCOMPARE(window->shownPage(), signInSession(a)->signInPage);
        QVERIFY(window->isAncestorOf(signInSession(a)->signInPage));
        QVERIFY(signInSession(a)->signInPage->isVisible());
        // Styled as filled fields are, now that they are shown.
        QCOMPARE(signInSession(a)->workspaceEdit->palette().color(QPalette::Text),
                 signInSession(c)->workspaceEdit->palette().color(QPalette::Text));
        QCOMPARE(signInSession(a)->passwordEdit->palette().color(QPalette::Text),
                 QColor("#ffffff"));

        // Signing in while another is shown: the listing fills its own tree.
        QVERIFY(signInSession(b)->signInButton->isEnabled());
        // Signing in b while a is shown builds b's tree and fills it from the listing, but keeps
        // it hidden.
        signInSession(b)->signInButton->click();
        QVERIFY(b->tree);
        QVERIFY(signedIn(window.get(), b));
        settle();
        builtAsEver(b);
        QVERIFY(b->tree->isHidden());
        QCOMPARE(b->tree->topLevelItem(0)->childCount(), 4);
        QCOMPARE(row(b, "r-2")->nameLabel()->text(), QStringLiteral("Robot 2"));
        QCOMPARE(window->current(), a);

        // Shown at last, it is the signed-in workspace's tree and page.
        QTest::mouseClick(WorkspaceBar::button(b), Qt::LeftButton);
        QVERIFY(!b->tree->isHidden());
        QVERIFY(a->tree->isHidden());
        QCOMPARE(window->shownPage(), signInSession(b)->emptyPage);
        row(b, "r-1")->connectAct()->trigger();
        QVERIFY(connectedRobot(b, "r-1"));
        checkModel(window.get());
    }
};

QTEST_MAIN(TestFlows)
#include "tst_flows.moc"
