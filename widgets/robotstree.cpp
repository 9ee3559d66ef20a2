/*
 * Builds and drives the robots listing: a tree with a ROBOTS header row and robot rows beneath it,
 * each shown by a transparent widget placed over its cell. Robot rows may be added as pending
 * items that carry only an id, name, accessible text and size hint. TreeWidget makes their widgets
 * through the row factory when they come into view, when their menu is opened from the keyboard,
 * or when Connect All reaches them. Each TreeItem turns its menu actions into signals and keeps
 * its accessible name, its description and the model's accessible text in step with its connection
 * and lock state.
 */
#include "robotstree.h"

#include "elidedtext.h"
#include "hidpi.h"
#include "styles.h"
#include "windowtext.h"

#include <QAccessible>
#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMenu>
#include <QPixmap>
#include <QStyle>
#include <QTreeWidgetItem>

// Transparent and without padding or border, so the tree's item hover and selection backgrounds
// from robotsTreeStyle show through the row widgets.
static QString rowStyle()
{
    return QStringLiteral(
        "QLabel{background-color: transparent; padding: 0; outline: 0; border: 0}");
}

static QAction *menuAction(const QString &text, QObject *parent)
{
    auto *action = new QAction(text, parent);
    action->setIconVisibleInMenu(false);
    return action;
}

void TreeWidget::contextMenuEvent(QContextMenuEvent *event)
{
    // The rows take the pointer's requests themselves; the Menu key comes
    // here, to the tree that has the keyboard.
    if (event->reason() == QContextMenuEvent::Keyboard && openCurrentRowMenu()) {
        event->accept();
        return;
    }
    // No menu was opened (no current item, a hidden or disabled row, or a widget of neither row
    // type), so the tree handles the event.
    QTreeWidget::contextMenuEvent(event);
}

void TreeWidget::keyPressEvent(QKeyEvent *event)
{
    // Only Shift on its own counts; with another modifier held as well, the key goes on to the
    // tree.
    if (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier &&
        openCurrentRowMenu()) {
        event->accept();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

// Opens the current row's menu just below the row and returns true, or returns false when there is
// no menu to open.
bool TreeWidget::openCurrentRowMenu()
{
    QTreeWidgetItem *item = currentItem();
    QWidget *row = nullptr;
    if (item && !item->isHidden()) {
        // A robot row far down a long listing may have no widget yet.
        row = rowWidget(item);
        // rowWidget yields only TreeItem rows; the header's TreeHeader is found through
        // itemWidget.
        if (!row)
            row = itemWidget(item, 0);
    }
    // At build both the header and the placeholder are disabled, so neither opens a menu from the
    // keyboard until it is enabled.
    if (!row || !row->isEnabled())
        return false;
    scrollToItem(item);
    // The row's bottom-left corner in its own coordinates, so the menu appears under the row
    // rather than where the pointer is.
    const QPoint below(0, row->height());
    if (auto *robot = qobject_cast<TreeItem *>(row)) {
        robot->onContextMenu(below);
        return true;
    }
    if (auto *header = qobject_cast<TreeHeader *>(row)) {
        header->onContextMenu(below);
        return true;
    }
    return false;
}

TreeHeader::TreeHeader(const QString &titleText, QWidget *parent)
    : QLabel(parent), style(rowStyle())
{
    setStyleSheet(style);

    title = new QLabel(titleText, this);
    title->setFont(semiBoldFont());
    title->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    title->setStyleSheet(QStringLiteral("QLabel{background-color: transparent; color: #fff; "
                                        "text-align: left; font-size: 1em; border: 0; "
                                        "outline: 0;}"));

    connectAll = menuAction(tr("Connect All"), this);
    disconnectAll = menuAction(tr("Disconnect All"), this);
    contextMenu = new QMenu(this);
    contextMenu->setStyleSheet(contextMenuStyle());
    contextMenu->addAction(connectAll);
    contextMenu->addAction(disconnectAll);
    connect(connectAll, &QAction::triggered, this, &TreeHeader::connectClicked);
    connect(disconnectAll, &QAction::triggered, this, &TreeHeader::disconnectClicked);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(title);

    // With a custom policy, a right click emits customContextMenuRequested with the point in this
    // widget's coordinates, which onContextMenu maps to the screen.
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &TreeHeader::onContextMenu);
}

void TreeHeader::connectClicked()
{
    emit connectAction();
}

void TreeHeader::disconnectClicked()
{
    emit disconnectAction();
}

// exec runs until the menu closes; a chosen action has emitted its signal by the time it returns.
void TreeHeader::onContextMenu(QPoint point)
{
    contextMenu->exec(mapToGlobal(point));
}

void TreeHeader::mouseReleaseEvent(QMouseEvent *event)
{
    // Accepted here, so a release over the row is not handed on to the tree.
    Q_UNUSED(event);
}

TreeItem::TreeItem(const QString &robotName, QWidget *parent) : QLabel(parent), style(rowStyle())
{
    setStyleSheet(style);
    const QFont font = semiBoldFont();

    lock = new QLabel(this);
    // 16 logical pixels at the screen's device pixel ratio; hidden until setLockIconVisible shows
    // it.
    lock->setPixmap(HiDpi::pixmap(QStringLiteral(":/images/lock.png"), QSize(16, 16)));
    lock->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    lock->setFixedWidth(16);
    lock->setToolTip(tr("Locked"));
    lock->hide();

    // The name comes from the robot program: plain text, elided to the row.
    name = new ElidedLabel(robotName, this);
    name->setFont(font);
    // The text colour follows the dynamic property connected through these selectors;
    // markRowConnected sets that property and re-polishes the label.
    name->setStyleSheet(QStringLiteral(
        "QLabel{background-color: transparent; color: #fff; text-align: left; font-size: 1em; "
        "border: 0; outline: 0;} QLabel[connected=\"true\"]{color: #fff;} "
        "QLabel[connected=\"false\"]{color: #8e9297;}"));

    badgeLabel = new QLabel(QStringLiteral("0"), this);
    badgeLabel->setFont(font);
    badgeLabel->setStyleSheet(QStringLiteral("QLabel{background-color: #ff5341; border-radius: "
                                             "10px; color: #ecf2f5; max-width: 20px;}") +
                              toolTipStyle());
    badgeLabel->setAlignment(Qt::AlignCenter);
    badgeLabel->hide();

    connectAction_ = menuAction(tr("Connect"), this);
    logsAction_ = menuAction(tr("Logs"), this);
    clearAction_ = menuAction(tr("Clear"), this);
    // A new row starts offline: only Connect, Logs and Lock are enabled.
    clearAction_->setEnabled(false);
    disconnectAction_ = menuAction(tr("Disconnect"), this);
    disconnectAction_->setEnabled(false);
    lockAction_ = menuAction(tr("Lock"), this);
    lockAction_->setCheckable(true);
    lockAction_->setChecked(false);

    contextMenu = new QMenu(this);
    contextMenu->setStyleSheet(contextMenuStyle());
    contextMenu->addAction(connectAction_);
    contextMenu->addAction(logsAction_);
    contextMenu->addAction(clearAction_);
    contextMenu->addAction(disconnectAction_);
    contextMenu->addAction(lockAction_);

    connect(connectAction_, &QAction::triggered, this, &TreeItem::connectClicked);
    connect(logsAction_, &QAction::triggered, this, &TreeItem::logsClicked);
    connect(clearAction_, &QAction::triggered, this, &TreeItem::clearClicked);
    connect(disconnectAction_, &QAction::triggered, this, &TreeItem::disconnectClicked);
    connect(lockAction_, &QAction::triggered, this, &TreeItem::lockClicked);
    // Whoever moves the actions moves the state a screen reader is told.
    for (QAction *action : {connectAction_, disconnectAction_, lockAction_})
        connect(action, &QAction::changed, this, &TreeItem::refreshAccessibleText);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lock);
    layout->addWidget(name);
    layout->addWidget(badgeLabel);

    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &TreeItem::onContextMenu);
}

QLabel *TreeItem::nameLabel() const
{
    return name;
}

// Whether the icon shows is the locked part of the accessible state.
void TreeItem::setLockIconVisible(bool visible)
{
    lock->setVisible(visible);
    refreshAccessibleText();
}

// Connected wins over connecting: (false, true, true) gives "connecting, locked", and (true, true,
// false) gives "connected".
QString TreeItem::accessibleState(bool connected, bool connecting, bool locked)
{
    QString state;
    if (connected)
        state = tr("connected");
    else if (connecting)
        state = tr("connecting");
    else
        state = tr("offline");
    if (locked)
        state += QStringLiteral(", ") + tr("locked");
    return state;
}

QString TreeItem::accessibleText(const QString &name, bool enabled, bool connected, bool connecting,
                                 bool locked)
{
    // A disabled row (the placeholder before sign-in) has no robot state.
    if (!enabled)
        return name;
    return name + QStringLiteral(", ") + accessibleState(connected, connecting, locked);
}

// Connecting covers the span after Connect was chosen and before markRowConnected: Connect is
// disabled and Disconnect enabled while the name's connected property is still false.
QString TreeItem::accessibleState() const
{
    return accessibleState(name->property("connected").toBool(),
                           !connectAction_->isEnabled() && disconnectAction_->isEnabled(),
                           !lock->isHidden());
}

QString TreeItem::accessibleText() const
{
    return accessibleText(name->text(), isEnabled(), name->property("connected").toBool(),
                          !connectAction_->isEnabled() && disconnectAction_->isEnabled(),
                          !lock->isHidden());
}

// The index is where refreshAccessibleText writes the row's text into the tree's model; before a
// row is set, only the widget's own name and description change.
void TreeItem::setRow(const QModelIndex &index)
{
    row = index;
    refreshAccessibleText();
}

// The widget's accessible name is the robot name and its description the state, which is empty for
// a disabled row; each is set only when it differs.
void TreeItem::refreshAccessibleText()
{
    const QString text = accessibleText();
    if (accessibleName() != name->text())
        setAccessibleName(name->text());
    const QString state = isEnabled() ? accessibleState() : QString();
    if (accessibleDescription() != state)
        setAccessibleDescription(state);
    // Without a row, or when the model already holds this text, nothing is written and no event is
    // sent.
    if (!row.isValid() || row.data(Qt::AccessibleTextRole).toString() == text)
        return;
    // The cell's name changes with the model's data; the tree tells
    // assistive technology of the change itself.
    const_cast<QAbstractItemModel *>(row.model())->setData(row, text, Qt::AccessibleTextRole);
    // The event is built and sent only while an accessibility client is active.
    if (QAccessible::isActive()) {
        QAccessibleEvent changed(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&changed);
    }
}

void TreeItem::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // Enabling or disabling the row switches its text between the name alone and the name with its
    // state.
    if (event->type() == QEvent::EnabledChange)
        refreshAccessibleText();
}

QString badgeText(int count)
{
    // 3 gives "3", 9 gives "9", and 10 or more gives "9+".
    return count < 10 ? QString::number(count) : QStringLiteral("9+");
}

void TreeItem::addNewMessages(int count)
{
    // Counts add up across calls; the tooltip gives the full count even where the badge shows 9+.
    messageCount += count;
    badgeLabel->setText(badgeText(messageCount));
    badgeLabel->show();
    badgeLabel->setToolTip(tr("%1 new messages").arg(messageCount));
}

void TreeItem::clearNewMessages()
{
    messageCount = 0;
    // Back to the constructor's state: text 0, no tooltip, hidden.
    badgeLabel->setText(QStringLiteral("0"));
    badgeLabel->setToolTip(QString());
    badgeLabel->hide();
}

void markRowConnected(TreeItem *row, bool connected)
{
    QLabel *label = row->nameLabel();
    // A changed dynamic property does not restyle a widget by itself; unpolish and polish make the
    // name label's [connected=...] selectors apply again.
    label->setProperty("connected", connected);
    label->style()->unpolish(label);
    label->style()->polish(label);
    row->refreshAccessibleText();
}

void TreeItem::showConnection(bool live)
{
    // Each setEnabled that changes Connect or Disconnect emits QAction::changed, which the
    // constructor connects to refreshAccessibleText.
    connectAction_->setEnabled(!live);
    clearAction_->setEnabled(live);
    disconnectAction_->setEnabled(live);
}

void TreeItem::connectClicked()
{
    // The signal goes out before the actions change; the row then reads as connecting until
    // markRowConnected marks it connected.
    emit connectAction();
    showConnection(true);
}

void TreeItem::logsClicked()
{
    emit logsAction();
}

void TreeItem::clearClicked()
{
    emit clearAction();
}

void TreeItem::disconnectClicked()
{
    // Afterwards Connect is enabled and Disconnect is not, so the row reads as offline once its
    // name is also marked not connected.
    emit disconnectAction();
    showConnection(false);
}

void TreeItem::lockClicked()
{
    // A checkable action toggles before triggered is emitted, so this is already the new state,
    // and the text offers the opposite step.
    const bool checked = lockAction_->isChecked();
    lockAction_->setText(checked ? tr("Unlock") : tr("Lock"));
    emit lockAction(checked);
}

void TreeItem::onContextMenu(QPoint point)
{
    contextMenu->exec(mapToGlobal(point));
}

void TreeItem::mouseReleaseEvent(QMouseEvent *event)
{
    // Accepted here, so a release over the row is not handed on to the tree.
    Q_UNUSED(event);
}

QString robotsTreeStyle()
{
    // The built-in selection colours are transparent, so selected and hovered rows show only
    // through the ::item backgrounds.
    return QStringLiteral(
        "QTreeWidget{padding: 0px 12px; font-size: 1em; color: #fff; border: 0; outline: 0; "
        "selection-background-color: transparent;  selection-color: transparent; "
        "show-decoration-selected: 1; background-color: transparent; } "
        "QTreeWidget::item{padding: 6px; margin: 1px; outline: 0; border-radius: 4px} "
        "QTreeWidget::item::hover{background-color: #34373c;} "
        "QTreeWidget::item::selected{background-color: #393c43;} ");
}

RobotsTree buildRobotsTree(const QFont &font, const std::function<void()> &onSelectionChanged)
{
    RobotsTree built;
    auto *tree = new TreeWidget;
    tree->setDragEnabled(false);
    // Font and style first: the row widgets added below are then styled
    // once, not again when the tree's style sheet arrives.
    tree->setContentsMargins(8, 8, 8, 8);
    tree->setIndentation(8);
    tree->setHeaderHidden(true);
    tree->setFont(font);
    tree->setStyleSheet(robotsTreeStyle());
    tree->setAccessibleName(WindowText::tr("Robots"));
    built.tree = tree;

    auto *headerItem = new QTreeWidgetItem(tree);
    // The header row cannot be selected, so only robot rows can become the selection.
    headerItem->setFlags(headerItem->flags() & ~Qt::ItemIsSelectable);
    headerItem->setForeground(0, QColor(QStringLiteral("#c0cdda")));
    // Made children of the viewport at once, where setItemWidget puts them,
    // so that they are styled in place a single time.
    auto *header = new TreeHeader(WindowText::tr("ROBOTS"), tree->viewport());
    tree->setItemWidget(headerItem, 0, header);
    // A widget in the cell gives the item no text of its own; the accessible text role names the
    // row to assistive technology.
    headerItem->setData(0, Qt::AccessibleTextRole, header->titleLabel()->text());
    // A disabled widget receives no mouse or keyboard input, so Connect All and Disconnect All
    // stay out of reach until the header is enabled.
    header->setEnabled(false);
    built.headerItem = headerItem;
    built.header = header;

    auto *placeholderItem = new QTreeWidgetItem(headerItem);
    auto *placeholder = new TreeItem(WindowText::tr("Connect"), tree->viewport());
    placeRow(tree, placeholderItem, placeholder);
    // placeRow first writes the name with the offline state; disabling the row then runs
    // changeEvent, which rewrites the text as the name alone.
    placeholder->setEnabled(false);
    built.placeholderItem = placeholderItem;
    built.placeholder = placeholder;

    // The header stays expanded, so the placeholder and any later children show.
    tree->expandAll();

    // Connected before the first selection, so the callback also runs for the placeholder's
    // selection just below; with the tree as context object, the connection ends with the tree.
    if (onSelectionChanged)
        QObject::connect(tree, &QTreeWidget::itemSelectionChanged, tree, onSelectionChanged);
    selectOnlyRow(tree, placeholderItem);

    built.headerIndex = tree->indexFromItem(headerItem);
    built.placeholderIndex = tree->indexFromItem(placeholderItem);
    return built;
}

void selectOnlyRow(QTreeWidget *tree, QTreeWidgetItem *item)
{
    // ClearAndSelect leaves exactly this row selected; the current item is not changed.
    tree->selectionModel()->select(tree->indexFromItem(item), QItemSelectionModel::ClearAndSelect);
}

void placeRow(QTreeWidget *tree, QTreeWidgetItem *item, TreeItem *row)
{
    tree->setItemWidget(item, 0, row);
    // setRow runs right after placement, so the item's accessible text matches the widget from the
    // start.
    row->setRow(tree->indexFromItem(item));
}

TreeItem *madeRowOf(QTreeWidget *tree, QTreeWidgetItem *row)
{
    // Null for a null item, an item without a widget, or a widget that is not a TreeItem, such as
    // the header; it never makes a widget.
    return row ? qobject_cast<TreeItem *>(tree->itemWidget(row, 0)) : nullptr;
}

TreeItem *treeItemOf(QTreeWidget *tree, QTreeWidgetItem *row)
{
    // A TreeWidget makes a pending row's widget here; a plain QTreeWidget only finds one already
    // placed.
    if (auto *own = qobject_cast<TreeWidget *>(tree))
        return own->rowWidget(row);
    return madeRowOf(tree, row);
}

QTreeWidgetItem *newPendingRow(TreeWidget *tree, const QString &id, const QString &name,
                               bool locked)
{
    // Created without a parent, so the caller inserts it; Qt::UserRole holds the id.
    auto *item = new QTreeWidgetItem;
    item->setData(0, Qt::UserRole, id);
    item->setData(0, RobotNameRole, name);
    item->setData(0, RowPendingRole, true);
    // What the widget will say once made: a fresh row is offline.
    item->setData(0, Qt::AccessibleTextRole,
                  TreeItem::accessibleText(name, true, false, false, locked));
    // The placeholder row's measured size lets the pending row take its final height in the layout
    // before it has a widget; no size is set while that size is invalid.
    const QSize size = tree->robotRowSize();
    if (size.isValid())
        item->setData(0, Qt::SizeHintRole, size);
    return item;
}

void TreeWidget::setRowFactory(RowFactory rowFactory)
{
    factory = std::move(rowFactory);
}

TreeItem *TreeWidget::rowWidget(QTreeWidgetItem *item)
{
    if (!item)
        return nullptr;
    if (TreeItem *made = madeRowOf(this, item))
        return made;
    if (!factory || !item->data(0, RowPendingRole).toBool())
        return nullptr;
    // The pending mark is cleared before the factory runs, so if the factory's work leads back to
    // this item, no second widget is made.
    item->setData(0, RowPendingRole, QVariant());
    return factory(item);
}

QSize TreeWidget::robotRowSize()
{
    // Measured once and then cached; until the placeholder has its widget the result is invalid
    // and nothing is cached.
    if (rowSize.isValid())
        return rowSize;
    QTreeWidgetItem *header = topLevelItem(0);
    QTreeWidgetItem *placeholder = header ? header->child(0) : nullptr;
    TreeItem *row = madeRowOf(this, placeholder);
    if (!row)
        return {};
    // The row's height follows its widget's styled size hint.
    row->ensurePolished();
    const QModelIndex index = indexFromItem(placeholder);
    // The width comes from the view's size hint for the cell and the height from the tree's row
    // size hint for that index.
    rowSize = QSize(sizeHintForIndex(index).width(), indexRowSizeHint(index));
    return rowSize;
}

void TreeWidget::makeVisibleRows()
{
    // making blocks re-entry from the layouts that placing rows starts; a hidden tree, or one
    // without a factory, makes nothing.
    if (making || !factory || !isVisible())
        return;
    making = true;
    const int bottom = viewport()->height();
    QTreeWidgetItem *item = nullptr;
    // The first row in view; a margin between rows is not one.
    for (int y = 0; !item && y < 8; y += 2)
        item = itemAt(viewport()->width() / 2, y);
    // Found first, made after: a row placed asks for a layout of the whole
    // tree, which the walk would otherwise run again for every row.
    QList<QTreeWidgetItem *> inView;
    // itemBelow walks the rows as shown, skipping children of collapsed items, down to the first
    // row whose top lies past the viewport's bottom.
    for (; item; item = itemBelow(item)) {
        if (visualItemRect(item).top() > bottom)
            break;
        if (item->data(0, RowPendingRole).toBool())
            inView.append(item);
    }
    for (QTreeWidgetItem *pending : std::as_const(inView))
        rowWidget(pending);
    making = false;
}

void TreeWidget::updateGeometries()
{
    QTreeWidget::updateGeometries();
    // After the base class lays out, rows that a resize or a new item brought into view get their
    // widgets.
    makeVisibleRows();
}

void TreeWidget::scrollContentsBy(int dx, int dy)
{
    QTreeWidget::scrollContentsBy(dx, dy);
    // After the scroll, the rows now in view get their widgets.
    makeVisibleRows();
}

void TreeWidget::paintEvent(QPaintEvent *event)
{
    // Rows that came into view in a way nothing above saw are made before
    // the view draws them.
    executeDelayedItemsLayout();
    // executeDelayedItemsLayout, just above, brings the item rects up to date before the walk.
    makeVisibleRows();
    QTreeWidget::paintEvent(event);
}

void connectAllRows(QTreeWidget *tree, QTreeWidgetItem *headerItem)
{
    // Nothing happens for a missing tree or header, or for a header without rows.
    if (!tree || !headerItem || headerItem->childCount() == 0)
        return;
    // Selecting each row lets the window set up that robot's session first.
    for (int i = 0; i < headerItem->childCount(); ++i)
        selectOnlyRow(tree, headerItem->child(i));
    // On a TreeWidget, treeItemOf makes pending rows, so they can be connected too. Rows whose
    // Connect is disabled (connected or connecting) are skipped, and triggering runs
    // connectClicked, which disables it.
    for (int i = 0; i < headerItem->childCount(); ++i) {
        TreeItem *row = treeItemOf(tree, headerItem->child(i));
        if (row && row->connectAct()->isEnabled())
            row->connectAct()->trigger();
    }
}

void disconnectAllRows(QTreeWidget *tree, QTreeWidgetItem *headerItem)
{
    if (!tree || !headerItem)
        return;
    // madeRowOf leaves pending rows unmade and untouched; only rows whose Disconnect is enabled
    // are triggered.
    for (int i = 0; i < headerItem->childCount(); ++i) {
        TreeItem *row = madeRowOf(tree, headerItem->child(i));
        if (row && row->disconnectAct()->isEnabled())
            row->disconnectAct()->trigger();
    }
}
