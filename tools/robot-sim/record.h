#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// Appends one JSON object per line to the record file named by the scenario:
// every invocation's name and arguments, each standard-input line it received
// and how it ended. Each line goes out in one write to a file opened for
// appending, so invocations running side by side do not mix their lines.
class Recorder
{
public:
    Recorder(const QString &path, const QString &name);

    void started(const QStringList &arguments);
    void input(const QString &line);
    // how: "stdin-closed", "exit", "crash", "auth-failed", "signal", "stdout-closed", "usage"
    void ended(const QString &how, int code);

private:
    void append(QJsonObject entry);

    QString path;
    QString name;
};
