// Throughput of parseProtocolLine next to bare QJsonDocument::fromJson on the
// same realistic mix of lines, measured in alternating rounds of one run.
// Usage: bench_parser [lines] [rounds]
#include "lineparser.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QList>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace {

QList<QByteArray> makeLines(int count)
{
    static const char *const levels[] = {"info", "info", "info", "debug", "warn", "error"};
    static const char *const statuses[] = {"started", "connecting", "connected", "stopped"};
    QList<QByteArray> lines;
    lines.reserve(count);
    for (int i = 0; i < count; ++i) {
        // Each field keeps a fixed width: minutes 10 to 59, seconds 10 to 58, milliseconds 100 to
        // 999; for example, i = 61 gives 10:21:22.161Z.
        const QByteArray time = "2024-05-01T10:" + QByteArray::number(10 + i % 50) + ":" +
                                QByteArray::number(10 + i % 49) + "." +
                                QByteArray::number(100 + i % 900) + "Z";
        // Checked before i % 25 because every multiple of 500 is also a multiple of 25. Out of
        // each 500 lines there is one robot list, 19 status lines (the other multiples of 25) and
        // 480 plain log lines, so the mix stays the same for any large count.
        if (i % 500 == 0) { // a robot list of ten
            QByteArray items;
            for (int r = 0; r < 10; ++r)
                items += (r ? "," : "") + QByteArray(R"({"id":"rb-)") + QByteArray::number(i + r) +
                         R"(-7f3a","name":"Invoice Intake )" + QByteArray::number(r) + "\"}";
            lines.append(
                R"({"time":")" + time +
                R"(","level":"info","msg":"Select a robot","status":"waiting_selection","items":[)" +
                items + "]}");
        } else if (i % 25 == 0) {
            lines.append(R"({"time":")" + time +
                         R"(","level":"info","msg":"Robot Invoice Intake )" + statuses[i % 4] +
                         R"(","status":")" + statuses[(i / 25) % 4] + "\"}");
        } else {
            // About 140 bytes, like a robot's log line.
            lines.append(R"({"time":")" + time + R"(","level":")" + levels[i % 6] +
                         R"(","msg":"Work item )" + QByteArray::number(1000 + i) +
                         R"( of queue Invoice intake processed: 3 documents, 12 fields"})");
        }
    }
    return lines;
}

// Adds isObject of each parse to *sink so that every call's result is used, and returns the
// elapsed nanoseconds.
qint64 timeBare(const QList<QByteArray> &lines, qint64 *sink)
{
    QElapsedTimer timer;
    timer.start();
    for (const QByteArray &line : lines)
        *sink += QJsonDocument::fromJson(line).isObject();
    return timer.nsecsElapsed();
}

// Runs the same loop through parseProtocolLine, adding its kind instead, so both timings cover the
// same lines and the same summing.
qint64 timeParser(const QList<QByteArray> &lines, qint64 *sink)
{
    QElapsedTimer timer;
    timer.start();
    for (const QByteArray &line : lines)
        *sink += parseProtocolLine(line).kind;
    return timer.nsecsElapsed();
}

} // namespace

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::atoi(argv[1]) : 200000;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    const QList<QByteArray> lines = makeLines(count);
    qint64 bytes = 0;
    for (const QByteArray &line : lines)
        bytes += line.size();

    qint64 sink = 0;
    // One untimed pass of each comes first, so first-touch costs fall outside the measured rounds.
    timeBare(lines, &sink); // warm-up
    timeParser(lines, &sink);
    qint64 bestBare = -1;
    qint64 bestParser = -1;
    // Each round runs both, one after the other, so any drift in machine load reaches both alike.
    // The fastest round of each is kept.
    for (int r = 0; r < rounds; ++r) {
        const qint64 bare = timeBare(lines, &sink);
        const qint64 parsed = timeParser(lines, &sink);
        bestBare = bestBare < 0 ? bare : std::min(bestBare, bare);
        bestParser = bestParser < 0 ? parsed : std::min(bestParser, parsed);
    }

    // Converts nanoseconds to lines per second: for example, 200,000 lines in 250,000,000 ns give
    // 800,000 lines/s.
    const double bareRate = count / (double(bestBare) / 1e9);
    const double parserRate = count / (double(bestParser) / 1e9);
    std::printf("lines: %d (average %.0f bytes), best of %d rounds\n", count, double(bytes) / count,
                rounds);
    std::printf("QJsonDocument::fromJson: %12.0f lines/s\n", bareRate);
    std::printf("parseProtocolLine:       %12.0f lines/s\n", parserRate);
    std::printf("ratio parser/bare:       %12.3f (target >= 0.9)\n", parserRate / bareRate);
    // The exit code depends on sink, which keeps every summed result in use; it is 0 unless the
    // sum happens to be 42.
    return sink == 42 ? 1 : 0;
}
