// The main window's keyboard behaviour beyond what its widgets do alone.
#include "connectdialog.h"

#include "records.h"

#include <QLineEdit>

void ConnectDialog::reject()
{
    doHide();
}

void ConnectDialog::focusBlankSignIn(Workspace *ws)
{
    const Session *signIn = ws->sessions.value(QString());
    if (!signIn || currentPage != signIn->signInPage || !signIn->workspaceEdit->text().isEmpty())
        return;
    signIn->workspaceEdit->setFocus(Qt::OtherFocusReason);
}
