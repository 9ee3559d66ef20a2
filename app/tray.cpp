#include "tray.h"

#include "autostart.h"
#include "connectdialog.h"
#include "hidpi.h"
#include "inputprompt.h"
#include "startoptions.h"
#include "statusdialog.h"

#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QMenu>

namespace {
// The program's mark, with the hand-drawn small sizes beside the large image so
// that the panel shows a crisp icon at 16 to 48 pixels, each also drawn for
// the higher device pixel ratios.
QIcon programIcon()
{
    QIcon icon;
    HiDpi::addToIcon(&icon, QStringLiteral(":/images/lumenforge.png"));
    for (int size : {16, 22, 24, 32, 48})
        HiDpi::addToIcon(&icon, QStringLiteral(":/images/lumenforge_%1.png").arg(size));
    return icon;
}

// Shows a window the way a click in the tray should: also when it was
// minimised or is hidden behind other windows.
void bringToFront(QWidget *window)
{
    if (window->windowState() & Qt::WindowMinimized)
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    window->show();
    window->raise();
    window->activateWindow();
}
} // namespace

Tray::Tray() : QDialog(nullptr)
{
    iconComboBox = std::make_unique<QComboBox>();
    iconComboBox->addItem(programIcon(), QDialog::tr("Lumenforge"));

    getLogsAction = new QAction(QDialog::tr("&Get Logs"), this);
    connect(getLogsAction, &QAction::triggered, this, &Tray::getLogs);

    autoStartAction = new QAction(QDialog::tr("&Auto-Start"), this);
    autoStartAction->setCheckable(true);
    connect(autoStartAction, &QAction::triggered, this, &Tray::setAutoStart);

    noAutoStartAction = new QAction(QDialog::tr("&Do not Auto-Start"), this);
    noAutoStartAction->setCheckable(true);
    connect(noAutoStartAction, &QAction::triggered, this, &Tray::unsetAutoStart);

    openAction = new QAction(QDialog::tr("&Open"), this);
    connect(openAction, &QAction::triggered, this, &Tray::open);

    quitAction = new QAction(QDialog::tr("&Quit"), this);
    connect(quitAction, &QAction::triggered, this, &Tray::quit);

    trayIconMenu = new QMenu(this);
    QMenu *settingsMenu = trayIconMenu->addMenu(QStringLiteral("Settings"));
    settingsMenu->addAction(autoStartAction);
    settingsMenu->addAction(noAutoStartAction);
    trayIconMenu->addSeparator();
    trayIconMenu->addAction(getLogsAction);
    trayIconMenu->addAction(openAction);
    trayIconMenu->addAction(quitAction);

    trayIcon = new QSystemTrayIcon(this);
    trayIcon->setContextMenu(trayIconMenu);

    connect(trayIcon, &QSystemTrayIcon::activated, this, &Tray::iconActivated);

    setIcon(0);
    trayIcon->setVisible(true);

    if (checkAutoStart())
        autoStartAction->setChecked(true);
    else
        noAutoStartAction->setChecked(true);

    connectDialog = std::make_unique<ConnectDialog>(this, StartOptions::autoStart());
    // A child's prompt other than "Password" is answered through a dialog
    // modal to the main window only: the tray menu, Quit with it, stays
    // usable while it is up.
    installInputPrompt(connectDialog.get());

    connect(connectDialog.get(), &ConnectDialog::connected, this, &Tray::connected);
}

Tray::~Tray() = default;

void Tray::setIcon(int index)
{
    const QIcon icon = iconComboBox->itemIcon(index);
    trayIcon->setIcon(icon);
    setWindowIcon(icon);
    trayIcon->setToolTip(iconComboBox->itemText(index));
}

void Tray::iconActivated(QSystemTrayIcon::ActivationReason reason)
{
    switch (reason) {
    case QSystemTrayIcon::Trigger:
    case QSystemTrayIcon::DoubleClick:
        bringToFront(connectDialog.get());
        break;
    default:
        break;
    }
}

void Tray::showMessage(QString title, QString Content)
{
    trayIcon->showMessage(title, Content, QSystemTrayIcon::Information, 3000);
}

void Tray::quit()
{
    connectDialog->exit();
}

StatusDialog *Tray::statusWindow()
{
    if (!statusDialog)
        statusDialog = std::make_unique<StatusDialog>(nullptr);
    return statusDialog.get();
}

void Tray::getLogs()
{
    statusWindow()->handleOpenLogs();
}

void Tray::open()
{
    bringToFront(connectDialog.get());
}

void Tray::setAutoStart()
{
    autoStartAction->setChecked(true);
    noAutoStartAction->setChecked(false);
    AutoStart::install(QDir::homePath());
}

void Tray::unsetAutoStart()
{
    autoStartAction->setChecked(false);
    noAutoStartAction->setChecked(true);
    AutoStart::remove(QDir::homePath());
}

bool Tray::checkAutoStart()
{
    return AutoStart::isInstalled(QDir::homePath());
}

void Tray::connected(QString workspace)
{
    showMessage(QDialog::tr("Lumenforge"), QDialog::tr("Robot connected to ") + workspace);
}

void Tray::minimizedToTray() {}
