#pragma once

#include <QDialog>
#include <QSystemTrayIcon>

#include <memory>

class QAction;
class QComboBox;
class QMenu;
class ConnectDialog;
class StatusDialog;

// The program's resident object: the tray icon and its menu, the two windows,
// tray notifications and the autostart switch. The dialog itself is never
// shown.
class Tray : public QDialog
{
    Q_OBJECT

public:
    Tray();
    ~Tray() override;

private Q_SLOTS:
    void setIcon(int index);
    void iconActivated(QSystemTrayIcon::ActivationReason reason);
    void showMessage(QString title, QString Content);
    void quit();
    void getLogs();
    void open() override;
    void setAutoStart();
    void unsetAutoStart();
    bool checkAutoStart();
    void connected(QString workspace);
    void minimizedToTray();

private:
    // The status dialog, built the first time something needs it: nothing
    // shows it at start-up.
    StatusDialog *statusWindow();

    QAction *quitAction;
    QAction *autoStartAction;
    QAction *noAutoStartAction;
    QAction *openAction;
    QAction *getLogsAction;

    // Holds the icon choices; never shown.
    std::unique_ptr<QComboBox> iconComboBox;

    QSystemTrayIcon *trayIcon;
    QMenu *trayIconMenu;

    // Top-level windows without a Qt parent; they live as long as the tray
    // (the status dialog from its first use on).
    std::unique_ptr<ConnectDialog> connectDialog;
    std::unique_ptr<StatusDialog> statusDialog;
};
