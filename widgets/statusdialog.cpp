/*
 * Maps robot connection states to label text and drives the status dialog. The constructor wires
 * each button to a private handler, and log lines go to a LogAppender capped at MaxLogLines. The
 * hasConnected flag is shared state: handleStatusChange sets it on Connected, handleDisconnect
 * clears it, and statusText reads it so the Waiting states show "Connecting" until a connection
 * has been made.
 */
#include "statusdialog.h"

#include "configpaths.h"
#include "logappender.h"
#include "logline.h"
#include "ui_StatusDialog.h"

#include <QDesktopServices>
#include <QDir>
#include <QUrl>

// Connected and Idle share one text. For example, status 7 (WaitingInput) with hasConnected false
// returns "Connecting", and with it true returns "Waiting Input".
QString statusText(int status, bool hasConnected)
{
    switch (status) {
    case StatusDialog::Connecting:
        return QStringLiteral("Connecting");
    case StatusDialog::Disconnected:
        return QStringLiteral("Disconnected");
    case StatusDialog::Connected:
    case StatusDialog::Idle:
        return QStringLiteral("Connected");
    case StatusDialog::Failed:
        return QStringLiteral("Failed");
    case StatusDialog::RunningFlow:
        return QStringLiteral("Running flow");
    case StatusDialog::WaitingInput:
        return hasConnected ? QStringLiteral("Waiting Input") : QStringLiteral("Connecting");
    case StatusDialog::WaitingSelection:
        return hasConnected ? QStringLiteral("Waiting Selection") : QStringLiteral("Connecting");
    default:
        return QString();
    }
}

StatusDialog::StatusDialog(QWidget *parent)
    : QDialog(parent), ui(std::make_unique<Ui::StatusDialog>())
{
    ui->setupUi(this);
    connect(ui->disconnectButton, &QPushButton::clicked, this, &StatusDialog::handleDisconnect);
    connect(ui->hideButton, &QPushButton::clicked, this, &StatusDialog::handleHide);
    connect(ui->logsButton, &QPushButton::clicked, this, &StatusDialog::handleOpenLogs);
    connect(ui->clearButton, &QPushButton::clicked, this, &StatusDialog::handleClear);
    logAppender = new LogAppender(ui->logs, MaxLogLines);
    hasConnected = false;
}

// Out of line: the form class is complete only here.
StatusDialog::~StatusDialog() = default;

void StatusDialog::handleLog(QString time, QString level, QString msg)
{
    // The line goes in as plain text: what a robot prints is shown as it is,
    // never interpreted as markup.
    logAppender->append(statusLogLine(time, level, msg));
}

void StatusDialog::handleStatusChange(StatusDialog::Status status)
{
    // A null text (None or an unknown value) returns before the label or any signal is touched.
    const QString text = statusText(status, hasConnected);
    if (text.isNull())
        return;
    ui->statusLabel->setText(text);
    // connected() is emitted before the flag is set, so a slot run directly from it still sees
    // hasConnectedState() as it was before this state.
    if (status == Connected) {
        emit connected();
        hasConnected = true;
    } else if (status == Failed) {
        // Failed emits disconnected() but keeps the flag, so later Waiting states read their own
        // text, not "Connecting".
        emit disconnected();
    }
}

void StatusDialog::handleNameChange(QString name)
{
    setWindowTitle(windowTitle() + QStringLiteral(" Robot: ") + name);
}

void StatusDialog::handleOpenLogs()
{
    const QString dir = ConfigPaths::logsDir();
    QDesktopServices::openUrl(QUrl::fromLocalFile(dir));
}

void StatusDialog::handleDisconnect()
{
    // Clearing the flag makes the next Waiting states read "Connecting" again until a new
    // Connected arrives; the emptied label shows no state meanwhile.
    hasConnected = false;
    ui->statusLabel->setText(QString());
    emit disconnected();
}

void StatusDialog::handleHide()
{
    hide();
}

void StatusDialog::handleClear()
{
    logAppender->clear();
}
