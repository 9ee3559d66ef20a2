// The colours every window of the program draws from, by role.
#pragma once

#include <QString>

namespace Palette {

// Window and workspace-bar background; panel frames; dialog and tooltip borders.
inline const QString Window = QStringLiteral("#202225");
// Robots-tree area; workspace button at rest; dialog title strip.
inline const QString Tree = QStringLiteral("#292b2f");
// Tooltips; workspace button and dialog button hover.
inline const QString Hover = QStringLiteral("#2f3136");
// Robots panel background; line-edit border.
inline const QString Panel = QStringLiteral("#32353b");
// Pages, tool bars and dialogs.
inline const QString Page = QStringLiteral("#36393f");
// Line-edit background; Clear Logs hover; grip fill.
inline const QString Field = QStringLiteral("#40444b");
// "Add Workspace" at rest.
inline const QString AddButton = QStringLiteral("#343a41");
// Green action buttons at rest, hover and focus.
inline const QString Action = QStringLiteral("#3ba55d");
inline const QString ActionHover = QStringLiteral("#328c4f");
inline const QString ActionFocus = QStringLiteral("#45bf6c");
// Disabled action buttons; checked toggles; disabled text.
inline const QString Disabled = QStringLiteral("#8e9297");
// The accent: selection marker, menu selection, empty fields, log selection.
inline const QString Accent = QStringLiteral("#c0cdda");
// Light text on dark.
inline const QString LightText = QStringLiteral("#ecf2f5");
// Ordinary text.
inline const QString Text = QStringLiteral("#fff");
// Unread badges.
inline const QString Badge = QStringLiteral("#ff5341");
// The version text.
inline const QString Version = QStringLiteral("#777");
// Robot rows: a robot that selected itself, one that was disconnected.
inline const QString RobotSelected = QStringLiteral("#52b05c");
inline const QString RobotDisconnected = QStringLiteral("#ff0000");

} // namespace Palette
