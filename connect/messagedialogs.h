// The main window's message and question dialogs: small frameless windows
// that are shown without blocking (the caller goes on at once) and report
// their answer later.
#pragma once

#include <QString>

#include <functional>

class QDialog;
class QFont;
class QButton;

namespace MessageDialogs {

// Message kinds; any other value of the type shows no icon.
enum Kind : int
{
    Error = 0,
    Information = 1,
    Warning = 2,
};

// The icon resource of a kind, or an empty string.
QString iconPath(int kind);

// Builds and shows a message dialog with one "OK" button; it is not modal.
// When the button is clicked, or the dialog is rejected (Escape, the window
// manager's close), `closed` runs once and the dialog closes and is deleted.
// Title and text show as plain text; a word too wide for the screen is
// elided (the whole text is in the tooltip). Returns the
// dialog, which deletes itself; the caller may keep a QPointer to it.
QDialog *showMessage(int kind, const QString &title, const QString &text,
                     std::function<void()> closed);

// The same with "Yes" and "No"; `answered` runs once, with true for "Yes",
// false for "No" or a rejected dialog, then the dialog closes and is deleted.
QDialog *showQuestion(int kind, const QString &title, const QString &text,
                      std::function<void(bool)> answered);

// The dialog's buttons, by object name: "ok", "yes", "no".
QButton *button(QDialog *dialog, const QString &name);

// Test seam: the next dialog shown is answered as if its "OK" (or "Yes") or
// its "No" button was clicked, once control returns to the event loop.
// Answers queue up, one per dialog.
void setNextAnswer(bool yes);
// Drops answers that no dialog has taken.
void clearNextAnswers();

} // namespace MessageDialogs
