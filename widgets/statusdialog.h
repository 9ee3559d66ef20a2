#pragma once

#include <QDialog>

#include <memory>

class LogAppender;

namespace Ui {
class StatusDialog;
}

// A small window for one robot connection: the current state, a read-only log
// view and the Disconnect, Logs, Clear and Hide buttons.
class StatusDialog : public QDialog
{
    Q_OBJECT

public:
    enum Status : int
    {
        None = 0,
        Connecting = 1,
        Disconnected = 2,
        Connected = 3,
        Failed = 4,
        RunningFlow = 5,
        Idle = 6,
        WaitingInput = 7,
        WaitingSelection = 8,
    };
    Q_ENUM(Status)

    // The log view keeps at most this many lines, dropping the oldest. Logged
    // lines show on the next turn of the event loop, all that arrived in the
    // meantime in one go.
    static constexpr int MaxLogLines = 8192;

    explicit StatusDialog(QWidget *parent = nullptr);
    ~StatusDialog() override;

    // Whether a Connected state has been shown since construction or the last
    // handleDisconnect().
    bool hasConnectedState() const { return hasConnected; }

signals:
    void disconnected();
    void connected();

public slots:
    void handleLog(QString time, QString level, QString msg);
    void handleStatusChange(StatusDialog::Status status);
    void handleNameChange(QString name);
    void handleOpenLogs();

private slots:
    void handleDisconnect();
    void handleHide();
    void handleClear();

private:
    std::unique_ptr<Ui::StatusDialog> ui;
    bool hasConnected = false;
    LogAppender *logAppender = nullptr; // a child of the log view
};

// The state text shown for a status: the Waiting states read "Connecting"
// until a connection has been made. Returns a null string for a status that
// leaves the text unchanged (None and values outside the enumeration).
QString statusText(int status, bool hasConnected);
