// Fuzzes the stdout line parser: its single-pass scanner must agree with the
// plain QJsonDocument reading on every input, and the line splitter must give
// exactly the lines a naive split gives, without the over-long ones.
#include "lineparser.h"

#include <QByteArray>
#include <QList>

#include <cstdint>
#include <cstdlib>

namespace {

void checkParser(const QByteArray &line)
{
    const ProtocolLine parsed = parseProtocolLine(line);
    if (!(parsed == parseProtocolLineReference(line)))
        std::abort();
    if (parsed.kind != ProtocolLine::RobotList && !parsed.robots.isEmpty())
        std::abort();
    if (parsed.kind != ProtocolLine::Skipped && !parsed.skipReason.isEmpty())
        std::abort();
}

void checkSplitter(const QByteArray &bytes)
{
    constexpr qsizetype cap = 32;
    QList<QByteArray> expected;
    int expectedDropped = 0;
    const QList<QByteArray> parts = bytes.split('\n');
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const bool complete = i + 1 < parts.size();
        if (parts.at(i).size() > cap)
            ++expectedDropped;
        else if (complete)
            expected.append(parts.at(i));
    }

    // Fed in three chunks cut where the first bytes say.
    const qsizetype n = bytes.size();
    const qsizetype cut1 = n ? qsizetype(uint8_t(bytes.at(0))) % (n + 1) : 0;
    const qsizetype cut2 = n > 1 ? cut1 + qsizetype(uint8_t(bytes.at(1))) % (n - cut1 + 1) : cut1;
    LineBuffer buffer(cap);
    QList<QByteArray> lines;
    QByteArray line;
    for (const QByteArray &chunk :
         {bytes.left(cut1), bytes.mid(cut1, cut2 - cut1), bytes.mid(cut2)}) {
        buffer.append(chunk);
        while (buffer.takeLine(&line))
            lines.append(line);
    }
    if (lines != expected || buffer.takeDroppedCount() != expectedDropped)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    checkParser(bytes);
    checkSplitter(bytes);
    return 0;
}
