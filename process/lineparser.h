#pragma once

#include "robotinfo.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Longest standard-output line (without its line feed) a child may send; longer
// lines are dropped rather than buffered.
constexpr qsizetype MaxProtocolLineLength = 16 * 1024 * 1024;

// One standard-output line of a child, decoded.
struct ProtocolLine
{
    enum Kind
    {
        Skipped,      // not a usable message; skipReason says why, or is empty
        Log,          // a log entry and nothing more
        Connected,    // a log entry, then the robot is connected
        AuthFailed,   // a log entry, then sign-in failed
        InputRequest, // the child waits for an answer to the prompt in msg
        LoggedIn,     // signed into the workspace named in workspace
        RobotList,    // the child waits for a robot to be chosen from robots
    };

    Kind kind = Skipped;
    QString time;
    QString level;
    QString msg;
    QString workspace;
    QList<RobotInfo> robots;
    QString skipReason;

    bool isLogEntry() const { return kind == Log || kind == Connected || kind == AuthFailed; }

    friend bool operator==(const ProtocolLine &a, const ProtocolLine &b)
    {
        return a.kind == b.kind && a.time == b.time && a.level == b.level && a.msg == b.msg &&
               a.workspace == b.workspace && a.robots == b.robots && a.skipReason == b.skipReason;
    }
};

// Parses one line (without its line feed). Pure: no I/O, no state. The usual
// lines (flat objects of plain ASCII strings, robot lists of such objects) are
// read by a scanner of their own in a single pass; anything else goes through
// QJsonDocument.
ProtocolLine parseProtocolLine(const QByteArray &line);
// The same through QJsonDocument alone: what parseProtocolLine must agree with.
ProtocolLine parseProtocolLineReference(const QByteArray &line);

// Splits a byte stream into lines, never holding a line longer than the limit:
// the bytes of such a line are discarded up to its line feed and the line is
// counted as dropped.
class LineBuffer
{
public:
    explicit LineBuffer(qsizetype maxLineLength = MaxProtocolLineLength);

    void append(const QByteArray &bytes);
    // Takes the next complete line, without its line feed. False when none is complete.
    bool takeLine(QByteArray *line);
    // Takes the unfinished last line, for a stream that has ended. False when
    // there is none (or it was too long and is being discarded).
    bool takeRest(QByteArray *rest);
    // Lines dropped since the last call.
    int takeDroppedCount();
    void clear();

private:
    QByteArray buffer;
    qsizetype readPos = 0;
    qsizetype tailLength = 0; // bytes of the unfinished last line held in buffer
    qsizetype maxLength;
    bool discarding = false;
    int dropped = 0;
};
