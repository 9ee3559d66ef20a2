#pragma once

#include <QString>

// Asks the user for the answer to a child's prompt: a modal dialog without a
// parent, the text masked, pre-filled with the name of the home directory.
// Returns true and fills answer only when the user confirms.
bool askInputPrompt(const QString &label, QString *answer);

// Makes every ProcHandler answer prompts other than "Password" through askInputPrompt.
void installInputPrompt();
