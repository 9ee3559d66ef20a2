#include "inputprompt.h"

#include "elidedtext.h"
#include "prochandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScreen>
#include <QWindow>

namespace {

// Makes `dialog` modal to `window` only. The window is its transient parent
// rather than its Qt parent: a Qt child would take on the main window's
// style sheet.
void makeModalTo(QDialog *dialog, QWidget *window)
{
    QWindow *owner = window ? window->window()->windowHandle() : nullptr;
    if (!owner)
        return; // nothing to be modal to: modal to the program, as exec() makes it
    dialog->setWindowModality(Qt::WindowModal);
    dialog->winId();
    dialog->windowHandle()->setTransientParent(owner);
    if (window->isVisible()) {
        dialog->adjustSize();
        dialog->move(window->window()->frameGeometry().center() - dialog->rect().center());
    }
}

} // namespace

bool askInputPrompt(QWidget *window, const QString &label, QString *answer)
{
    QInputDialog dialog;
    dialog.setWindowTitle(QCoreApplication::translate("ProcHandler", "Lumenforge"));
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setLabelText(label);
    // The label is the child's text: plain, wrapped, no word wider than the
    // screen can show; the whole text in its tooltip and description.
    if (auto *text = dialog.findChild<QLabel *>()) {
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->ensurePolished();
        const QScreen *screen = dialog.screen();
        const int widest = screen ? screen->availableGeometry().width() / 2 : 640;
        const QString shown = elideLongWords(label, text->fontMetrics(), widest);
        if (shown != label) {
            dialog.setLabelText(shown);
            text->setToolTip(label);
            showToolTipsAsPlainText(text);
        }
        text->setAccessibleDescription(label);
    }
    dialog.setTextEchoMode(QLineEdit::Password);
    dialog.setTextValue(QDir::home().dirName());
    // The answer may be as secret as a password: input methods must neither
    // show it, learn it nor complete it (the dialog would otherwise clear the
    // hints that the masked echo mode sets).
    dialog.setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText |
                               Qt::ImhNoAutoUppercase);
    keepWithinScreen(&dialog);
    makeModalTo(&dialog, window);

    // The event loop of exec() also ends when the program quits meanwhile
    // (the tray menu's Quit, a signal): the prompt then counts as cancelled.
    if (dialog.exec() != QDialog::Accepted)
        return false;
    *answer = dialog.textValue();
    return true;
}

void installInputPrompt(QWidget *window)
{
    ProcHandler::setInputPrompt(
        [owner = QPointer<QWidget>(window)](const QString &label, QString *answer) {
            return askInputPrompt(owner.data(), label, answer);
        });
}
