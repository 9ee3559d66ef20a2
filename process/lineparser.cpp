/*
 * Turns protocol lines into ProtocolLine records and splits a byte stream into lines.
 * parseProtocolLine tries the fast Scanner first and falls back to QJsonDocument for anything the
 * scanner rejects; both paths end in classify, which picks the kind from the status field.
 * parseProtocolLineReference takes only the document path. LineBuffer gathers incoming chunks,
 * keeps complete lines within a length limit, counts the overlong lines it drops, and hands out
 * the lines and any unterminated rest.
 */
#include "lineparser.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QLatin1String>

#include <cstring>

namespace {

// Sets the kind from the status and keeps the fields that kind carries.
template <typename String>
void classify(ProtocolLine *line, const String &status, const String &level, const String &msg,
              const String &time, const String &workspace)
{
    // Level and msg are kept for every kind, time only for the kinds in the last branch, and
    // workspace only for LoggedIn. String is a QString on the document path and a QLatin1String on
    // the scanner path.
    line->level = QString(level);
    line->msg = QString(msg);
    if (status == QLatin1String("waiting_input")) {
        line->kind = ProtocolLine::InputRequest;
    } else if (status == QLatin1String("logged_in")) {
        line->kind = ProtocolLine::LoggedIn;
        line->workspace = QString(workspace);
    } else if (status == QLatin1String("waiting_selection")) {
        line->kind = ProtocolLine::RobotList;
    } else {
        line->time = QString(time);
        // For example, status "connecting" with level "error" gives AuthFailed, while "connecting"
        // with any other level gives Log.
        if (status == QLatin1String("connected"))
            line->kind = ProtocolLine::Connected;
        else if (status == QLatin1String("connecting") && level == QLatin1String("error"))
            line->kind = ProtocolLine::AuthFailed;
        else
            line->kind = ProtocolLine::Log;
    }
    // Only a robot list keeps the robots that the "items" array supplied.
    if (line->kind != ProtocolLine::RobotList)
        line->robots.clear();
}

// --- The QJsonDocument path ---------------------------------------------------

QString stringMember(const QJsonObject &object, QLatin1String key)
{
    // QJsonValue::toString() gives a null string for anything but a string.
    return object.value(key).toString();
}

ProtocolLine fromDocument(const QByteArray &line)
{
    ProtocolLine result;
    // Lines are text in the local 8-bit encoding, which is UTF-8 here. Valid
    // UTF-8 goes to the JSON parser as it is; a line with invalid sequences is
    // decoded first, so that they read as replacement characters.
    QJsonParseError error;
    QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (error.error == QJsonParseError::IllegalUTF8String)
        document = QJsonDocument::fromJson(QString::fromLocal8Bit(line).toUtf8());
    // isNull() also covers a line that still fails after the re-decoding above.
    if (document.isNull())
        return result; // not JSON: skipped silently
    if (!document.isObject()) {
        result.skipReason = QStringLiteral("Document is not an object");
        return result;
    }
    const QJsonObject object = document.object();
    // An empty object returns a default record with no skip reason.
    if (object.isEmpty())
        return result;

    // A missing or non-array "items" gives an empty array. A non-object item becomes an empty
    // object, so its RobotInfo gets null strings.
    const QJsonArray items = object.value(QLatin1String("items")).toArray();
    for (const QJsonValue item : items) {
        const QJsonObject robot = item.toObject();
        result.robots.append(RobotInfo(stringMember(robot, QLatin1String("id")),
                                       stringMember(robot, QLatin1String("name"))));
    }
    classify(&result, stringMember(object, QLatin1String("status")),
             stringMember(object, QLatin1String("level")),
             stringMember(object, QLatin1String("msg")),
             stringMember(object, QLatin1String("time")),
             stringMember(object, QLatin1String("workspace")));
    return result;
}

// --- The single-pass scanner --------------------------------------------------
// Accepts a strict subset of JSON: objects whose members are strings of
// printable ASCII without escapes, plus an "items" array of such objects.
// Everything it does not accept (numbers, escapes, nesting, non-ASCII text,
// repeated keys it reads, malformed input) is left to QJsonDocument, so the
// results are the same for every line.

class Scanner
{
public:
    // p and end point into line's data, so line must outlive the scanner.
    explicit Scanner(const QByteArray &line) : p(line.constData()), end(p + line.size()) {}

    void skipSpace()
    {
        while (p < end && (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r'))
            ++p;
    }

    bool take(char c)
    {
        skipSpace();
        if (p < end && *p == c) {
            ++p;
            return true;
        }
        return false;
    }

    // Yields a view into the line without copying. Control characters, non-ASCII bytes and
    // backslashes are rejected so that the view equals the JSON string's value; the document path
    // handles those cases.
    bool string(QLatin1String *out)
    {
        skipSpace();
        if (p >= end || *p != '"')
            return false;
        const char *start = ++p;
        for (; p < end; ++p) {
            const auto c = static_cast<unsigned char>(*p);
            if (c == '"') {
                *out = QLatin1String(start, p - start);
                ++p;
                return true;
            }
            if (c < 0x20 || c >= 0x7f || c == '\\')
                return false;
        }
        return false;
    }

    bool atEnd()
    {
        skipSpace();
        return p == end;
    }

    // Members up to and including the closing brace; the opening one is taken.
    // onMember(key) reads the value and returns false to give up.
    template <typename OnMember> bool members(OnMember onMember)
    {
        // The empty object "{}" is accepted here.
        if (take('}'))
            return true;
        do {
            QLatin1String key;
            if (!string(&key) || !take(':') || !onMember(key))
                return false;
        } while (take(','));
        return take('}');
    }

    bool robots(QList<RobotInfo> *robots)
    {
        if (!take('['))
            return false;
        if (take(']'))
            return true;
        do {
            if (!take('{'))
                return false;
            QLatin1String id, name;
            bool seenId = false, seenName = false;
            // Keys other than id and name still need a string value. A repeated id or name rejects
            // the line and leaves it to the document path. A missing id or name gives a null
            // string.
            const bool ok = members([&](QLatin1String key) {
                QLatin1String value;
                if (!string(&value))
                    return false;
                if (key == QLatin1String("id")) {
                    if (std::exchange(seenId, true))
                        return false;
                    id = value;
                } else if (key == QLatin1String("name")) {
                    if (std::exchange(seenName, true))
                        return false;
                    name = value;
                }
                return true;
            });
            if (!ok)
                return false;
            robots->append(RobotInfo(QString(id), QString(name)));
        } while (take(','));
        return take(']');
    }

private:
    const char *p;
    const char *end;
};

bool scanLine(const QByteArray &line, ProtocolLine *result)
{
    enum Field
    {
        Status,
        Level,
        Msg,
        Time,
        Workspace,
        Items,
        FieldCount
    };
    // The array is indexed in Field order. A key found in none of the entries gets FieldCount.
    static const QLatin1String names[FieldCount] = {
        QLatin1String("status"), QLatin1String("level"),     QLatin1String("msg"),
        QLatin1String("time"),   QLatin1String("workspace"), QLatin1String("items")};

    Scanner scanner(line);
    if (!scanner.take('{'))
        return false;
    QLatin1String values[FieldCount];
    bool seen[FieldCount] = {};
    bool empty = true;
    const bool ok = scanner.members([&](QLatin1String key) {
        empty = false;
        int field = 0;
        // Unknown keys end the search at FieldCount; their value must still be a string, and it is
        // then thrown away.
        while (field < FieldCount && key != names[field])
            ++field;
        // A repeated known key makes the scan fail, so the line goes to QJsonDocument instead.
        if (field < FieldCount && std::exchange(seen[field], true))
            return false;
        if (field == Items)
            return scanner.robots(&result->robots);
        QLatin1String value;
        if (!scanner.string(&value))
            return false;
        if (field < FieldCount)
            values[field] = value;
        return true;
    });
    // Any text after the closing brace also sends the line to the document path.
    if (!ok || !scanner.atEnd())
        return false;
    if (empty)
        return true; // an empty object is skipped silently
    classify(result, values[Status], values[Level], values[Msg], values[Time], values[Workspace]);
    return true;
}

ProtocolLine overlong(const QByteArray &line)
{
    ProtocolLine result;
    result.skipReason = QStringLiteral("Line longer than %1 bytes dropped (%2 bytes)")
                            .arg(MaxProtocolLineLength)
                            .arg(line.size());
    return result;
}

} // namespace

ProtocolLine parseProtocolLine(const QByteArray &line)
{
    // The length is checked first, so neither parser ever sees an overlong line.
    if (line.size() > MaxProtocolLineLength)
        return overlong(line);
    ProtocolLine result;
    // When the scan fails, robots it may already have appended stay in this local result, which is
    // discarded; fromDocument builds a fresh one.
    if (scanLine(line, &result))
        return result;
    return fromDocument(line);
}

ProtocolLine parseProtocolLineReference(const QByteArray &line)
{
    if (line.size() > MaxProtocolLineLength)
        return overlong(line);
    return fromDocument(line);
}

// buffer holds the complete, newline-terminated lines from readPos on, followed by tailLength
// bytes of an unterminated line. discarding means the skip has not yet reached the newline that
// ends an overlong line.
LineBuffer::LineBuffer(qsizetype maxLineLength) : maxLength(maxLineLength) {}

void LineBuffer::append(const QByteArray &bytes)
{
    const char *data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const auto *newline = static_cast<const char *>(std::memchr(data, '\n', size_t(left)));
        // A segment is the run of bytes up to the next newline, or the rest of the chunk when
        // there is none.
        const qsizetype segment = newline ? qsizetype(newline - data) : left;
        // While discarding, everything up to and including the next newline is skipped, and then
        // normal reading resumes.
        if (discarding) {
            if (!newline)
                return;
            discarding = false;
        } else if (tailLength + segment > maxLength) {
            buffer.chop(tailLength);
            tailLength = 0;
            ++dropped;
            if (!newline) {
                discarding = true;
                return;
            }
        } else if (!newline) {
            buffer.append(data, segment);
            tailLength += segment;
            return;
        } else {
            // The newline is kept, so every complete line in the buffer ends with one.
            buffer.append(data, segment + 1);
            tailLength = 0;
        }
        // Steps past the newline; the branches without a newline have already returned.
        data += segment + 1;
        left -= segment + 1;
    }
}

bool LineBuffer::takeLine(QByteArray *line)
{
    // complete marks the end of the last whole line; the tail after it is not handed out.
    const qsizetype complete = buffer.size() - tailLength;
    if (readPos >= complete)
        return false;
    const char *start = buffer.constData() + readPos;
    // This memchr always finds a newline, because the complete part ends with one.
    const auto *newline =
        static_cast<const char *>(std::memchr(start, '\n', size_t(complete - readPos)));
    const qsizetype length = qsizetype(newline - start);
    *line = QByteArray(start, length);
    readPos += length + 1;
    if (readPos == buffer.size()) {
        buffer.resize(0); // keeps the allocation for the next chunk
        readPos = 0;
    } else if (readPos >= 65536 && readPos * 2 >= buffer.size()) {
        buffer.remove(0, readPos);
        readPos = 0;
    }
    return true;
}

bool LineBuffer::takeRest(QByteArray *rest)
{
    // Hands out the unterminated tail, for example when the stream ends without a final newline.
    if (tailLength == 0)
        return false;
    *rest = buffer.right(tailLength);
    buffer.chop(tailLength);
    tailLength = 0;
    // Once nothing unread remains, the buffer is reset, keeping its allocation.
    if (readPos == buffer.size()) {
        buffer.resize(0);
        readPos = 0;
    }
    return true;
}

int LineBuffer::takeDroppedCount()
{
    // Returns the lines dropped since the last call and starts counting again from zero.
    const int count = dropped;
    dropped = 0;
    return count;
}

void LineBuffer::clear()
{
    buffer.clear();
    readPos = 0;
    tailLength = 0;
    discarding = false;
    dropped = 0;
}
