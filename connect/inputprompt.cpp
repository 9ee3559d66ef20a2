#include "inputprompt.h"

#include "prochandler.h"

#include <QCoreApplication>
#include <QDir>
#include <QInputDialog>
#include <QLineEdit>

bool askInputPrompt(const QString &label, QString *answer)
{
    bool accepted = false;
    const QString text =
        QInputDialog::getText(nullptr, QCoreApplication::translate("ProcHandler", "Lumenforge"),
                              label, QLineEdit::Password, QDir::home().dirName(), &accepted);
    if (!accepted)
        return false;
    *answer = text;
    return true;
}

void installInputPrompt()
{
    ProcHandler::setInputPrompt(&askInputPrompt);
}
