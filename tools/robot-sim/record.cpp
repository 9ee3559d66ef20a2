/*
 * Turns each lifecycle event of a simulated child into one compact JSON line and appends it to the
 * record file. started, input and ended only build the event object. append adds the program name
 * and process id to it and opens the file for appending anew on each call, then writes and closes
 * it, so nothing stays open between events. An empty path turns recording off.
 */
#include "record.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>

#include <fcntl.h>
#include <unistd.h>

Recorder::Recorder(const QString &recordPath, const QString &programName)
    : path(recordPath), name(programName)
{
}

void Recorder::started(const QStringList &arguments)
{
    append(QJsonObject{{QStringLiteral("event"), QStringLiteral("start")},
                       {QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)}});
}

void Recorder::input(const QString &line)
{
    append(QJsonObject{{QStringLiteral("event"), QStringLiteral("stdin")},
                       {QStringLiteral("line"), line}});
}

void Recorder::ended(const QString &how, int code)
{
    append(QJsonObject{{QStringLiteral("event"), QStringLiteral("end")},
                       {QStringLiteral("how"), how},
                       {QStringLiteral("code"), code}});
}

void Recorder::append(QJsonObject entry)
{
    if (path.isEmpty())
        return;
    entry.insert(QStringLiteral("name"), name);
    entry.insert(QStringLiteral("pid"), qint64(QCoreApplication::applicationPid()));
    QByteArray line = QJsonDocument(entry).toJson(QJsonDocument::Compact);
    line.append('\n');
    const QByteArray file = QFile::encodeName(path);
    const int fd = ::open(file.constData(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const char *data = line.constData();
    qsizetype left = line.size();
    // A short write continues from where it stopped; an error or a zero-length write drops the
    // rest of the line instead of retrying.
    while (left > 0) {
        const ssize_t written = ::write(fd, data, size_t(left));
        if (written <= 0)
            break;
        data += written;
        left -= written;
    }
    ::close(fd);
}
