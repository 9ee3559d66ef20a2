#pragma once

// Shared by the ProcHandler tests: spies on every signal, a capture of the
// debug output, and the record of the simulated children.

#include "prochandler.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QPair>
#include <QSignalSpy>
#include <QString>
#include <QStringList>

struct HandlerSpies
{
    explicit HandlerSpies(ProcHandler *h)
        : receivedLog(h, &ProcHandler::receivedLog), loggedIn(h, &ProcHandler::loggedIn),
          robotsListed(h, &ProcHandler::robotsListed),
          robotSelected(h, &ProcHandler::robotSelected),
          robotConnected(h, &ProcHandler::robotConnected), authFailed(h, &ProcHandler::authFailed),
          onExit(h, &ProcHandler::onExit), startFailed(h, &ProcHandler::startFailed),
          inputRefused(h, &ProcHandler::inputRefused)
    {
    }

    // The messages of receivedLog, in order.
    QStringList logMessages() const
    {
        QStringList msgs;
        for (const QList<QVariant> &args : receivedLog)
            msgs.append(args.at(2).toString());
        return msgs;
    }

    QSignalSpy receivedLog;
    QSignalSpy loggedIn;
    QSignalSpy robotsListed;
    QSignalSpy robotSelected;
    QSignalSpy robotConnected;
    QSignalSpy authFailed;
    QSignalSpy onExit;
    QSignalSpy startFailed;
    QSignalSpy inputRefused;
};

// Frees the records that the spied robot signals handed over.
inline QStringList takeRobots(QSignalSpy &spy)
{
    QStringList robots;
    for (const QList<QVariant> &args : spy) {
        const QVariant &arg = args.at(0);
        QList<RobotInfo *> list;
        if (arg.metaType() == QMetaType::fromType<QList<RobotInfo *>>())
            list = arg.value<QList<RobotInfo *>>();
        else
            list.append(arg.value<RobotInfo *>());
        for (RobotInfo *robot : list) {
            robots.append(robot->id + QLatin1Char('|') + robot->name);
            delete robot;
        }
    }
    spy.clear();
    return robots;
}

// Every message that reaches the message handler while one is installed.
class MessageCapture
{
public:
    MessageCapture() { previous = qInstallMessageHandler(&MessageCapture::handle); }
    ~MessageCapture() { qInstallMessageHandler(previous); }

    static QList<QPair<QString, QString>> &messages() // category, text
    {
        static QList<QPair<QString, QString>> list;
        return list;
    }

    static QStringList texts(const QString &category)
    {
        QStringList list;
        for (const auto &m : messages()) {
            if (m.first == category)
                list.append(m.second);
        }
        return list;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &text)
    {
        messages().append({QString::fromLatin1(context.category), text});
        if (previous)
            previous(type, context, text);
    }

    static inline QtMessageHandler previous = nullptr;
};

// The record file of the simulated children, one JSON object per line.
inline QList<QJsonObject> readRecord(const QString &path)
{
    QList<QJsonObject> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return entries;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (!line.isEmpty())
            entries.append(QJsonDocument::fromJson(line).object());
    }
    return entries;
}
