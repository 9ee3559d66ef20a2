// A workspace's entry in the workspace bar: selection marker, round
// workspace button with its context menu, and the unread badge.
#pragma once

#include <QFont>
#include <QString>

class QButton;
class QLayout;
class QPushButton;
class QWidget;
struct Workspace;

namespace WorkspaceBar {

// Where a new entry goes in the bar's layout of `layoutCount` items ("Add
// Workspace" first, the spacer and the version text last): at `insertIndex`,
// or below the last workspace for -1. Any index is kept between "Add
// Workspace" and the spacer.
int insertIndex(int layoutCount, int insertIndex);

// The style of the entries' markers and badges, and of the tooltips in the
// bar: set once on the widget holding the bar's layout, not on each entry.
QString entryStyle();

// Builds the workspace's bar entry, marker, button, badge, menu and its two
// actions ("Sign Out" disabled, "Remove" enabled) into the record's fields.
// The entry is built as a child of `bar`, the widget holding the bar's
// layout, so that it is styled once, in its place; the caller inserts it
// into the layout.
void build(Workspace *workspace, const QFont &badgeFont, QWidget *bar);

// Keeps the workspace button's accessible name current: the workspace's
// name once signed in (its tooltip), before that the host in its sign-in
// form, or "New workspace" while that is blank. Entries of `bar` that would
// read the same are told apart by number from the second on ("New
// workspace 2"); what the buttons show stays as it is.
void nameAfterHost(Workspace *workspace, QLayout *bar);

// Names the buttons of the bar's entries again, in the bar's order: after
// an entry left it.
void nameButtons(QLayout *bar);

// While held, the entries of `bar` are not named as their hosts change:
// each change would name the whole bar again. Releasing names them all
// once. For filling the bar with many entries in one go.
void holdNaming(QLayout *bar, bool held);

// The entry's selection marker and workspace button.
QPushButton *marker(const Workspace *workspace);
QButton *button(const Workspace *workspace);

// Shows `count` unread messages on the badge; 0 clears and hides it.
void setUnread(Workspace *workspace, int count);

} // namespace WorkspaceBar
