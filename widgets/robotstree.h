#pragma once

#include <QLabel>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QString>
#include <QTreeWidget>
#include <functional>

class ElidedLabel;
class QAction;
class QMenu;
class QTreeWidgetItem;
class TreeItem;

// The data of a robot row beyond its id (Qt::UserRole).
inline constexpr int RobotNameRole = Qt::UserRole + 1;  // the name its widget shows
inline constexpr int RowPendingRole = Qt::UserRole + 2; // its widget is still to be made

// The robots tree of one workspace: a header row and one row per robot.
//
// A robot row may start without its widget (see newPendingRow): the tree
// makes it, through the row factory, when the row comes into view, and
// treeItemOf() makes it when anyone asks for it. Until then the row draws
// as an empty row of the same height and its cell carries the accessible
// text the widget would give it, so a listing of thousands of robots costs
// an item per robot and a widget per row on screen.
//
// The keyboard opens the current row's menu with the Menu key or Shift+F10.
class TreeWidget : public QTreeWidget
{
    Q_OBJECT

public:
    using QTreeWidget::QTreeWidget;

    // Makes and places (placeRow) the widget of a pending robot row.
    using RowFactory = std::function<TreeItem *(QTreeWidgetItem *)>;
    void setRowFactory(RowFactory factory);

    // The widget of `item`: the one it has, or, for a pending row, the one
    // the factory makes now. Null for rows of other kinds.
    TreeItem *rowWidget(QTreeWidgetItem *item);

    // The size every robot row has: that of the placeholder row, whose
    // widget is a robot row's. Measured once, on first need.
    QSize robotRowSize();

protected:
    void contextMenuEvent(QContextMenuEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // Opens the menu of the current row, below it; false when that row has
    // none (nothing current, or a disabled row).
    bool openCurrentRowMenu();
    // Makes the widgets of the pending rows in the viewport.
    void makeVisibleRows();

    RowFactory factory;
    QSize rowSize;
    bool making = false;
};

// The header row of a robots tree, with the "Connect All" and
// "Disconnect All" menu.
class TreeHeader : public QLabel
{
    Q_OBJECT

public:
    explicit TreeHeader(const QString &title, QWidget *parent = nullptr);

    QLabel *titleLabel() const { return title; }
    QAction *connectAllAction() const { return connectAll; }
    QAction *disconnectAllAction() const { return disconnectAll; }
    QMenu *menu() const { return contextMenu; }

signals:
    void connectAction();
    void disconnectAction();

public slots:
    void connectClicked();
    void disconnectClicked();
    void onContextMenu(QPoint point);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QString style;
    QLabel *title;
    QAction *connectAll;
    QAction *disconnectAll;
    QMenu *contextMenu;
};

// One robot row: lock icon, name and unread badge, with the robot's menu
// (Connect, Logs, Clear, Disconnect, Lock). The name shows as plain text,
// elided to the row's width; nameLabel()->text() is the whole name.
class TreeItem : public QLabel
{
    Q_OBJECT

public:
    explicit TreeItem(const QString &name, QWidget *parent = nullptr);

    void setLockIconVisible(bool visible);
    int newMessageCount() const { return messageCount; }
    // Adds count unread messages: the badge shows the total ("9+" from 10 on)
    // and its tooltip the exact total.
    void addNewMessages(int count);
    void clearNewMessages();

    QLabel *nameLabel() const;
    QLabel *lockIcon() const { return lock; }
    QLabel *badge() const { return badgeLabel; }
    QMenu *menu() const { return contextMenu; }
    QAction *connectAct() const { return connectAction_; }
    QAction *logsAct() const { return logsAction_; }
    QAction *clearAct() const { return clearAction_; }
    QAction *disconnectAct() const { return disconnectAction_; }
    QAction *lockAct() const { return lockAction_; }
    // The menu of a robot with a connection under way or made (`live`:
    // Disconnect and Clear) or without one (Connect). The window calls it
    // when its session's state says so; Connect and Disconnect from the menu
    // do it themselves.
    void showConnection(bool live);

    // What a screen reader says of the row: the robot's name and its state
    // (connected, connecting, offline, locked). The row widget carries it as
    // its accessible name and description, its tree row as its accessible
    // text, so that the tree's cell is named too.
    QString accessibleState() const;
    QString accessibleText() const;
    // The same two for a row in the given state, with or without its widget.
    static QString accessibleState(bool connected, bool connecting, bool locked);
    static QString accessibleText(const QString &name, bool enabled, bool connected,
                                  bool connecting, bool locked);
    // The tree row this widget draws; placeRow() sets it.
    void setRow(const QModelIndex &index);
    void refreshAccessibleText();

signals:
    void connectAction();
    void logsAction();
    void clearAction();
    void disconnectAction();
    void lockAction(bool locked);

public slots:
    void connectClicked();
    void logsClicked();
    void clearClicked();
    void disconnectClicked();
    void lockClicked();
    void onContextMenu(QPoint point);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString style;
    QPersistentModelIndex row;
    QLabel *lock;
    ElidedLabel *name;
    QLabel *badgeLabel;
    int messageCount = 0;
    QAction *connectAction_;
    QAction *logsAction_;
    QAction *clearAction_;
    QAction *disconnectAction_;
    QAction *lockAction_;
    QMenu *contextMenu;
};

// Sets the dynamic property "connected" of the row's name label and re-polishes
// it: the name shows in #fff when connected, #8e9297 when not.
void markRowConnected(TreeItem *row, bool connected);

// The badge text for an unread count: the number below 10, else "9+".
QString badgeText(int count);

// What buildRobotsTree() makes.
struct RobotsTree
{
    TreeWidget *tree = nullptr;                 // no parent: the caller adds it to a layout
    QTreeWidgetItem *headerItem = nullptr;      // the top-level "ROBOTS" row
    TreeHeader *header = nullptr;               // its widget, disabled until sign-in
    QTreeWidgetItem *placeholderItem = nullptr; // the "Connect" row under the header
    TreeItem *placeholder = nullptr;            // its widget, disabled
    QModelIndex headerIndex;                    // model index of headerItem
    QModelIndex placeholderIndex;               // model index of placeholderItem
};

// The style sheet of a robots tree.
QString robotsTreeStyle();

// Builds a workspace's robots tree: the "ROBOTS" header row (not selectable,
// text #c0cdda, disabled header widget) and the disabled "Connect"
// placeholder row under it, with the tree's margins, indentation, font and
// style. onSelectionChanged, when given, is connected to the tree's
// itemSelectionChanged before the placeholder row is selected, so it runs
// once for that selection.
RobotsTree buildRobotsTree(const QFont &font, const std::function<void()> &onSelectionChanged = {});

// Selects item alone in the tree's selection model (clear and select).
void selectOnlyRow(QTreeWidget *tree, QTreeWidgetItem *item);

// Sets `row` as the widget of `item` and gives the row its accessible text.
void placeRow(QTreeWidget *tree, QTreeWidgetItem *item, TreeItem *row);

// A robot row, without a parent, whose widget is made when first needed
// (see TreeWidget): a fresh row of the robot `id` named `name`, offline and,
// when `locked`, in lock mode. The caller adds it under the header row.
QTreeWidgetItem *newPendingRow(TreeWidget *tree, const QString &id, const QString &name,
                               bool locked);

// The row widget of a child row, made now for a pending row; or null.
TreeItem *treeItemOf(QTreeWidget *tree, QTreeWidgetItem *row);
// The row widget of a child row when it has one, never making it.
TreeItem *madeRowOf(QTreeWidget *tree, QTreeWidgetItem *row);

// "Connect All": when headerItem has children, selects each child row alone in
// turn (the last stays selected), then triggers "Connect" on each row whose
// widget exists (a pending row's is made) and whose "Connect" is enabled.
// Hidden rows are included.
void connectAllRows(QTreeWidget *tree, QTreeWidgetItem *headerItem);

// "Disconnect All": triggers "Disconnect" on each child row whose widget
// exists and whose "Disconnect" is enabled (a row still pending has never
// been connected). The selection is left alone.
void disconnectAllRows(QTreeWidget *tree, QTreeWidgetItem *headerItem);
