/*
 * Builds and keeps each workspace's entry in the workspace bar: a widget holding a hidden
 * selection marker, a round button with a context menu, and an unread badge. The parts are stored
 * on the Workspace record or found again later by object name. A ButtonName object parented to
 * each button keeps its accessible name current as the host text or the tooltip changes. Once an
 * entry sits in the bar's layout, the whole bar is renamed, so that equal names get numbers.
 * holdNaming pauses this renaming through a dynamic property on the layout until it is released.
 */
#include "workspacebar.h"

#include "accessibility.h"
#include "elidedtext.h"
#include "palette.h"
#include "qbutton.h"
#include "records.h"
#include "styles.h"
#include "windowtext.h"

#include <QAction>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHash>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>

namespace WorkspaceBar {

int insertIndex(int layoutCount, int insertIndex)
{
    // The last two layout items always stay below the entries. With 5 items, last is 3: -1 or 7
    // give 3, 0 gives 1 (just below "Add Workspace"), and 2 stays 2. With fewer than three items,
    // qMin keeps the result at 0.
    const int last = qMax(0, layoutCount - 2);
    if (insertIndex < 0 || insertIndex > last)
        return last;
    return qMax(insertIndex, qMin(1, last));
}

QString entryStyle()
{
    return QStringLiteral("QPushButton#selectionMarker{background-color: #c0cdda; "
                          "border-radius: 4px; border-top-left-radius: 0; "
                          "border-bottom-left-radius: 0} "
                          "QLabel#workspaceBadge{font-size: 1.2em; background-color: #ff5341; "
                          "border-radius: 9px; color: #ecf2f5; max-width: 18px; "
                          "max-height: 18px; position: absolute;} ") +
           toolTipStyle();
}

void build(Workspace *ws, const QFont &badgeFont, QWidget *bar)
{
    ws->barEntry = new QWidget(bar);
    ws->barEntry->setObjectName(QStringLiteral("barEntry"));
    ws->barEntry->setContentsMargins(0, 0, 0, 0);
    ws->barLayout = new QHBoxLayout(ws->barEntry);
    ws->barLayout->setSpacing(8);
    ws->barLayout->setContentsMargins(0, 0, 0, 0);

    auto *mark = new QPushButton(ws->barEntry);
    // marker() finds the marker by this name, and the style sheet from entryStyle() matches it by
    // the same name.
    mark->setObjectName(QStringLiteral("selectionMarker"));
    mark->setFixedSize(6, 24);
    mark->setFocusPolicy(Qt::NoFocus);
    QSizePolicy keepSpace = mark->sizePolicy();
    // Keeping its size while hidden stops the button from shifting sideways when the marker is
    // shown or hidden.
    keepSpace.setRetainSizeWhenHidden(true);
    mark->setSizePolicy(keepSpace);
    mark->hide();

    auto *wsButton = new QButton(
        {Palette::Accent, Palette::Tree, Palette::Hover, Palette::Tree}, {Palette::Text},
        {QStringLiteral("22px")}, QStringLiteral("transparent"), QStringLiteral("0px 14px 0px 0px"),
        QStringLiteral("4px"), QStringLiteral("36px"), QStringLiteral("36px"));
    wsButton->setParent(ws->barEntry);
    // button() and nameButtons find the button by this name; nameButtons looks only among the
    // entry's direct children.
    wsButton->setObjectName(QStringLiteral("workspaceButton"));
    wsButton->setText(WindowText::tr("WS"));
    // With a custom policy, a right-click emits customContextMenuRequested, which the connection
    // below turns into the menu.
    wsButton->setContextMenuPolicy(Qt::CustomContextMenu);
    openMenuOnShiftF10(wsButton);
    // Its tooltip is the workspace's name, as the robot program reports it.
    showToolTipsAsPlainText(wsButton);

    ws->barLayout->addWidget(mark);
    ws->barLayout->addWidget(wsButton);

    ws->badge = new QLabel(ws->barEntry);
    ws->badge->setObjectName(QStringLiteral("workspaceBadge"));
    // The badge is not in the layout. It sits at a fixed offset over the button's corner, and
    // setUnread raises it above the button.
    ws->badge->move(44, 24);
    ws->badge->setFont(badgeFont);
    ws->badge->setAlignment(Qt::AlignCenter);
    ws->badge->hide();

    ws->menu = new QMenu(ws->barEntry);
    ws->menu->setStyleSheet(contextMenuStyle());
    ws->signOutAction = new QAction(WindowText::tr("Sign Out"), ws->menu);
    ws->signOutAction->setIconVisibleInMenu(false);
    // Sign Out starts disabled and is enabled elsewhere.
    ws->signOutAction->setEnabled(false);
    ws->removeAction = new QAction(WindowText::tr("Remove"), ws->menu);
    ws->removeAction->setIconVisibleInMenu(false);
    ws->menu->addAction(ws->signOutAction);
    ws->menu->addAction(ws->removeAction);
    // The menu is the connection's context, so the connection ends when the menu is destroyed
    // together with the entry. exec() runs the menu modally at the clicked point.
    QObject::connect(wsButton, &QWidget::customContextMenuRequested, ws->menu,
                     [menu = ws->menu, wsButton](const QPoint &point) {
                         menu->exec(wsButton->mapToGlobal(point));
                     });
}

namespace {

const char buttonNameObject[] = "buttonName";
// Holding sets this property to true, and releasing sets it to an invalid QVariant, which toBool()
// reads as false.
const char namingHeldProperty[] = "lfNamingHeld";

bool namingHeld(const QLayout *bar)
{
    return bar->property(namingHeldProperty).toBool();
}

// Names the button after what its workspace is known by now.
class ButtonName : public QObject
{
public:
    // The namer is parented to the button and dies with it. nameButtons finds it again through the
    // object name set below. The update() at the end gives the button its first name.
    ButtonName(QButton *named, QLineEdit *hostField, QLayout *entries)
        : QObject(named), button(named), host(hostField), bar(entries)
    {
        setObjectName(QLatin1String(buttonNameObject));
        button->installEventFilter(this);
        connect(host, &QLineEdit::textChanged, this, &ButtonName::update);
        update();
    }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The tooltip changes when the workspace's name arrives. Returning false lets the event
        // reach the button as usual.
        if (watched == button && event->type() == QEvent::ToolTipChange)
            update();
        return false;
    }

    // The name alone, before it is told apart from the others'.
    QString name() const
    {
        // The name is taken in this order: the tooltip, then the trimmed host text, then the
        // fallback text.
        QString name = button->toolTip();
        if (name.isEmpty())
            name = host->text().trimmed();
        if (name.isEmpty())
            name = WindowText::tr("New workspace");
        return name;
    }

    void update()
    {
        // The bar is named as a whole once it is released.
        if (bar && namingHeld(bar))
            return;
        // When the layout is gone (the QPointer is null) or this entry is not in it, for example
        // before insertion or after removal, only this button is named, without a number.
        // Otherwise one changed name can shift the numbers of the others, so the whole bar is
        // renamed.
        if (!bar || bar->indexOf(button->parentWidget()) < 0) {
            setName(button, name());
            return;
        }
        nameButtons(bar);
    }

    static void setName(QButton *button, const QString &name)
    {
        // The name is only set when it actually changes.
        if (button->accessibleName() != name)
            button->setAccessibleName(name);
    }

private:
    QButton *button;
    QLineEdit *host;
    QPointer<QLayout> bar;
};

} // namespace

void nameAfterHost(Workspace *ws, QLayout *bar)
{
    const Session *signIn = ws->sessions.value(QString());
    // Only a workspace that has a sign-in session (the one under the empty key) with a host field
    // gets a namer. Any other button keeps whatever name it already has.
    if (signIn && signIn->workspaceEdit)
        new ButtonName(button(ws), signIn->workspaceEdit, bar);
}

void nameButtons(QLayout *bar)
{
    // Counts each name in layout order. Three entries that all read "New workspace" become "New
    // workspace", "New workspace 2" and "New workspace 3". Items without a widget (the spacer) or
    // without a namer are skipped and take no number.
    QHash<QString, int> seen;
    for (int i = 0; i < bar->count(); ++i) {
        QWidget *entry = bar->itemAt(i)->widget();
        QButton *wsButton = entry ? entry->findChild<QButton *>(QStringLiteral("workspaceButton"),
                                                                Qt::FindDirectChildrenOnly)
                                  : nullptr;
        // The namer is found by the object name ButtonName gives itself in its constructor.
        auto *namer = wsButton ? static_cast<ButtonName *>(wsButton->findChild<QObject *>(
                                     QLatin1String(buttonNameObject), Qt::FindDirectChildrenOnly))
                               : nullptr;
        if (!namer)
            continue;
        const QString name = namer->name();
        const int nth = ++seen[name];
        ButtonName::setName(
            wsButton, nth == 1
                          ? name
                          : WindowText::tr("%1 %2", "a workspace's name and its number among the "
                                                    "workspaces of the same name")
                                .arg(name)
                                .arg(nth));
    }
}

void holdNaming(QLayout *bar, bool held)
{
    bar->setProperty(namingHeldProperty, held ? QVariant(true) : QVariant());
    if (!held)
        nameButtons(bar);
}

QPushButton *marker(const Workspace *ws)
{
    return ws->barEntry->findChild<QPushButton *>(QStringLiteral("selectionMarker"));
}

QButton *button(const Workspace *ws)
{
    return ws->barEntry->findChild<QButton *>(QStringLiteral("workspaceButton"));
}

void setUnread(Workspace *ws, int count)
{
    // Negative counts are treated like zero.
    if (count <= 0) {
        ws->badge->clear();
        ws->badge->setToolTip(QString());
        ws->badge->setAccessibleName(QString());
        ws->badge->hide();
        return;
    }
    // For example, a count of 3 shows "3" on the badge, and both the tooltip and the accessible
    // name read "3 new messages".
    const QString said = WindowText::tr("%1 new messages").arg(count);
    ws->badge->setText(QString::number(count));
    ws->badge->setToolTip(said);
    // A screen reader hears the count as a sentence, and hears it change.
    ws->badge->setAccessibleName(said);
    ws->badge->show();
    ws->badge->raise();
}

} // namespace WorkspaceBar
