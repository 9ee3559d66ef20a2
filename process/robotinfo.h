#pragma once

#include <QList>
#include <QMetaType>
#include <QString>

// A robot as a child process reports it in a robot list.
struct RobotInfo
{
    RobotInfo() = default;
    RobotInfo(const QString &robotId, const QString &robotName) : id(robotId), name(robotName) {}

    QString id;
    QString name;

    friend bool operator==(const RobotInfo &a, const RobotInfo &b)
    {
        return a.id == b.id && a.name == b.name;
    }
};

Q_DECLARE_METATYPE(RobotInfo *)
// QList<RobotInfo *> is a metatype through Qt's container support once RobotInfo * is one.
