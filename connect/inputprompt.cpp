#include "inputprompt.h"

#include "prochandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QInputDialog>
#include <QLineEdit>

bool askInputPrompt(const QString &label, QString *answer)
{
    bool accepted = false;
    // The answer may be as secret as a password: input methods must neither
    // show it, learn it nor complete it (the dialog would otherwise clear the
    // hints that the masked echo mode sets).
    const Qt::InputMethodHints secret =
        Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase;
    const QString text = QInputDialog::getText(
        nullptr, QCoreApplication::translate("ProcHandler", "Lumenforge"), label,
        QLineEdit::Password, QDir::home().dirName(), &accepted, Qt::WindowFlags(), secret);
    if (!accepted)
        return false;
    *answer = text;
    return true;
}

void installInputPrompt()
{
    ProcHandler::setInputPrompt(&askInputPrompt);
}
