/*
 * Drives a connect window through seeded random sequences of user and outside actions, and checks
 * after each one that its workspace indexes, pages, rows, child processes and credentials file
 * still agree. generate turns a seed into a list of Steps. play builds a Run, hands each Step to
 * Run::perform, calls Run::check after every step that was carried out, and calls Run::finish at
 * the end. Run owns the window, the scenario file the simulated programs find through an
 * environment variable, and the record file those programs append to, which liveChildren reads
 * back. shrink replays shorter lists to find a smaller sequence that fails on the same invariant,
 * and describe, parse and format give steps the text form Name(choice).
 */
#include "exerciser.h"

#include "connectdialog.h"
#include "credentialstore.h"
#include "messagedialogs.h"
#include "qbutton.h"
#include "qloadingbutton.h"
#include "records.h"
#include "robotcontrol.h"
#include "robotstree.h"
#include "workspacebar.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QRandomGenerator>
#include <QSet>
#include <QTest>
#include <QTreeWidgetItem>
#include <QUrl>

#include <chrono>
#include <csignal>
#include <sys/types.h>
#include <thread>

// Keeps the local path of each URL it is handed instead of opening it; Run registers it as the
// handler for file URLs, so opening logs leaves a path in opened.
void ExerciserUrls::open(const QUrl &url)
{
    opened.append(url.toLocalFile());
}

namespace Exerciser {

namespace {

// The actions; Start is only ever the first step.
enum Action
{
    Start,
    AddWorkspace,
    FillForm,
    SignIn,
    PressReturn,
    SwitchWorkspace,
    SelectRow,
    ConnectRow,
    DisconnectRow,
    ToggleLock,
    OpenLogs,
    ClearLogs,
    Search,
    ConnectAll,
    DisconnectAll,
    SignOut,
    Remove,
    AnswerYes,
    AnswerNo,
    Escape,
    HideWindow,
    ShowWindow,
    KillChild,
    EndChild,
    HangChild,
    Flood,
    DropRobot,
    OfferRobot,
    RewriteCredentials,
    Wait,
    // Counts the actions and sizes Names and Weights, so it must stay last; both tables follow
    // this order because describe, parse and generate index them by enum value.
    ActionCount
};

// Text form of each action, in enum order; parse looks an action up by its index here, so each
// name must be unique and sit at its enum position.
const char *const Names[ActionCount] = {
    "Start",
    "AddWorkspace",
    "FillForm",
    "SignIn",
    "PressReturn",
    "SwitchWorkspace",
    "SelectRow",
    "ConnectRow",
    "DisconnectRow",
    "ToggleLock",
    "OpenLogs",
    "ClearLogs",
    "Search",
    "ConnectAll",
    "DisconnectAll",
    "SignOut",
    "Remove",
    "AnswerYes",
    "AnswerNo",
    "Escape",
    "HideWindow",
    "ShowWindow",
    "KillChild",
    "EndChild",
    "HangChild",
    "Flood",
    "DropRobot",
    "OfferRobot",
    "RewriteCredentials",
    "Wait",
};

// How often each action is drawn, user actions more than the world's.
const int Weights[ActionCount] = {
    0, 4, 8, 8, 3, 6, 6, 10, 6, 4, 1, 2, 2, 2, 2, 3, 3, 6, 4, 3, 1, 2, 3, 2, 1, 1, 2, 2, 2, 4,
};

// One simulated workspace server: its host, display name, the one user the scenario accepts, and
// its robot count, with robots numbered 1 to robots.
struct Host
{
    QString host;
    QString name;
    QString identity;
    QString password;
    QString prefix; // robot ids: prefix-1 ...
    int robots;
};

// The hosts every scenario serves; FillForm and the robot actions pick one by choice % 2, and
// start stores credentials for the first or for both.
const Host Hosts[] = {
    {QStringLiteral("alpha.example.test"), QStringLiteral("Alpha Works"),
     QStringLiteral("alice@example.test"), QStringLiteral("alpha-Secret1"), QStringLiteral("a"), 4},
    {QStringLiteral("beta.example.test"), QStringLiteral("Beta Works"),
     QStringLiteral("bob@example.test"), QStringLiteral("beta-Secret22"), QStringLiteral("b"), 3},
};

// Builds an id from the prefix, a dash and the number, e.g. prefix a and n 3 give a-3;
// liveChildren spots robot ids by that prefix and dash.
QString robotId(const Host &host, int n)
{
    return QStringLiteral("%1-%2").arg(host.prefix).arg(n);
}

// One record line as a simulated program wrote it: program name, pid, event kind, command-line
// arguments and, for stdin events, the line it read.
struct RecordEntry
{
    QString name;
    qint64 pid = 0;
    QString event;
    QStringList arguments;
    QString line;
};

// Reads the record as one JSON object per line; a missing file gives an empty list, and a line
// that does not parse to an object comes out empty and is skipped, so a partly written last line
// drops out instead of failing.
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
        RecordEntry e;
        e.name = o.value(QLatin1String("name")).toString();
        e.pid = o.value(QLatin1String("pid")).toInteger();
        e.event = o.value(QLatin1String("event")).toString();
        e.line = o.value(QLatin1String("line")).toString();
        const QJsonArray arguments = o.value(QLatin1String("arguments")).toArray();
        for (const QJsonValue a : arguments)
            e.arguments.append(a.toString());
        entries.append(e);
    }
    return entries;
}

// Alive, and not a zombie waiting for its parent.
bool processAlive(qint64 pid)
{
    // Reads the Linux proc stat line; a pid with no entry counts as gone.
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    // The command name sits in parentheses and may itself hold spaces or parentheses, so the last
    // ')' is searched; the state letter follows after one space, hence close + 2, and Z marks a
    // zombie.
    const qsizetype close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) != "Z";
}

// A simulated program started by the window, as rebuilt from the record: agent or robot program,
// the host it was given after -w, and the robot it was told on stdin.
struct Child
{
    qint64 pid = 0;
    bool agent = false;
    QString host;
    QString robot; // the robot id it was told, or empty
};

// Replays the whole record on each call: a start event makes a Child keyed by pid, replacing any
// earlier one with that pid, and a later stdin line naming a robot sets its robot. Only pids still
// running and not zombies are returned, in pid order because the map sorts by key.
QList<Child> liveChildren(const QString &recordPath)
{
    QMap<qint64, Child> children;
    for (const RecordEntry &e : readRecord(recordPath)) {
        if (e.event == QLatin1String("start")) {
            Child c;
            c.pid = e.pid;
            // Every other program name counts as a robot program.
            c.agent = e.name == QLatin1String("lumenforge-agent");
            // With -w absent or last, host stays empty, and workspaceOf then matches no signed-in
            // workspace.
            const qsizetype w = e.arguments.indexOf(QStringLiteral("-w"));
            if (w >= 0 && w + 1 < e.arguments.size())
                c.host = e.arguments.at(w + 1);
            children.insert(e.pid, c);
        } else if (e.event == QLatin1String("stdin") && children.contains(e.pid)) {
            for (const Host &h : Hosts) {
                if (e.line.startsWith(h.prefix + QLatin1Char('-')))
                    children[e.pid].robot = e.line;
            }
        }
    }
    QList<Child> alive;
    for (const Child &c : std::as_const(children)) {
        if (processAlive(c.pid))
            alive.append(c);
    }
    return alive;
}

// Three rounds of flushing deferred deletes and processing events, so deleteLater calls and the
// events they cause are handled before anything is inspected; a single round can leave objects
// scheduled during that round.
void settleEvents()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// Counts only shown top-level dialogs that hold a child named dialog_widget; other shown QDialogs
// are ignored by the dialog flag check, the answer actions and blocked.
QList<QDialog *> visibleDialogs()
{
    QList<QDialog *> found;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(w);
        if (dialog && dialog->isVisible() &&
            dialog->findChild<QWidget *>(QStringLiteral("dialog_widget")))
            found.append(dialog);
    }
    return found;
}

// True for a widget a user could press: present, visible and enabled; null gives false.
bool usable(const QWidget *w)
{
    return w && w->isVisible() && w->isEnabled();
}

// One play of a sequence against a fresh window, holding the harness state the window must match:
// robots each host offers, stored credentials that must survive, children stopped, and removals
// still pending.
class Run
{
public:
    // Starts clean: deletes the previous record, the credentials file and the whole lock
    // directory, found as the parent of the lock file path for a robot named x, so nothing from an
    // earlier run leaks in.
    explicit Run(const Setup &given) : setup(given)
    {
        scenarioPath = QDir(setup.workDir).filePath(QStringLiteral("scenario.json"));
        recordPath = QDir(setup.workDir).filePath(QStringLiteral("record.jsonl"));
        QFile::remove(recordPath);
        QFile::remove(CredentialStore::yamlPath());
        QDir(QFileInfo(RobotControl::lockFilePath(QStringLiteral("x"))).absolutePath())
            .removeRecursively();
        // Every host begins by offering all its robots, 1 to robots.
        for (const Host &h : Hosts) {
            QList<int> all;
            for (int i = 1; i <= h.robots; ++i)
                all.append(i);
            offered.insert(h.host, all);
        }
        // Puts the simulator binaries first on PATH so programs the window starts by name resolve
        // to them; the prefix test stops repeated runs in one process from prepending it again.
        const QByteArray path = qgetenv("PATH");
        if (!path.startsWith(setup.simBinDir.toLocal8Bit() + ':'))
            qputenv("PATH", setup.simBinDir.toLocal8Bit() + ':' + path);
        // The scenario must exist before the window can start any simulated program.
        writeScenario();
        // Sends file URL opening to urls, so opening logs records a path instead of reaching the
        // desktop.
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &urls, "open");
    }

    ~Run()
    {
        // The writer thread must be joined before its std::thread is destroyed, or std::terminate
        // is called.
        joinWriter();
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        for (QDialog *dialog : visibleDialogs())
            delete dialog;
        // The window goes after its dialogs and before the final event flush, so its deferred
        // deletions run here.
        window.reset();
        settleEvents();
        // Nothing may outlive the window; should something, end it here so
        // that the next run starts clean.
        for (const Child &c : liveChildren(recordPath)) {
            ::kill(pid_t(c.pid), SIGCONT);
            ::kill(pid_t(c.pid), SIGKILL);
        }
    }

    // choice % 4 picks the starting credentials: 0 writes no file, 1 stores the first host, 2 both
    // hosts, 3 both hosts and passes true to the window constructor; e.g. choice 7 gives 3. Each
    // stored host goes into expected, since its entry must then survive.
    void start(quint32 choice)
    {
        const int stored = int(choice % 4);
        if (stored > 0) {
            // Each entry holds the identity, the password in Base64 and one remembered robot, the
            // host's robot 1.
            QByteArray yaml = "credentials:\n";
            for (int i = 0; i < (stored == 1 ? 1 : 2); ++i) {
                const Host &h = Hosts[i];
                yaml += "  " + h.host.toUtf8() + ":\n    identity: " + h.identity.toUtf8() +
                        "\n    password: " + h.password.toUtf8().toBase64() + "\n    robots: [" +
                        robotId(h, 1).toUtf8() + "]\n";
                expected.insert(h.host, {h.identity, h.password});
            }
            // The constructor removed the file and the directory may be missing, so it is created
            // before writing.
            QDir().mkpath(QFileInfo(CredentialStore::yamlPath()).absolutePath());
            QFile file(CredentialStore::yamlPath());
            if (file.open(QIODevice::WriteOnly))
                file.write(yaml);
        }
        window = std::make_unique<ConnectDialog>(&tray, stored == 3);
        settleEvents();
    }

    // Carries out one step if the window offers it now and returns whether it did; false means
    // skipped, and play runs no check after it. The first call creates the window, with the step's
    // choice when it is Start and with choice 0 otherwise; a Start after that is always skipped.
    bool perform(const Step &step)
    {
        if (!window) {
            start(step.action == Start ? step.choice : 0);
            if (step.action == Start)
                return true;
        }
        const quint32 c = step.choice;
        switch (Action(step.action)) {
        case Start:
            return false;
        case AddWorkspace: {
            auto *add = window->findChild<QButton *>(QStringLiteral("addWorkspaceButton"));
            if (!userCan(add))
                return false;
            add->click();
            return true;
        }
        // Only fills the fields; SignIn or PressReturn submits. choice % 2 picks the host, (c/2) %
        // 4 how the host is typed (as is, upper-cased, an unknown host, a bare short name), and
        // (c/8) % 3 == 1 types a wrong password. E.g. c = 3 picks the second host, upper-cases it
        // (3/2 = 1) and types the right password (3/8 = 0).
        case FillForm: {
            Session *s = shownSignIn();
            if (!s)
                return false;
            const Host &h = Hosts[c % 2];
            QString host = h.host;
            switch ((c / 2) % 4) {
            case 1:
                host = host.toUpper();
                break;
            case 2:
                host = QStringLiteral("gamma.example.test");
                break;
            case 3:
                host = h.prefix == QLatin1String("a") ? QStringLiteral("alpha")
                                                      : QStringLiteral("beta");
                break;
            default:
                break;
            }
            s->workspaceEdit->setText(host);
            s->usernameEdit->setText(h.identity);
            s->passwordEdit->setText((c / 8) % 3 == 1 ? QStringLiteral("wrong-password")
                                                      : h.password);
            return true;
        }
        case SignIn: {
            Session *s = shownSignIn();
            if (!s || !usable(s->signInButton))
                return false;
            s->signInButton->click();
            return true;
        }
        // Submits through Return in the password field, and unlike SignIn is offered even while
        // the button is disabled.
        case PressReturn: {
            Session *s = shownSignIn();
            if (!s)
                return false;
            QTest::keyClick(s->passwordEdit, Qt::Key_Return);
            return true;
        }
        // choice modulo the workspace count picks a workspace in bar order, which is switched to
        // by clicking its bar button.
        case SwitchWorkspace: {
            if (blocked())
                return false;
            const QList<QString> order = window->order();
            Workspace *ws = window->allWorkspaces().value(order.value(int(c % order.size())));
            if (!ws || !usable(WorkspaceBar::button(ws)))
                return false;
            WorkspaceBar::button(ws)->click();
            return true;
        }
        // The six row actions share one pick: choice modulo the visible row count chooses a row of
        // the current workspace. visibleRows keeps only items with a TreeItem, so row is non-null
        // below.
        case SelectRow:
        case ConnectRow:
        case DisconnectRow:
        case ToggleLock:
        case OpenLogs:
        case ClearLogs: {
            const QList<QTreeWidgetItem *> rows = visibleRows();
            if (rows.isEmpty())
                return false;
            QTreeWidgetItem *item = rows.at(int(c % rows.size()));
            Workspace *ws = window->current();
            TreeItem *row = treeItemOf(ws->tree, item);
            QAction *act = nullptr;
            switch (Action(step.action)) {
            case SelectRow:
                ws->tree->setCurrentItem(item);
                selectOnlyRow(ws->tree, item);
                return true;
            case ConnectRow:
                act = row->connectAct();
                break;
            case DisconnectRow:
                act = row->disconnectAct();
                break;
            case ToggleLock:
                act = row->lockAct();
                break;
            case OpenLogs:
                act = row->logsAct();
                break;
            // Only ClearLogs reaches this default.
            default:
                act = row->clearAct();
                break;
            }
            // A disabled action counts as not offered, as a user could not trigger it.
            if (!act->isEnabled())
                return false;
            act->trigger();
            return true;
        }
        // Odd choices type one term and even ones another, then press Return in the shown page's
        // search field.
        case Search: {
            if (blocked())
                return false;
            QWidget *page = window->shownPage();
            auto *field =
                page ? page->findChild<QLineEdit *>(QStringLiteral("searchField")) : nullptr;
            if (!usable(field))
                return false;
            field->setText(c % 2 ? QStringLiteral("Heartbeat") : QStringLiteral("no such text"));
            QTest::keyClick(field, Qt::Key_Return);
            return true;
        }
        // Both act through the tree's first top-level item, the header above the rows, and need
        // its item widget to be usable.
        case ConnectAll:
        case DisconnectAll: {
            if (visibleRows().isEmpty())
                return false;
            Workspace *ws = window->current();
            if (!usable(ws->tree->itemWidget(ws->tree->topLevelItem(0), 0)))
                return false;
            if (step.action == ConnectAll)
                connectAllRows(ws->tree, ws->tree->topLevelItem(0));
            else
                disconnectAllRows(ws->tree, ws->tree->topLevelItem(0));
            return true;
        }
        // Picks a workspace in bar order like SwitchWorkspace, but acts through its action without
        // switching to it.
        case SignOut:
        case Remove: {
            if (blocked())
                return false;
            const QList<QString> order = window->order();
            Workspace *ws = window->allWorkspaces().value(order.value(int(c % order.size())));
            QAction *act = step.action == SignOut ? ws->signOutAction : ws->removeAction;
            if (!act->isEnabled())
                return false;
            // The removal is remembered with the workspace's credentials key; noteRemovals drops
            // that key from expected only once the workspace is gone, since a confirmation may
            // still stand between.
            if (step.action == Remove) {
                removing.insert(ws->id, ws->credentialsKey);
            }
            act->trigger();
            return true;
        }
        // One shown dialog is picked by choice; AnswerYes falls back to an ok button, and a dialog
        // with no matching button counts as not offered.
        case AnswerYes:
        case AnswerNo:
        case Escape: {
            const QList<QDialog *> dialogs = visibleDialogs();
            if (dialogs.isEmpty())
                return false;
            QDialog *dialog = dialogs.at(int(c % dialogs.size()));
            if (step.action == Escape) {
                // Escape always counts as played, whether or not the dialog reacts.
                QTest::keyClick(dialog, Qt::Key_Escape);
                return true;
            }
            QButton *button = MessageDialogs::button(
                dialog, step.action == AnswerYes ? QStringLiteral("yes") : QStringLiteral("no"));
            if (!button && step.action == AnswerYes)
                button = MessageDialogs::button(dialog, QStringLiteral("ok"));
            if (!button)
                return false;
            button->click();
            return true;
        }
        case HideWindow:
            if (!window->isVisible() || blocked())
                return false;
            window->doHide();
            return true;
        case ShowWindow:
            if (window->isVisible())
                return false;
            window->show();
            return true;
        // Signals one live child picked by choice: SIGKILL, SIGTERM, or SIGSTOP for HangChild.
        // Stopped pids go into hung, so settled holds back the child and file checks until that
        // process is gone.
        case KillChild:
        case EndChild:
        case HangChild: {
            const QList<Child> children = liveChildren(recordPath);
            if (children.isEmpty())
                return false;
            const Child &child = children.at(int(c % children.size()));
            const int signal = step.action == KillChild  ? SIGKILL
                               : step.action == EndChild ? SIGTERM
                                                         : SIGSTOP;
            ::kill(pid_t(child.pid), signal);
            if (signal == SIGSTOP)
                hung.insert(child.pid);
            return true;
        }
        case Flood:
            // Each Flood flips the flag, so two in a row cancel out.
            flood = !flood;
            writeScenario();
            return true;
        case DropRobot:
        case OfferRobot: {
            // (c/2) % robots + 1 picks a robot number; e.g. c = 5 picks the second host, with 3
            // robots, and (5/2) % 3 + 1 = robot 3. Dropping an absent robot or offering one
            // already offered counts as not offered.
            const Host &h = Hosts[c % 2];
            QList<int> &list = offered[h.host];
            const int n = int((c / 2) % h.robots) + 1;
            if (step.action == DropRobot) {
                if (!list.contains(n))
                    return false;
                list.removeOne(n);
            } else {
                if (list.contains(n))
                    return false;
                list.append(n);
            }
            writeScenario();
            return true;
        }
        case RewriteCredentials: {
            QFile file(CredentialStore::yamlPath());
            // Offered only while the credentials file exists and is non-empty; a previous writer
            // is joined first, as one std::thread holds one thread.
            if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
                return false;
            file.close();
            joinWriter();
            // In place, as a program without atomic saves would, and from
            // another thread, as another program runs beside the window.
            writer = std::thread([path = CredentialStore::yamlPath(), pause = int(c % 5)] {
                QFile target(path);
                if (!target.open(QIODevice::ReadWrite))
                    return;
                const QByteArray text = target.readAll();
                target.resize(0);
                target.flush();
                std::this_thread::sleep_for(std::chrono::milliseconds(pause));
                target.seek(0);
                target.write(text);
            });
            return true;
        }
        case Wait:
            // Waits 0 to 399 ms while processing events, letting timers and children move on.
            QTest::qWait(int(c % 400));
            return true;
        // ActionCount and any value outside the enum reach the final false.
        case ActionCount:
            break;
        }
        return false;
    }

    // Runs after every step. Returns false with what did not hold.
    bool check(QString *invariant, QString *detail)
    {
        // The window reacts to the step, the rewrite thread finishes and noteRemovals updates
        // expected before anything is compared.
        settleEvents();
        QTest::qWait(10);
        joinWriter();
        noteRemovals();
        // Fills both out-parameters and returns false, so each failing test is one return.
        const auto fail = [&](const char *what, const QString &why) {
            *invariant = QLatin1String(what);
            *detail = why;
            return false;
        };

        const QMap<QString, Workspace *> &all = window->allWorkspaces();
        const QList<QString> &order = window->order();
        // Equal sizes, no duplicate in order and every ordered id in the map together mean order
        // and the map hold exactly the same ids.
        if (order.size() != all.size() ||
            QSet<QString>(order.begin(), order.end()).size() != order.size())
            return fail(
                "indexes",
                QStringLiteral("%1 workspaces, %2 in order").arg(all.size()).arg(order.size()));
        for (const QString &id : order) {
            if (!all.contains(id))
                return fail("indexes", QStringLiteral("%1 in order only").arg(id));
        }
        // Each signed-in name must point at a live workspace whose login is for that host,
        // ignoring case, and no host may appear twice under names differing only in case.
        QSet<QString> signedHosts;
        for (auto it = window->signedInByName().cbegin(); it != window->signedInByName().cend();
             ++it) {
            if (!all.values().contains(it.value()))
                return fail("signed-in index",
                            QStringLiteral("%1 names a destroyed workspace").arg(it.key()));
            if (!it.value()->login ||
                it.value()->login->workspace.compare(it.key(), Qt::CaseInsensitive) != 0)
                return fail("signed-in index",
                            QStringLiteral("%1 names a workspace of another host").arg(it.key()));
            const QString lower = it.key().toLower();
            if (signedHosts.contains(lower))
                return fail("signed-in index", QStringLiteral("%1 signed in twice").arg(lower));
            signedHosts.insert(lower);
        }

        Workspace *current = window->current();
        if (!current || !all.values().contains(current))
            return fail("current workspace", QStringLiteral("none, or destroyed"));
        // The page area must show one of the current workspace's session pages.
        bool ownPage = false;
        for (const Session *s : current->sessions) {
            for (const QWidget *page : {s->signInPage, s->logPage, s->emptyPage, s->offlinePage})
                ownPage = ownPage || (page && page == window->shownPage());
        }
        if (!ownPage)
            return fail("page area", QStringLiteral("shows no page of the current workspace"));
        // Exactly one selection marker may be shown, and it must be the current workspace's.
        int markers = 0;
        for (Workspace *ws : all)
            markers += WorkspaceBar::marker(ws)->isHidden() ? 0 : 1;
        if (markers != 1 || WorkspaceBar::marker(current)->isHidden())
            return fail("selection marker", QStringLiteral("%1 shown").arg(markers));
        // The window's dialog flag must agree with whether any counted dialog is up.
        if (window->isDialogShown() != !visibleDialogs().isEmpty())
            return fail("dialog flag", QStringLiteral("flag %1, %2 dialogs up")
                                           .arg(window->isDialogShown())
                                           .arg(visibleDialogs().size()));

        for (Workspace *ws : all) {
            if (!checkRows(ws, detail)) {
                *invariant = QStringLiteral("rows");
                return false;
            }
        }

        // When settled times out, the step passes without the child and file checks, which wait
        // for a later quiet moment.
        if (!settled())
            return true; // the rest holds once nothing is under way
        QString why;
        // Children and the file are each polled for up to 4 s, as programs may still be starting
        // or exiting; the last reason found is reported.
        const bool childrenOk = QTest::qWaitFor([&] { return childrenBelong(&why); }, 4000);
        if (!childrenOk)
            return fail("children", why);
        const bool fileOk = QTest::qWaitFor([&] { return fileMatches(&why); }, 4000);
        if (!fileOk)
            return fail("credentials file", why);
        return true;
    }

    // Asks the window to exit, destroys it, then gives children up to 5 s to end; those still
    // running are listed by pid and kind. Without a window there is nothing to check.
    bool finish(QString *invariant, QString *detail)
    {
        if (!window)
            return true;
        window->exit();
        window.reset();
        settleEvents();
        QString left;
        const bool none = QTest::qWaitFor(
            [&] {
                const QList<Child> children = liveChildren(recordPath);
                left.clear();
                for (const Child &c : children)
                    left += QStringLiteral(" %1(%2)").arg(c.pid).arg(c.agent ? "agent" : "robot");
                return children.isEmpty();
            },
            5000);
        if (!none) {
            *invariant = QStringLiteral("children after quit");
            *detail = QStringLiteral("still running:") + left;
            return false;
        }
        return true;
    }

    // A line on the workspaces and the children, for tracing a sequence.
    QString state() const
    {
        QStringList parts;
        // Each session shows as its robot id, + when connected and * when it has a robot process;
        // e.g. a-2+* is connected with a process.
        for (const QString &id : window->order()) {
            const Workspace *ws = window->allWorkspaces().value(id);
            QStringList sessions;
            for (const Session *s : ws->sessions)
                sessions.append(s->robot->id + (s->connected ? QStringLiteral("+") : QString()) +
                                (s->robotProc ? QStringLiteral("*") : QString()));
            parts.append(QStringLiteral("[%1 key=%2 remembered=%3 sessions=%4]")
                             .arg(ws->name, ws->credentialsKey,
                                  QStringList(ws->rememberedRobots).join(QLatin1Char(',')),
                                  sessions.join(QLatin1Char(','))));
        }
        QStringList children;
        // Children print as pid, kind and the robot they were told, e.g. 4711:robota-1.
        for (const Child &c : liveChildren(recordPath))
            children.append(
                QStringLiteral("%1:%2%3").arg(c.pid).arg(c.agent ? "agent" : "robot").arg(c.robot));
        return parts.join(QLatin1Char(' ')) + QStringLiteral(" children ") +
               children.join(QLatin1Char(' '));
    }

private:
    void joinWriter()
    {
        if (writer.joinable())
            writer.join();
    }

    // The user can act only while the window is shown and no counted dialog is modal; non-modal
    // dialogs do not block.
    bool blocked() const
    {
        if (!window->isVisible())
            return true;
        for (QDialog *dialog : visibleDialogs()) {
            if (dialog->windowModality() != Qt::NonModal)
                return true;
        }
        return false;
    }

    bool userCan(const QWidget *w) const { return !blocked() && usable(w); }

    // The sign-in session is the one stored under an empty id in the current workspace; it is
    // returned only when its sign-in page is the one shown and usable.
    Session *shownSignIn() const
    {
        if (blocked())
            return nullptr;
        Session *s = window->current()->sessions.value(QString());
        if (!s || window->shownPage() != s->signInPage || !usable(s->signInPage))
            return nullptr;
        return s;
    }

    // Rows are the children of the tree's first top-level item, leaving out hidden ones and those
    // without a TreeItem; a blocked window or a hidden tree gives none.
    QList<QTreeWidgetItem *> visibleRows() const
    {
        QList<QTreeWidgetItem *> rows;
        if (blocked())
            return rows;
        Workspace *ws = window->current();
        if (!ws->tree || !ws->tree->isVisible())
            return rows;
        QTreeWidgetItem *header = ws->tree->topLevelItem(0);
        for (int i = 0; header && i < header->childCount(); ++i) {
            QTreeWidgetItem *item = header->child(i);
            if (!item->isHidden() && treeItemOf(ws->tree, item))
                rows.append(item);
        }
        return rows;
    }

    // Writes the scenario the simulated programs read: per host its one accepted user and the
    // robots now offered, plus a behaviour block whose flood entry exists only while flood is on.
    void writeScenario()
    {
        QJsonArray workspaces;
        for (const Host &h : Hosts) {
            QJsonArray robots;
            for (int n : offered.value(h.host)) {
                robots.append(
                    QJsonObject{{"id", robotId(h, n)},
                                {"name", QStringLiteral("%1 robot %2").arg(h.name).arg(n)}});
            }
            workspaces.append(QJsonObject{
                {"host", h.host},
                {"name", h.name},
                {"users",
                 QJsonArray{QJsonObject{{"identity", h.identity}, {"password", h.password}}}},
                {"robots", robots}});
        }
        QJsonObject behaviour{{"logIntervalMs", 200}};
        if (flood)
            behaviour.insert(QStringLiteral("flood"), 3000);
        const QJsonObject scenario{
            {"record", recordPath}, {"behaviour", behaviour}, {"workspaces", workspaces}};
        QFile file(scenarioPath);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QJsonDocument(scenario).toJson());
        // The environment variable is how started programs find the scenario file.
        qputenv("LUMENFORGE_SIM_SCENARIO", scenarioPath.toLocal8Bit());
    }

    // Workspaces whose removal was asked and that are gone: the entry they
    // stood for may leave the file.
    void noteRemovals()
    {
        // An entry whose workspace still exists stays pending; an empty credentials key removes
        // nothing from expected.
        for (auto it = removing.begin(); it != removing.end();) {
            if (window->allWorkspaces().contains(it.key())) {
                ++it;
                continue;
            }
            if (!it.value().isEmpty())
                expected.remove(it.value());
            it = removing.erase(it);
        }
        // A sign-in that listed robots has its entry written by the robot
        // program: from then on it must stay.
        for (auto it = window->signedInByName().cbegin(); it != window->signedInByName().cend();
             ++it) {
            // Only a login whose host, identity and password exactly equal a known host's, case
            // included, adds to expected; an upper-cased host or wrong password adds nothing.
            const LoginInfo *login = it.value()->login;
            for (const Host &h : Hosts) {
                if (login && login->workspace == h.host && login->identity == h.identity &&
                    login->password == h.password)
                    expected.insert(h.host, {h.identity, h.password});
            }
        }
    }

    // For each row with an id and a TreeItem, the name label's connected property must equal its
    // session's state, a missing session counting as not connected, and the lock action's checked
    // state must equal RobotControl::isLocked. A tree with no header item passes.
    bool checkRows(Workspace *ws, QString *detail) const
    {
        QTreeWidgetItem *header = ws->tree ? ws->tree->topLevelItem(0) : nullptr;
        for (int i = 0; header && i < header->childCount(); ++i) {
            QTreeWidgetItem *item = header->child(i);
            const QString id = item->data(0, Qt::UserRole).toString();
            TreeItem *row = treeItemOf(ws->tree, item);
            if (id.isEmpty() || !row)
                continue;
            const Session *s = ws->sessions.value(id);
            const bool connected = s && s->connected;
            if (row->nameLabel()->property("connected").toBool() != connected) {
                *detail = QStringLiteral("row %1 shows %2, its session says %3")
                              .arg(id)
                              .arg(row->nameLabel()->property("connected").toBool())
                              .arg(connected);
                return false;
            }
            if (row->lockAct()->isChecked() != RobotControl::isLocked(id)) {
                *detail =
                    QStringLiteral("row %1's lock action disagrees with its lock file").arg(id);
                return false;
            }
        }
        return true;
    }

    // No sign-in under way, no robot connecting, no child held stopped.
    bool settled()
    {
        // Busy means a session signing in, or one with a robot process and robot id not yet
        // connected; the wait gives this up to 3 s to clear.
        const auto quiet = [this] {
            for (Workspace *ws : window->allWorkspaces()) {
                for (const Session *s : ws->sessions) {
                    if (s->signingIn || (s->robotProc && !s->robot->id.isEmpty() && !s->connected))
                        return false;
                }
            }
            return true;
        };
        if (!QTest::qWaitFor(quiet, 3000))
            return false;
        for (const qint64 pid : std::as_const(hung)) {
            if (processAlive(pid))
                return false;
        }
        return true;
    }

    // Finds a host among signed-in names ignoring case and returns the first match; an empty host
    // matches only an empty name.
    Workspace *workspaceOf(const QString &host) const
    {
        for (auto it = window->signedInByName().cbegin(); it != window->signedInByName().cend();
             ++it) {
            if (it.key().compare(host, Qt::CaseInsensitive) == 0)
                return it.value();
        }
        return nullptr;
    }

    // Every running child belongs to a live, signed-in workspace: an agent
    // to the workspace, a robot to its connected session; one of each.
    bool childrenBelong(QString *why) const
    {
        QSet<QString> seen;
        for (const Child &c : liveChildren(recordPath)) {
            Workspace *ws = workspaceOf(c.host);
            // The key joins kind, host and robot, so two children with equal keys fail as
            // duplicates; agents told no robot share an empty robot, so two agents for one host
            // collide.
            const QString key = (c.agent ? QStringLiteral("agent ") : QStringLiteral("robot ")) +
                                c.host + QLatin1Char(' ') + c.robot;
            if (seen.contains(key)) {
                *why = QStringLiteral("two children run as %1").arg(key);
                return false;
            }
            seen.insert(key);
            if (!ws) {
                *why = QStringLiteral("%1 (pid %2) runs for no signed-in workspace")
                           .arg(key)
                           .arg(c.pid);
                return false;
            }
            // An agent only needs a signed-in workspace for its host.
            if (c.agent)
                continue;
            const Session *s = ws->sessions.value(c.robot);
            if (c.robot.isEmpty() || !s || !s->connected) {
                *why =
                    QStringLiteral("%1 (pid %2) runs for no connected session").arg(key).arg(c.pid);
                return false;
            }
        }
        return true;
    }

    // The file keeps every identity and password it should, and a signed-in
    // workspace's robots are its remembered robots.
    bool fileMatches(QString *why) const
    {
        // Any problem reading the file fails with the store's own message.
        const CredentialStore::StartupRead read = CredentialStore::readWorkspaces();
        if (!read.problems.isEmpty()) {
            *why = read.message();
            return false;
        }
        QHash<QString, CredentialStore::StoredWorkspace> entries;
        for (const CredentialStore::StoredWorkspace &entry : read.workspaces)
            entries.insert(entry.name, entry);
        // Each expected host must still have an entry with the same identity and password; entries
        // not in expected are not checked.
        for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
            const auto found = entries.constFind(it.key());
            if (found == entries.cend() || found->identity != it.value().first ||
                found->password != it.value().second) {
                *why =
                    QStringLiteral("the entry of %1 lost its identity or password").arg(it.key());
                return false;
            }
        }
        // A signed-in workspace with no entry under its credentials key is skipped; otherwise
        // robots compare as sets, so order and duplicates do not count.
        for (auto it = window->signedInByName().cbegin(); it != window->signedInByName().cend();
             ++it) {
            const Workspace *ws = it.value();
            const auto found = entries.constFind(ws->credentialsKey);
            if (found == entries.cend())
                continue;
            const QSet<QString> inFile(found->robots.begin(), found->robots.end());
            const QSet<QString> remembered(ws->rememberedRobots.begin(),
                                           ws->rememberedRobots.end());
            if (inFile != remembered) {
                *why = QStringLiteral("%1: file robots [%2], remembered [%3]")
                           .arg(it.key(), QStringList(found->robots).join(QLatin1Char(',')),
                                QStringList(ws->rememberedRobots).join(QLatin1Char(',')));
                return false;
            }
        }
        return true;
    }

    Setup setup;
    QString scenarioPath;
    QString recordPath;
    ExerciserTray tray;
    ExerciserUrls urls;
    // Created by the first perform and reset by finish; most members dereference it unchecked.
    std::unique_ptr<ConnectDialog> window;
    // Host to robot numbers the scenario offers now; DropRobot and OfferRobot edit it and
    // writeScenario writes it out.
    QMap<QString, QList<int>> offered;
    bool flood = false;
    // Pids stopped by HangChild; they are never removed, but one no longer running stops holding
    // settled back.
    QSet<qint64> hung;
    QMap<QString, QPair<QString, QString>> expected; // host -> identity, password
    std::thread writer;                              // another program rewriting the file
    QMap<QString, QString> removing;                 // workspace id -> its credentials key
};

} // namespace

// Names in enum order, so an action's index in this list is its value.
QStringList actionNames()
{
    QStringList names;
    for (const char *name : Names)
        names.append(QLatin1String(name));
    return names;
}

// Formats a step as Name(choice), e.g. ConnectRow(42); an action outside the enum shows as ?.
QString describe(const Step &step)
{
    const QString name = step.action >= 0 && step.action < ActionCount
                             ? QLatin1String(Names[step.action])
                             : QStringLiteral("?");
    return QStringLiteral("%1(%2)").arg(name).arg(step.choice);
}

// Reads describe's format back: the text before the first '(' is trimmed and looked up, and the
// text between it and the final ')' must parse as an unsigned 32-bit number. E.g. " Wait (12)"
// gives Wait with choice 12; an unknown name or a negative number fails and leaves step untouched.
bool parse(const QString &text, Step *step)
{
    const qsizetype open = text.indexOf(QLatin1Char('('));
    if (open < 0 || !text.endsWith(QLatin1Char(')')))
        return false;
    const int action = int(actionNames().indexOf(text.left(open).trimmed()));
    bool ok = false;
    const quint32 choice = text.mid(open + 1, text.size() - open - 2).toUInt(&ok);
    if (action < 0 || !ok)
        return false;
    *step = Step{action, choice};
    return true;
}

// XORs the two halves of the seed into the generator's 32-bit seed, so equal seeds give equal
// lists. Step 0 is always Start; later actions are drawn by weight from a total of 103, walking
// pick down Weights until it falls inside one: pick 13 passes Start (0), AddWorkspace (4) and
// FillForm (8), leaving 1, which lands in SignIn. Start weighs 0, so it is never drawn again; a
// count of 1 or less gives only Start.
QList<Step> generate(quint64 seed, int count)
{
    QRandomGenerator random(quint32(seed ^ (seed >> 32)));
    int total = 0;
    for (int w : Weights)
        total += w;
    QList<Step> steps;
    steps.append(Step{Start, random.generate()});
    while (steps.size() < count) {
        int pick = int(random.bounded(total));
        int action = 0;
        while (pick >= Weights[action]) {
            pick -= Weights[action];
            ++action;
        }
        steps.append(Step{action, random.generate()});
    }
    return steps;
}

// Builds a fresh Run, counts skipped and played steps, and checks only after a played step; the
// first failed check stops with that step's index. If all pass, finish checks that no child
// survives, and a failure there is reported at steps.size(), one past the last step. The trace
// environment variable prints each step with the state line.
Outcome play(const Setup &setup, const QList<Step> &steps)
{
    Outcome outcome;
    Run run(setup);
    const bool trace = qEnvironmentVariableIsSet("LF_EXERCISER_TRACE");
    for (int i = 0; i < steps.size(); ++i) {
        if (!run.perform(steps.at(i))) {
            ++outcome.skipped;
            if (trace)
                qInfo("%3d %s: not offered", i, qPrintable(describe(steps.at(i))));
            continue;
        }
        if (trace)
            qInfo("%3d %s: %s", i, qPrintable(describe(steps.at(i))), qPrintable(run.state()));
        ++outcome.played;
        if (!run.check(&outcome.invariant, &outcome.detail)) {
            outcome.failed = true;
            outcome.failedStep = i;
            return outcome;
        }
    }
    if (!run.finish(&outcome.invariant, &outcome.detail)) {
        outcome.failed = true;
        outcome.failedStep = int(steps.size());
    }
    return outcome;
}

// First cuts the list after the failing step, then for chunk sizes halving from half the length
// tries removing each chunk from index 1 on, so Start stays; e.g. 9 steps give chunks 4, 2 and 1.
// A candidate that still fails on the same invariant name is kept and cut after its new failing
// step, and at then stays put because later steps moved into the gap. At most maxPlays replays
// run.
QList<Step> shrink(const Setup &setup, QList<Step> steps, const Outcome &failure, int maxPlays,
                   Outcome *shrunkOutcome)
{
    *shrunkOutcome = failure;
    if (failure.failedStep >= 0 && failure.failedStep < steps.size())
        steps = steps.mid(0, failure.failedStep + 1);
    int plays = 0;
    // Drop ever smaller chunks (the first step, the start, stays).
    for (qsizetype chunk = steps.size() / 2; chunk >= 1 && plays < maxPlays; chunk /= 2) {
        for (qsizetype at = 1; at < steps.size() && plays < maxPlays;) {
            QList<Step> candidate = steps;
            candidate.remove(at, qMin(chunk, candidate.size() - at));
            const Outcome o = play(setup, candidate);
            ++plays;
            if (o.failed && o.invariant == failure.invariant) {
                steps = candidate;
                if (o.failedStep >= 0 && o.failedStep < steps.size())
                    steps = steps.mid(0, o.failedStep + 1);
                *shrunkOutcome = o;
            } else {
                at += chunk;
            }
        }
    }
    return steps;
}

// One line per step with its index right-aligned in three columns, e.g. "    7 Wait(12)".
QString format(const QList<Step> &steps)
{
    QStringList lines;
    for (int i = 0; i < steps.size(); ++i)
        lines.append(QStringLiteral("  %1 %2").arg(i, 3).arg(describe(steps.at(i))));
    return lines.join(QLatin1Char('\n'));
}

} // namespace Exerciser
