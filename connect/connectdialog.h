#pragma once

#include "records.h"

#include <QDialog>
#include <QFont>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QProcess>
#include <QString>

#include <functional>
#include <memory>

namespace Ui {
class ConnectDialog;
}

// The main window, "Lumenforge Connect": a frameless dialog with the
// workspace bar, the robots panel and the page area. It is created once by the
// tray, without a Qt parent, and lives until the program ends. It owns the
// workspaces and, through them, the sessions and their child processes.
//
// The window is the front of the connection manager: its slots are the
// entry points of the flows, and it hands the work to small helpers of its
// own (the records, the sign-in rules, the page and bar builders, the
// dialogs).
class ConnectDialog : public QDialog
{
    Q_OBJECT

public:
    // `tray` receives minimizeToTray() through its minimizedToTray() slot.
    // With `autoSignIn` every usable stored workspace signs in at once.
    explicit ConnectDialog(QObject *tray, bool autoSignIn);
    explicit ConnectDialog(QObject *tray);
    ~ConnectDialog() override;

    // Creates a session of `workspace` for `robot` (taken over; null for the
    // sign-in session) at the tree row `index`, with its four pages, and
    // enters it in the workspace's sessions, replacing any under the same id.
    Session *createSession(Workspace *workspace, RobotInfo *robot, QModelIndex index);

    // Removes a workspace from the window and destroys it; with
    // `removeCredentials` its entry also leaves the credentials file.
    void deleteWorkspace(Workspace *workspace, bool removeCredentials);

    // Non-blocking dialogs; kinds 0 error, 1 information, 2 warning.
    void showMessageDialog(int kind, const QString &title, const QString &text);
    void showQuestionDialog(int kind, const QString &title, const QString &text,
                            std::function<void(bool)> answer);

    // The model, read by tests and by the tray.
    Workspace *current() const { return currentWorkspace; }
    const QMap<QString, Workspace *> &allWorkspaces() const { return workspaces; }
    const QList<QString> &order() const { return workspaceOrder; }
    const QMap<QString, Workspace *> &signedInByName() const { return workspacesByName; }
    bool isDialogShown() const { return dialogShown; }
    // The page the page area shows.
    QWidget *shownPage() const { return currentPage; }

Q_SIGNALS:
    void connected(QString workspace);
    void minimizeToTray();

public Q_SLOTS:
    // Ends every robot connection, then quits the application.
    void exit();
    // Tells the tray, then hides the window.
    void doHide();
    Workspace *addConnect(int insertIndex);
    Workspace *addConnect();
    void handleWSClicked(QString id);

private Q_SLOTS:
    void robotSelectionChanged(Workspace *ws);

private:
    void buildWindow();
    void loadWorkspaces(bool autoSignIn);
    // Hides the page shown and shows `page` instead.
    void showPage(QWidget *page);
    // Field validation of one of a session's sign-in fields.
    void validateField(Session *s, QLineEdit *field);
    void askRemoveWorkspace(Workspace *ws);
    void wireSession(Session *s);

    std::unique_ptr<Ui::ConnectDialog> ui;
    QFont regularFont;
    QFont semiBoldFont;

    Workspace *currentWorkspace = nullptr;
    QMap<QString, Workspace *> workspaces;
    QMap<QString, Workspace *> workspacesByName;
    QList<QString> workspaceOrder;

    // The robots tree and the page the window shows; they start as the
    // form's placeholders.
    QPointer<QWidget> currentTree;
    QPointer<QWidget> currentPage;

    // Set while a message or question dialog of this window is up.
    bool dialogShown = false;
    QList<QPointer<QDialog>> openDialogs;
};
