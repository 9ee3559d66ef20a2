/*
 * Exercises the robots tree widgets: TreeItem rows with a Connect/Logs/Clear/Disconnect/Lock
 * context menu, TreeHeader with its connect-all and disconnect-all menu, the tree that
 * buildRobotsTree assembles, the connectAllRows and disconnectAllRows walks, and rows whose
 * widgets a row factory makes only when they are needed. The statesOf helper and the
 * COMPARE_STATES macro snapshot and check a row's five action enable flags. Fixture rebuilds the
 * tree as it stands after a robot listing. It records, in order, each connect or disconnect signal
 * and the name selected at each selection change, so the walk tests can compare whole sequences.
 * initTestCase loads the resource bundle before any test needs its fonts or icons.
 */
#include "robotstree.h"
#include "styles.h"

#include <QAction>
#include <QFontDatabase>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidgetItem>
#include <QVBoxLayout>

// Enable flags of a row's five menu actions, kept in the same order as the menu shows them.
struct ActionStates
{
    bool connect, logs, clear, disconnect, lock;
};

static ActionStates statesOf(const TreeItem &row)
{
    // The flags are read once, at the call, so a later trigger does not change the returned
    // snapshot.
    return {row.connectAct()->isEnabled(), row.logsAct()->isEnabled(), row.clearAct()->isEnabled(),
            row.disconnectAct()->isEnabled(), row.lockAct()->isEnabled()};
}

// A macro rather than a function, because QCOMPARE returns from the enclosing test on failure. The
// do/while(false) lets it stand as the single statement of an unbraced for loop. For example,
// (true, true, false, false, true) is the state of a disconnected row.
#define COMPARE_STATES(row, c, l, cl, d, lk)                                                       \
    do {                                                                                           \
        const ActionStates s = statesOf(row);                                                      \
        QCOMPARE(s.connect, c);                                                                    \
        QCOMPARE(s.logs, l);                                                                       \
        QCOMPARE(s.clear, cl);                                                                     \
        QCOMPARE(s.disconnect, d);                                                                 \
        QCOMPARE(s.lock, lk);                                                                      \
    } while (false)

static QStringList menuTexts(QMenu *menu)
{
    QStringList texts;
    // Texts come back in menu order, and "(icon shown)" follows any action whose icon the menu
    // would draw. A comparison against bare names therefore also proves that no icon is visible.
    for (QAction *action : menu->actions()) {
        texts << action->text();
        if (action->isIconVisibleInMenu())
            texts << QStringLiteral("(icon shown)");
    }
    return texts;
}

// The selected rows, hidden ones included (QTreeWidget::selectedItems skips
// hidden rows).
static QList<QTreeWidgetItem *> selectedRows(QTreeWidget *tree)
{
    QList<QTreeWidgetItem *> rows;
    for (const QModelIndex &index : tree->selectionModel()->selectedIndexes())
        rows << tree->itemFromIndex(index);
    return rows;
}

// A tree as the window has it after a robot listing: the header row with the
// hidden placeholder and robot rows.
struct Fixture
{
    // Holds what buildRobotsTree returned; the fixture owns the tree and deletes it in the
    // destructor.
    RobotsTree built;
    QList<QTreeWidgetItem *> rows; // robot rows, in order
    QList<TreeItem *> widgets;     // their widgets
    QStringList triggered;         // "connect:<name>" / "disconnect:<name>" in order
    QStringList selections;        // the selected row's name after each change

    explicit Fixture(const QStringList &names)
    {
        // The callback runs on every selection change of the tree. During the build it fires
        // before built is assigned, so it checks built.tree first.
        built = buildRobotsTree(QFont(), [this] {
            if (!built.tree)
                return; // the placeholder's first selection, during the build
            const auto selected = selectedRows(built.tree);
            // Records "?" when zero or several rows are selected, so a walk that selected two rows
            // at once would show up in the list.
            selections << (selected.size() == 1 ? nameOf(selected.first()) : QStringLiteral("?"));
        });
        // An enabled header and a hidden placeholder are the state after a robot listing.
        built.header->setEnabled(true);
        built.placeholderItem->setHidden(true);
        // The placeholder is watched under the name "Connect", which is why "connect:Connect"
        // appears in the walk tests.
        watch(built.placeholder, QStringLiteral("Connect"));
        for (const QString &name : names) {
            auto *item = new QTreeWidgetItem(built.headerItem);
            // The lower-cased name is stored under Qt::UserRole as the row's key; the
            // placeholder's entry stays empty.
            item->setData(0, Qt::UserRole, name.toLower());
            auto *row = new TreeItem(name);
            built.tree->setItemWidget(item, 0, row);
            watch(row, name);
            rows << item;
            widgets << row;
        }
        // Rows must be expanded to take part like listed rows. Clearing the selection, then the
        // recorded names, leaves every test starting from empty lists.
        built.tree->expandAll();
        built.tree->clearSelection();
        selections.clear();
    }
    // Deleting the tree also disposes of its items and the row widgets set on them.
    ~Fixture() { delete built.tree; }

    QString nameOf(QTreeWidgetItem *item) const
    {
        TreeItem *row = treeItemOf(built.tree, item);
        // Rows without a widget read "(no widget)", which lets the walk tests record bare items
        // too.
        return row ? row->nameLabel()->text() : QStringLiteral("(no widget)");
    }

    void watch(TreeItem *row, const QString &name)
    {
        // The row is the connection context, so these lambdas are dropped when the row is
        // destroyed.
        QObject::connect(row, &TreeItem::connectAction, row,
                         [this, name] { triggered << QStringLiteral("connect:") + name; });
        QObject::connect(row, &TreeItem::disconnectAction, row,
                         [this, name] { triggered << QStringLiteral("disconnect:") + name; });
    }
};

class TestRobotsTree : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other slots, so that resource fonts and icons resolve.
    void initTestCase() { Q_INIT_RESOURCE(resources); }

    void semiBoldFontRegistersOnce()
    {
        // Asking for the same font path twice must give the same family both times, and
        // resourceFont must use that family.
        const QString family = resourceFontFamily(semiBoldFontPath());
        QVERIFY(!family.isEmpty());
        QCOMPARE(resourceFontFamily(semiBoldFontPath()), family);
        QCOMPARE(resourceFont(semiBoldFontPath()).family(), family);
        // A path that is no font falls back to the default family.
        QVERIFY(resourceFontFamily(QStringLiteral(":/fonts/OFL.txt")).isEmpty());
        // A resource that is not a font gives an empty family, and resourceFont then falls back to
        // a default QFont's family.
        QCOMPARE(resourceFont(QStringLiteral(":/fonts/OFL.txt")).family(), QFont().family());
    }

    void itemBuilt()
    {
        // Checks a freshly made row: a semi-bold label over a transparent style, a hidden 16x16
        // lock icon, a hidden "0" badge, and the five menu entries.
        TreeItem row(QStringLiteral("Invoice bot"));
        QCOMPARE(row.nameLabel()->text(), QStringLiteral("Invoice bot"));
        QCOMPARE(row.nameLabel()->font().family(), resourceFontFamily(semiBoldFontPath()));
        QCOMPARE(row.styleSheet(), QStringLiteral("QLabel{background-color: transparent; "
                                                  "padding: 0; outline: 0; border: 0}"));
        QVERIFY(row.lockIcon()->isHidden());
        QCOMPARE(row.lockIcon()->toolTip(), QStringLiteral("Locked"));
        QCOMPARE(row.lockIcon()->pixmap().size(), QSize(16, 16));
        QVERIFY(row.badge()->isHidden());
        QCOMPARE(row.badge()->text(), QStringLiteral("0"));
        QVERIFY(row.badge()->styleSheet().endsWith(toolTipStyle()));
        QCOMPARE(row.newMessageCount(), 0);
        QCOMPARE(row.contextMenuPolicy(), Qt::CustomContextMenu);
        QCOMPARE(menuTexts(row.menu()),
                 QStringList({"Connect", "Logs", "Clear", "Disconnect", "Lock"}));
        QCOMPARE(row.menu()->styleSheet(), contextMenuStyle());
        QVERIFY(row.lockAct()->isCheckable());
        QVERIFY(!row.lockAct()->isChecked());
        // A new row can connect, view logs and lock; Clear and Disconnect wait until it is
        // connected.
        COMPARE_STATES(row, true, true, false, false, true);
    }

    void connectAndDisconnectMoveActionStates()
    {
        TreeItem row(QStringLiteral("r"));
        QSignalSpy connects(&row, &TreeItem::connectAction);
        QSignalSpy disconnects(&row, &TreeItem::disconnectAction);
        // The request goes out while the actions still show the old state.
        bool connectEnabledDuringSignal = false;
        // Connected after the spies, it samples the Connect flag while the signal is being
        // emitted.
        connect(&row, &TreeItem::connectAction, this,
                [&] { connectEnabledDuringSignal = row.connectAct()->isEnabled(); });

        row.connectAct()->trigger();
        QCOMPARE(connects.count(), 1);
        QVERIFY(connectEnabledDuringSignal);
        // Once connected, Connect is disabled and Clear and Disconnect become available; Logs and
        // Lock never change.
        COMPARE_STATES(row, false, true, true, true, true);

        row.disconnectAct()->trigger();
        QCOMPARE(disconnects.count(), 1);
        COMPARE_STATES(row, true, true, false, false, true);

        // Restarting a robot: disconnect, then connect again.
        row.connectAct()->trigger();
        row.disconnectAct()->trigger();
        row.connectAct()->trigger();
        QCOMPARE(connects.count(), 3);
        QCOMPARE(disconnects.count(), 2);
        // Three connects and two disconnects leave the row in the connected state.
        COMPARE_STATES(row, false, true, true, true, true);
    }

    void logsAndClearSignal()
    {
        TreeItem row(QStringLiteral("r"));
        QSignalSpy logs(&row, &TreeItem::logsAction);
        QSignalSpy clears(&row, &TreeItem::clearAction);
        row.logsAct()->trigger();
        QCOMPARE(logs.count(), 1);
        QCOMPARE(clears.count(), 0);
        // Clear is only enabled once connected, so Connect is triggered first; Logs must not fire
        // again.
        row.connectAct()->trigger();
        row.clearAct()->trigger();
        QCOMPARE(clears.count(), 1);
        QCOMPARE(logs.count(), 1);
    }

    void lockTogglesTwice()
    {
        TreeItem row(QStringLiteral("r"));
        QSignalSpy locks(&row, &TreeItem::lockAction);
        // Each trigger flips the checked state and swaps the text between Lock and Unlock.
        row.lockAct()->trigger();
        QVERIFY(row.lockAct()->isChecked());
        QCOMPARE(row.lockAct()->text(), QStringLiteral("Unlock"));
        row.lockAct()->trigger();
        QVERIFY(!row.lockAct()->isChecked());
        QCOMPARE(row.lockAct()->text(), QStringLiteral("Lock"));
        QCOMPARE(locks.count(), 2);
        // The signal's first argument carries the new checked state: true, then false.
        QCOMPARE(locks.at(0).at(0).toBool(), true);
        QCOMPARE(locks.at(1).at(0).toBool(), false);

        // The lock icon is driven separately from the Lock action, only through
        // setLockIconVisible.
        row.setLockIconVisible(true);
        QVERIFY(!row.lockIcon()->isHidden());
        row.setLockIconVisible(false);
        QVERIFY(row.lockIcon()->isHidden());
    }

    void badge_data()
    {
        // Each row lists successive additions, the badge text expected and the tooltip expected.
        QTest::addColumn<QList<int>>("additions");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("toolTip");
        QTest::newRow("one") << QList<int>{1} << "1"
                             << "1 new messages";
        QTest::newRow("nine") << QList<int>{9} << "9"
                              << "9 new messages";
        QTest::newRow("ten") << QList<int>{10} << "9+"
                             << "10 new messages";
        // 4 + 5 + 1 = 10. Above nine the badge reads "9+", while the tooltip keeps the exact
        // total.
        QTest::newRow("nine then one") << QList<int>{4, 5, 1} << "9+"
                                       << "10 new messages";
        QTest::newRow("many") << QList<int>{250, 3} << "9+"
                              << "253 new messages";
    }

    void badge()
    {
        QFETCH(QList<int>, additions);
        QFETCH(QString, text);
        QFETCH(QString, toolTip);
        TreeItem row(QStringLiteral("r"));
        int total = 0;
        for (int n : additions) {
            // The additions accumulate, so the count must equal their running sum.
            row.addNewMessages(n);
            total += n;
        }
        QCOMPARE(row.newMessageCount(), total);
        QCOMPARE(row.badge()->text(), text);
        QCOMPARE(row.badge()->toolTip(), toolTip);
        QVERIFY(!row.badge()->isHidden());

        // Clearing resets the count to 0, empties the tooltip and hides the badge again.
        row.clearNewMessages();
        QCOMPARE(row.newMessageCount(), 0);
        QCOMPARE(row.badge()->text(), QStringLiteral("0"));
        QVERIFY(row.badge()->toolTip().isEmpty());
        QVERIFY(row.badge()->isHidden());
    }

    void headerBuiltAndSignals()
    {
        // The header title uses the semi-bold resource font, and its menu holds only the two bulk
        // actions.
        TreeHeader header(QStringLiteral("ROBOTS"));
        QCOMPARE(header.titleLabel()->text(), QStringLiteral("ROBOTS"));
        QCOMPARE(header.titleLabel()->font().family(), resourceFontFamily(semiBoldFontPath()));
        QCOMPARE(menuTexts(header.menu()), QStringList({"Connect All", "Disconnect All"}));
        QCOMPARE(header.contextMenuPolicy(), Qt::CustomContextMenu);
        QSignalSpy connects(&header, &TreeHeader::connectAction);
        QSignalSpy disconnects(&header, &TreeHeader::disconnectAction);
        header.connectAllAction()->trigger();
        header.disconnectAllAction()->trigger();
        // Triggering Disconnect All twice emits twice; repeated requests are not folded into one.
        header.disconnectAllAction()->trigger();
        QCOMPARE(connects.count(), 1);
        QCOMPARE(disconnects.count(), 2);
    }

    // A button release over a row is taken by the row, not handed to the tree.
    void rowsKeepMouseRelease()
    {
        TreeItem row(QStringLiteral("r"));
        TreeHeader header(QStringLiteral("ROBOTS"));
        QLabel plain;
        for (QWidget *w : {static_cast<QWidget *>(&row), static_cast<QWidget *>(&header),
                           static_cast<QWidget *>(&plain)}) {
            // A fresh event for each widget, because the handler's verdict is read from the
            // event's accepted flag. The plain label is the control case and must leave it
            // unaccepted.
            QMouseEvent release(QEvent::MouseButtonRelease, QPointF(2, 2), QPointF(2, 2),
                                Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(w, &release);
            QCOMPARE(release.isAccepted(), w != &plain);
        }
    }

    void builtTree()
    {
        // A named font with a set size lets the check at 310 show that the tree takes the font it
        // was given.
        QFont font(QStringLiteral("Poppins"));
        font.setPointSize(11);
        int selectionChanges = 0;
        RobotsTree built = buildRobotsTree(font, [&] { ++selectionChanges; });
        // The tree comes back without a parent. The unique_ptr deletes it even when a failed
        // QCOMPARE returns early.
        std::unique_ptr<TreeWidget> owner(built.tree);
        TreeWidget *tree = built.tree;

        QVERIFY(!tree->parent());
        QVERIFY(!tree->dragEnabled());
        QCOMPARE(tree->topLevelItemCount(), 1);
        QCOMPARE(tree->topLevelItem(0), built.headerItem);
        // The header row cannot be selected, so selections only ever land on its children.
        QVERIFY(!(built.headerItem->flags() & Qt::ItemIsSelectable));
        QCOMPARE(built.headerItem->foreground(0).color(), QColor(QStringLiteral("#c0cdda")));
        QCOMPARE(tree->itemWidget(built.headerItem, 0), built.header);
        QCOMPARE(built.header->titleLabel()->text(), QStringLiteral("ROBOTS"));
        // Header and placeholder start disabled, unlike in Fixture, which enables the header as
        // after a listing.
        QVERIFY(!built.header->isEnabled());

        QCOMPARE(built.headerItem->childCount(), 1);
        QCOMPARE(built.headerItem->child(0), built.placeholderItem);
        QCOMPARE(treeItemOf(tree, built.placeholderItem), built.placeholder);
        QCOMPARE(built.placeholder->nameLabel()->text(), QStringLiteral("Connect"));
        QVERIFY(!built.placeholder->isEnabled());
        QVERIFY(built.placeholderItem->data(0, Qt::UserRole).toString().isEmpty());

        QCOMPARE(tree->indentation(), 8);
        QVERIFY(tree->isHeaderHidden());
        QVERIFY(built.headerItem->isExpanded());
        QCOMPARE(tree->font(), font);
        QCOMPARE(tree->styleSheet(), robotsTreeStyle());
        QVERIFY(robotsTreeStyle().startsWith(
            QStringLiteral("QTreeWidget{padding: 0px 12px; font-size: 1em; color: #fff; border: "
                           "0; outline: 0; selection-background-color: transparent;  "
                           "selection-color: transparent; show-decoration-selected: 1;")));

        // The build selects the placeholder and fires the callback exactly once. The stored
        // indexes match the items' current indexes.
        QCOMPARE(tree->selectedItems(), QList<QTreeWidgetItem *>{built.placeholderItem});
        QCOMPARE(selectionChanges, 1);
        QCOMPARE(built.headerIndex, tree->indexFromItem(built.headerItem));
        QCOMPARE(built.placeholderIndex, tree->indexFromItem(built.placeholderItem));
    }

    void connectAllWalksSelectionAndSkipsConnected()
    {
        Fixture f({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
        // Setup: Beta's Connect is already disabled, and Gamma is hidden but still a child of the
        // header.
        f.widgets[1]->connectAct()->trigger(); // Beta is already connected
        f.rows[2]->setHidden(true);            // Gamma is no longer listed
        f.triggered.clear();

        // Created after the setup trigger, so it counts only what the walk emits.
        QSignalSpy betaConnects(f.widgets[1], &TreeItem::connectAction);
        connectAllRows(f.built.tree, f.built.headerItem);

        // The walk selects every child in order, the hidden Gamma included, and leaves the last
        // child selected.
        QCOMPARE(f.selections, QStringList({"Connect", "Alpha", "Beta", "Gamma"}));
        QCOMPARE(selectedRows(f.built.tree), QList<QTreeWidgetItem *>{f.rows[2]});
        // The placeholder's own Connect stays enabled, so it is walked too.
        QCOMPARE(f.triggered, QStringList({"connect:Connect", "connect:Alpha", "connect:Gamma"}));
        // Beta's Connect is disabled, so the walk selects it but emits nothing for it.
        QCOMPARE(betaConnects.count(), 0);
    }

    // Selecting a row lets the window set that robot up before anything is
    // connected: every selection comes before the first connect.
    void connectAllSelectsBeforeConnecting()
    {
        Fixture f({QStringLiteral("Alpha"), QStringLiteral("Beta")});
        QStringList order;
        // Every selection change and every connect is appended to one shared list, so their
        // relative order can be checked.
        connect(f.built.tree, &QTreeWidget::itemSelectionChanged, this,
                [&] { order << QStringLiteral("select"); });
        // Only the listed rows are hooked, not the placeholder. That gives three selects
        // (placeholder, Alpha, Beta) but just two connects.
        for (TreeItem *row : f.widgets)
            connect(row, &TreeItem::connectAction, this,
                    [&] { order << QStringLiteral("connect"); });
        connectAllRows(f.built.tree, f.built.headerItem);
        QCOMPARE(order, QStringList({"select", "select", "select", "connect", "connect"}));
    }

    void connectAllSkipsRowsWithoutWidget()
    {
        Fixture f({QStringLiteral("Alpha")});
        // An item with no widget set on it is appended to the header.
        auto *bare = new QTreeWidgetItem(f.built.headerItem);
        connectAllRows(f.built.tree, f.built.headerItem);
        // The bare item is still selected in turn but triggers nothing, and it remains selected as
        // the last child.
        QCOMPARE(f.selections, QStringList({"Connect", "Alpha", "(no widget)"}));
        QCOMPARE(f.triggered, QStringList({"connect:Connect", "connect:Alpha"}));
        QCOMPARE(selectedRows(f.built.tree), QList<QTreeWidgetItem *>{bare});
    }

    void connectAllOnEmptyHeaderDoesNothing()
    {
        Fixture f({});
        // With the placeholder deleted, the header has no children left to walk.
        delete f.built.placeholderItem;
        QCOMPARE(f.built.headerItem->childCount(), 0);
        f.selections.clear();
        connectAllRows(f.built.tree, f.built.headerItem);
        disconnectAllRows(f.built.tree, f.built.headerItem);
        QVERIFY(f.selections.isEmpty());
        QVERIFY(f.triggered.isEmpty());
        // With a null header both calls are only required to return; nothing is recorded.
        connectAllRows(f.built.tree, nullptr);
        disconnectAllRows(f.built.tree, nullptr);
    }

    void disconnectAllWithNothingConnected()
    {
        Fixture f({QStringLiteral("Alpha"), QStringLiteral("Beta")});
        // A row is selected first so that any selection change by the walk would be recorded.
        selectOnlyRow(f.built.tree, f.rows[0]);
        f.selections.clear();
        disconnectAllRows(f.built.tree, f.built.headerItem);
        QVERIFY(f.triggered.isEmpty());
        QVERIFY(f.selections.isEmpty());
        // No row changes state, and nothing is emitted or selected.
        for (TreeItem *row : f.widgets)
            COMPARE_STATES(*row, true, true, false, false, true);
    }

    void disconnectAllTriggersConnectedRowsOnly()
    {
        Fixture f({QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("Gamma")});
        f.widgets[0]->connectAct()->trigger();
        f.widgets[2]->connectAct()->trigger();
        // Setup: Alpha and Gamma are connected, Gamma is hidden, and Beta holds the selection.
        f.rows[2]->setHidden(true);
        selectOnlyRow(f.built.tree, f.rows[1]);
        f.triggered.clear();
        f.selections.clear();

        disconnectAllRows(f.built.tree, f.built.headerItem);
        // Only connected rows are triggered, the hidden Gamma included.
        QCOMPARE(f.triggered, QStringList({"disconnect:Alpha", "disconnect:Gamma"}));
        QVERIFY(f.selections.isEmpty());
        // Unlike connect-all, the disconnect walk leaves the selection alone.
        QCOMPARE(selectedRows(f.built.tree), QList<QTreeWidgetItem *>{f.rows[1]});
        // Every row ends in the disconnected state, including ones that were never connected.
        for (TreeItem *row : f.widgets)
            COMPARE_STATES(*row, true, true, false, false, true);
    }

    // Rows listed as pending get their widgets when they come into view or
    // are asked for, and look and read as rows made at once do.
    void pendingRowsMadeInViewAndOnDemand_data()
    {
        QTest::addColumn<bool>("locked");
        QTest::newRow("offline") << false;
        QTest::newRow("locked") << true;
    }
    void pendingRowsMadeInViewAndOnDemand()
    {
        QFETCH(bool, locked);
        // 200 rows are far more than a 240-pixel-high window can show, so most must stay unmade.
        constexpr int Rows = 200;
        QWidget window;
        window.resize(300, 240);
        auto *layout = new QVBoxLayout(&window);
        RobotsTree built = buildRobotsTree(semiBoldFont());
        TreeWidget *tree = built.tree;
        built.header->setEnabled(true);
        layout->addWidget(tree);
        int made = 0;
        // Builds a row as rows usually are: named from RobotNameRole, marked disconnected, locked
        // if requested, then placed. made counts each call.
        tree->setRowFactory([&](QTreeWidgetItem *item) {
            ++made;
            auto *row = new TreeItem(item->data(0, RobotNameRole).toString(), tree->viewport());
            markRowConnected(row, false);
            if (locked)
                row->setLockIconVisible(true);
            placeRow(tree, item, row);
            return row;
        });
        // One row made the way rows always were, for comparison.
        auto *eager = new QTreeWidgetItem(built.headerItem);
        eager->setData(0, Qt::UserRole, QStringLiteral("eager"));
        auto *eagerRow = new TreeItem(QStringLiteral("Eager"), tree->viewport());
        placeRow(tree, eager, eagerRow);
        QList<QTreeWidgetItem *> rows;
        for (int i = 0; i < Rows; ++i)
            rows << newPendingRow(tree, QStringLiteral("r%1").arg(i),
                                  QStringLiteral("Robot %1").arg(i), locked);
        // Adding and expanding the pending rows must not invoke the factory at all.
        built.headerItem->addChildren(rows);
        tree->expandAll();
        QCOMPARE(made, 0);
        const QString expectedText = locked ? QStringLiteral("Robot 7, offline, locked")
                                            : QStringLiteral("Robot 7, offline");
        // Accessible text exists before any widget does. For row 7 it reads "Robot 7, offline",
        // with ", locked" appended in the locked case.
        QCOMPARE(rows[7]->data(0, Qt::AccessibleTextRole).toString(), expectedText);

        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Widgets are only made once the window is exposed, so the check polls the event loop
        // until at least one appears.
        QTRY_VERIFY(made > 0);
        QCoreApplication::processEvents();
        const int height = tree->visualItemRect(eager).height();
        QVERIFY(height > 0);
        // Where a row's widget sits within its row (the item's padding).
        const QRect eagerRect = tree->visualItemRect(eager);
        // Each side's gap between the eager widget and its item rectangle. Made rows must sit at
        // the same inset.
        const QMargins inset(eagerRow->geometry().left() - eagerRect.left(),
                             eagerRow->geometry().top() - eagerRect.top(),
                             eagerRect.right() - eagerRow->geometry().right(),
                             eagerRect.bottom() - eagerRow->geometry().bottom());
        // The placeholder and every pending row must share the eager row's height.
        QCOMPARE(tree->visualItemRect(built.placeholderItem).height(), height);
        const QRect view = tree->viewport()->rect();
        for (QTreeWidgetItem *item : rows) {
            const QRect rect = tree->visualItemRect(item);
            QCOMPARE(rect.height(), height);
            // Every row in view has its widget, drawn over the row; none below.
            if (rect.intersects(view)) {
                TreeItem *row = madeRowOf(tree, item);
                QVERIFY(row);
                // Geometry may settle over later events, so it is polled.
                QTRY_COMPARE(row->geometry(), rect.marginsRemoved(inset));
            } else {
                QVERIFY(!madeRowOf(tree, item));
            }
        }
        // Fewer than 100 of the 200 rows may be made by showing the view alone.
        QVERIFY(made < Rows / 2);

        // Asked for, a row far down is made then, alone, and reads the same.
        const int before = made;
        // treeItemOf makes an unmade row on demand, exactly once: a second call returns the same
        // widget and makes nothing.
        TreeItem *far = treeItemOf(tree, rows[Rows - 3]);
        QVERIFY(far);
        QCOMPARE(made, before + 1);
        QCOMPARE(treeItemOf(tree, rows[Rows - 3]), far);
        QCOMPARE(made, before + 1);
        QCOMPARE(far->nameLabel()->text(), QStringLiteral("Robot %1").arg(Rows - 3));
        QCOMPARE(far->accessibleText(), rows[Rows - 3]->data(0, Qt::AccessibleTextRole).toString());
        // Row 196, next to the requested row 197, stays unmade, so a request makes only the row
        // asked for.
        QVERIFY(!madeRowOf(tree, rows[Rows - 4]));

        // Scrolled to the end, the rows that come into view are made.
        tree->scrollToItem(rows.last());
        // Processing events after the scroll lets the rows that now show be made and positioned.
        QCoreApplication::processEvents();
        QVERIFY(madeRowOf(tree, rows.last()));
        QVERIFY(madeRowOf(tree, rows[Rows - 2]));
        QTRY_COMPARE(madeRowOf(tree, rows.last())->geometry(),
                     tree->visualItemRect(rows.last()).marginsRemoved(inset));
        delete tree;
    }

    void connectedPropertyColoursName()
    {
        TreeItem row(QStringLiteral("Robot"));
        row.resize(200, 30);
        auto nameColour = [&] {
            return row.nameLabel()->palette().color(row.nameLabel()->foregroundRole());
        };
        // Polishing applies the style sheet, so the palette reflects it before the colour is read.
        row.ensurePolished();
        markRowConnected(&row, false);
        // The name is greyed while disconnected and turns white once markRowConnected(true) is
        // applied.
        QCOMPARE(nameColour(), QColor(QStringLiteral("#8e9297")));
        markRowConnected(&row, true);
        QCOMPARE(nameColour(), QColor(QStringLiteral("#fff")));
    }
};

// Creates the application and runs the private slots; the moc include is needed because the
// Q_OBJECT class is defined in this file.
QTEST_MAIN(TestRobotsTree)
#include "tst_robotstree.moc"
