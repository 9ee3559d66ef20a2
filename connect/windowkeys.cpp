// The main window for keyboard and screen-reader users: what its widgets do
// not do alone.
#include "connectdialog.h"

#include "qloadingbutton.h"
#include "records.h"
#include "robotstree.h"
#include "titlebar.h"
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

void ConnectDialog::focusSignInForm(Workspace *ws)
{
    const Session *signIn = ws->sessions.value(QString());
    if (!signIn || currentPage != signIn->signInPage)
        return;
    // The first field still to fill; a filled form waits on Sign In, so that
    // the keyboard never starts on the title bar's buttons.
    for (QLineEdit *field : {signIn->workspaceEdit, signIn->usernameEdit, signIn->passwordEdit}) {
        if (field->text().isEmpty()) {
            field->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    if (signIn->signInButton->isEnabled())
        signIn->signInButton->setFocus(Qt::OtherFocusReason);
    else
        signIn->passwordEdit->setFocus(Qt::OtherFocusReason);
}

void ConnectDialog::focusRobotsAfterSignIn(Workspace *ws)
{
    const Session *signIn = ws->sessions.value(QString());
    QWidget *focus = focusWidget();
    const auto *titlebar = findChild<Titlebar *>();
    const bool lost = !focus || !focus->isVisible() ||
                      (signIn && signIn->signInPage && signIn->signInPage->isAncestorOf(focus)) ||
                      (titlebar && titlebar->isAncestorOf(focus));
    if (lost && ws->tree)
        ws->tree->setFocus(Qt::OtherFocusReason);
}
