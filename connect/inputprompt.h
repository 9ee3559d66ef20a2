#pragma once

#include <QString>

class QWidget;

// Asks the user for the answer to a child's prompt, the text masked,
// pre-filled with the name of the home directory. The prompt is modal to
// `window` alone (the main window; null for a prompt modal to the whole
// program), so the tray icon's menu stays usable while it is up; it has no
// Qt parent, so it does not take on the window's style sheet. The label
// shows the child's text as plain text, never wider than the screen.
// Returns true and fills answer only when the user confirms.
bool askInputPrompt(QWidget *window, const QString &label, QString *answer);

// Makes every ProcHandler answer prompts other than "Password" through
// askInputPrompt, modal to `window`.
void installInputPrompt(QWidget *window);
