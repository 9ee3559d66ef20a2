#pragma once

#include <QDialog>
#include <QFont>
#include <QString>

namespace Ui {
class ConnectDialog;
}

// The main window, "Lumenforge Connect": a frameless dialog with the
// workspace bar, the robots panel and the page area. It is created once by the
// tray, without a Qt parent, and lives until the program ends.
class ConnectDialog : public QDialog
{
    Q_OBJECT

public:
    // `tray` receives minimizeToTray() through its minimizedToTray() slot.
    explicit ConnectDialog(QObject *tray);
    ~ConnectDialog() override;

Q_SIGNALS:
    void connected(QString workspace);
    void minimizeToTray();

public Q_SLOTS:
    // Ends every robot connection, then quits the application.
    void exit();
    // Tells the tray, then hides the window.
    void doHide();

private:
    Ui::ConnectDialog *ui;
    QFont regularFont;
    QFont semiBoldFont;
};
