// The main window for keyboard and screen-reader users: what its widgets do
// not do alone.
#include "connectdialog.h"

#include "records.h"
#include "ui_ConnectDialog.h"

#include <QLineEdit>
#include <QPushButton>

void ConnectDialog::reject()
{
    doHide();
}

void ConnectDialog::setUpAccessibility()
{
    if (auto *add = findChild<QPushButton *>(QStringLiteral("addWorkspaceButton")))
        add->setAccessibleName(tr("Add Workspace"));
    // The scroll areas only frame the bar and the panel: Tab goes to what
    // they hold.
    ui->scrollArea->setFocusPolicy(Qt::NoFocus);
    ui->scrollArea_2->setFocusPolicy(Qt::NoFocus);
    ui->btn_workspace_name->setFocusPolicy(Qt::NoFocus);
}

void ConnectDialog::focusBlankSignIn(Workspace *ws)
{
    const Session *signIn = ws->sessions.value(QString());
    if (!signIn || currentPage != signIn->signInPage || !signIn->workspaceEdit->text().isEmpty())
        return;
    signIn->workspaceEdit->setFocus(Qt::OtherFocusReason);
}
