// The main window as a screen reader sees it: every control the keyboard
// reaches has a name of its own, robot rows say their robot's state, and
// decorations say nothing.
#include "windowtest.h"

#include "qbutton.h"
#include "qgrip.h"
#include "robotstree.h"
#include "workspacebar.h"

#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QTreeWidgetItem>

using namespace WindowTest;

namespace {

// Three stored workspaces, one per host, with no names stored. openListed names the current one,
// and the tests expect it third in the bar.
const QByteArray threeStored = "credentials:\n"
                               "  a.lumenforge.io:\n"
                               "    identity: ann@example.com\n"
                               "    password: cGOqq0nljjCqMA==\n"
                               "    robots: []\n"
                               "  b.lumenforge.io:\n"
                               "    identity: bob@example.com\n"
                               "    password: cGOqq0nljjCqMA==\n"
                               "    robots: []\n"
                               "  c.lumenforge.io:\n"
                               "    identity: cy@example.com\n"
                               "    password: cGOqq0nljjCqMA==\n"
                               "    robots: []\n";

// One control the keyboard reaches. `name` is what a screen reader says for it.
struct Focusable
{
    QString what; // role and object, for the failure message
    QString name;
};

// Every visible object below `iface` that takes the keyboard.
void collectFocusable(QAccessibleInterface *iface, QList<Focusable> *found)
{
    // Walks the accessible tree depth first. Only the focusable flag decides inclusion, so a
    // focusable control inside a non-focusable container is still found.
    for (int i = 0; i < iface->childCount(); ++i) {
        QAccessibleInterface *child = iface->child(i);
        // A null or invisible child is skipped together with its whole subtree, so controls on
        // hidden pages are not counted.
        if (!child || child->state().invisible)
            continue;
        if (child->state().focusable) {
            QObject *object = child->object();
            // `what` reads "role N ClassName objectName". Tree cells have no QObject, so they show
            // as "(cell)" with an empty object name.
            found->append({QStringLiteral("role %1 %2 %3")
                               .arg(int(child->role()))
                               .arg(object ? QString::fromLatin1(object->metaObject()->className())
                                           : QStringLiteral("(cell)"),
                                    object ? object->objectName() : QString()),
                           child->text(QAccessible::Name)});
        }
        collectFocusable(child, found);
    }
}

} // namespace

class TestAccessibility : public QObject
{
    Q_OBJECT

    FakeTray tray;

    // The three stored workspaces, the current one with robots listed.
    std::unique_ptr<ConnectDialog> openListed()
    {
        // Credentials are written before the window opens, so the window starts with all three
        // stored workspaces.
        writeCredentials(threeStored);
        auto window = openWindow(&tray);
        Session *signIn = signInSession(window->current());
        window->current()->name = QStringLiteral("Workspace C");
        const QList<RobotInfo *> robots{
            new RobotInfo(QStringLiteral("r1"), QStringLiteral("Invoices")),
            new RobotInfo(QStringLiteral("r2"), QStringLiteral("Payroll"))};
        // Returns null when the listing fails. Every caller checks the result with QVERIFY, so the
        // test stops there.
        if (!listRobots(window.get(), signIn, robots))
            return nullptr;
        settle();
        return window;
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(resources);
        // Failing here in initTestCase stops every test in the class before any credentials or
        // config are written.
        QVERIFY(qEnvironmentVariableIsSet("LF_TEST_ROOT_DIR"));
    }

    // Config is cleared before each test and dialogs are deleted after it, so windows and stored
    // workspaces don't carry over into the next row.
    void init() { clearConfig(); }

    void cleanup() { deleteDialogs(); }

    void everyControlNamed_data()
    {
        QTest::addColumn<QString>("page");
        QTest::newRow("sign-in") << QStringLiteral("sign-in");
        QTest::newRow("robots, offline page") << QStringLiteral("offline");
        QTest::newRow("log page") << QStringLiteral("log");
    }

    // Each control the keyboard reaches has a name, and no two the same.
    void everyControlNamed()
    {
        QFETCH(QString, page);
        std::unique_ptr<ConnectDialog> window;
        // The sign-in page needs only the stored credentials. The other rows list the robots and
        // select r1, so its session page is what gets walked.
        if (page == QLatin1String("sign-in")) {
            writeCredentials(threeStored);
            window = openWindow(&tray);
        } else {
            window = openListed();
            QVERIFY(window);
            Workspace *ws = window->current();
            selectOnlyRow(ws->tree, rowItem(ws, QStringLiteral("r1")));
            settle();
            if (page == QLatin1String("log")) {
                Session *s = ws->sessions.value(QStringLiteral("r1"));
                QVERIFY(s);
                // The pages are swapped by hand. The offline page is hidden, so collectFocusable
                // skips it and walks the log page instead.
                s->offlinePage->hide();
                s->logPage->show();
            }
        }
        QAccessibleInterface *root = QAccessible::queryAccessibleInterface(window.get());
        QVERIFY(root);
        QList<Focusable> found;
        collectFocusable(root, &found);
        // Requiring more than five controls stops an empty or cut-short walk from passing the
        // checks below without testing anything.
        QVERIFY(found.size() > 5);
        QMap<QString, QString> byName;
        for (const Focusable &f : std::as_const(found)) {
            QVERIFY2(!f.name.trimmed().isEmpty(), qPrintable(f.what));
            // byName keeps the first control seen for each name, so a duplicate's failure message
            // names both controls.
            QVERIFY2(!byName.contains(f.name),
                     qPrintable(f.name + QStringLiteral(": ") + f.what + QStringLiteral(" and ") +
                                byName.value(f.name)));
            byName.insert(f.name, f.what);
        }
    }

    // The workspace buttons by host before sign-in, by name after.
    void workspaceButtonsNamed()
    {
        auto window = openListed();
        QVERIFY(window);
        QStringList names;
        // The first two stored workspaces have no name, so their buttons fall back to the host.
        // The third has the name openListed gave it.
        for (Workspace *ws : barOrder(window.get()))
            names.append(WorkspaceBar::button(ws)->accessibleName());
        QCOMPARE(names,
                 (QStringList{QStringLiteral("a.lumenforge.io"), QStringLiteral("b.lumenforge.io"),
                              QStringLiteral("Workspace C")}));
        // A blank one follows what is typed into its form.
        Workspace *fresh = window->addConnect();
        // A blank entry reads "New workspace" until text is typed into its workspace field. From
        // then on it reads that text.
        QCOMPARE(WorkspaceBar::button(fresh)->accessibleName(), QStringLiteral("New workspace"));
        signInSession(fresh)->workspaceEdit->setText(QStringLiteral("d.lumenforge.io"));
        QCOMPARE(WorkspaceBar::button(fresh)->accessibleName(), QStringLiteral("d.lumenforge.io"));
    }

    // The unread badge says its count as a sentence (its accessible name,
    // whose changes Qt sends as name-change events) and nothing when empty.
    void unreadBadgeSaysItsCount()
    {
        auto window = openListed();
        QVERIFY(window);
        Workspace *ws = window->current();
        QStringList said;
        // Counts 3 and 4 must give sentences. Count 0 must clear the name to an empty string, not
        // say "0 new messages".
        for (int count : {3, 4, 0}) {
            WorkspaceBar::setUnread(ws, count);
            said.append(QAccessible::queryAccessibleInterface(ws->badge)->text(QAccessible::Name));
        }
        QCOMPARE(said, (QStringList{QStringLiteral("3 new messages"),
                                    QStringLiteral("4 new messages"), QString()}));
    }

    void sameNamesToldApart_data()
    {
        // What happens after a blank start: "+" adds a blank entry, "N=host"
        // types a host into the N-th entry's form (1-based), "-N" removes it.
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QStringList>("names"); // the bar's buttons, in order
        // Trace of "+", "+", "-1": the three blanks read blank, blank 2 and blank 3. Removing the
        // first renumbers the others, leaving blank and blank 2.
        const QString blank = QStringLiteral("New workspace");
        QTest::newRow("one blank") << QStringList{} << QStringList{blank};
        QTest::newRow("two blank")
            << QStringList{QStringLiteral("+")} << QStringList{blank, blank + QStringLiteral(" 2")};
        QTest::newRow("three blank")
            << QStringList{QStringLiteral("+"), QStringLiteral("+")}
            << QStringList{blank, blank + QStringLiteral(" 2"), blank + QStringLiteral(" 3")};
        QTest::newRow("the first one typed in")
            << QStringList{QStringLiteral("+"), QStringLiteral("1=d.lumenforge.io")}
            << QStringList{QStringLiteral("d.lumenforge.io"), blank};
        QTest::newRow("the same host twice")
            << QStringList{QStringLiteral("+"), QStringLiteral("1=d.lumenforge.io"),
                           QStringLiteral("2=d.lumenforge.io")}
            << QStringList{QStringLiteral("d.lumenforge.io"), QStringLiteral("d.lumenforge.io 2")};
        QTest::newRow("the first of three removed")
            << QStringList{QStringLiteral("+"), QStringLiteral("+"), QStringLiteral("-1")}
            << QStringList{blank, blank + QStringLiteral(" 2")};
    }

    // Entries that would read the same are numbered from the second on;
    // the buttons still show what they did.
    void sameNamesToldApart()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, names);
        ConnectDialog window(&tray, false);
        settle();
        for (const QString &step : std::as_const(steps)) {
            // The bar is read again before each step. Indices in "-N" and "N=host" refer to the
            // order left by the earlier steps.
            const QList<Workspace *> bar = barOrder(&window);
            if (step == QLatin1String("+")) {
                window.addConnect();
            } else if (step.startsWith(QLatin1Char('-'))) {
                // "-2" gives mid(1) as "2", so the step removes bar.at(1), the second entry.
                window.deleteWorkspace(bar.at(step.mid(1).toInt() - 1), false);
            } else {
                // "2=d.lumenforge.io" splits into n = 2 and the host. section(…, 1) keeps
                // everything after the first '='.
                const int n = step.section(QLatin1Char('='), 0, 0).toInt();
                signInSession(bar.at(n - 1))
                    ->workspaceEdit->setText(step.section(QLatin1Char('='), 1));
            }
            settle();
        }
        QStringList found;
        QStringList shown;
        for (Workspace *ws : barOrder(&window)) {
            found.append(WorkspaceBar::button(ws)->accessibleName());
            shown.append(WorkspaceBar::button(ws)->text());
        }
        QCOMPARE(found, names);
        // Numbering lives only in the accessible name. Every button's visible text stays "WS",
        // whether the names collide or not.
        QCOMPARE(shown, QStringList(names.size(), QStringLiteral("WS")));
    }

    // A robot row's cell and widget say the robot and its state, and follow it.
    void robotRowsSayTheirState()
    {
        auto window = openListed();
        QVERIFY(window);
        Workspace *ws = window->current();
        QTreeWidgetItem *item = rowItem(ws, QStringLiteral("r1"));
        TreeItem *row = treeItemOf(ws->tree, item);
        // The cell text is read from column 0's AccessibleTextRole on every call, so each check
        // sees the row's current state.
        auto cellText = [&] {
            return item->data(0, Qt::AccessibleTextRole).toString();
        };
        QCOMPARE(cellText(), QStringLiteral("Invoices, offline"));
        QCOMPARE(row->accessibleName(), QStringLiteral("Invoices"));
        QCOMPARE(row->accessibleDescription(), QStringLiteral("offline"));

        // With connect disabled and disconnect enabled, the row is in the in-between state it
        // reports as "connecting".
        row->connectAct()->setEnabled(false);
        row->disconnectAct()->setEnabled(true);
        QCOMPARE(cellText(), QStringLiteral("Invoices, connecting"));
        markRowConnected(row, true);
        QCOMPARE(cellText(), QStringLiteral("Invoices, connected"));
        // The lock icon adds ", locked" to both the cell text and the description. The accessible
        // name stays just the robot's name.
        row->setLockIconVisible(true);
        QCOMPARE(cellText(), QStringLiteral("Invoices, connected, locked"));
        QCOMPARE(row->accessibleDescription(), QStringLiteral("connected, locked"));

        // The tree's cell takes its name from the row.
        QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(ws->tree);
        QVERIFY(tree);
        QStringList cells;
        // Only the tree's direct accessible children are walked. The second row's cell still says
        // "Payroll, offline", because only r1 changed.
        for (int i = 0; i < tree->childCount(); ++i)
            cells.append(tree->child(i)->text(QAccessible::Name));
        QVERIFY2(cells.contains(QStringLiteral("Invoices, connected, locked")),
                 qPrintable(cells.join(QLatin1Char('|'))));
        QVERIFY2(cells.contains(QStringLiteral("Payroll, offline")),
                 qPrintable(cells.join(QLatin1Char('|'))));
    }

    // The resize grips and decorative images are neither named nor focusable.
    void decorationsSayNothing()
    {
        auto window = openListed();
        QVERIFY(window);
        const QList<QGrip *> grips = window->findChildren<QGrip *>();
        QCOMPARE(grips.size(), 8);
        // Each grip must be out of the keyboard order and hidden from accessibility: no focus, no
        // name, marked invisible, no role. This also keeps collectFocusable from reporting grips.
        for (QGrip *grip : grips) {
            QCOMPARE(grip->focusPolicy(), Qt::NoFocus);
            QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(grip);
            QVERIFY(iface);
            QVERIFY(iface->text(QAccessible::Name).isEmpty());
            QVERIFY(iface->state().invisible);
            QCOMPARE(iface->role(), QAccessible::NoRole);
        }
    }
};

QTEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
