#include "logline.h"

#include <algorithm>

QString statusLogLine(const QString &time, const QString &level, const QString &msg)
{
    // Built in one allocation: log views take lines by the hundred thousand.
    // A level outside ASCII goes through toUpper(), whose result may be
    // longer than its input.
    const bool asciiLevel =
        std::all_of(level.cbegin(), level.cend(), [](QChar c) { return c.unicode() < 0x80; });
    const QString upperLevel = asciiLevel ? QString() : level.toUpper();
    const qsizetype levelSize = asciiLevel ? level.size() : upperLevel.size();
    QString line(time.size() + levelSize + msg.size() + 2, Qt::Uninitialized);
    QChar *out = line.data();
    out = std::copy(time.cbegin(), time.cend(), out);
    *out++ = QLatin1Char(' ');
    if (asciiLevel) {
        for (QChar c : level)
            *out++ = (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 0x20) : c;
    } else {
        out = std::copy(upperLevel.cbegin(), upperLevel.cend(), out);
    }
    *out++ = QLatin1Char(' ');
    std::copy(msg.cbegin(), msg.cend(), out);
    return line;
}
