// What the log view benchmarks share: a flood driver that hands lines to a
// view in chunks, one chunk per turn of the event loop (as a child's output
// arrives a pipe-full at a time), while a 1 ms timer measures the longest gap
// between turns; resident memory from /proc; and running each measured phase
// in a fresh process of the same program.
#pragma once

#include "benchsupport.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QList>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>

namespace bench {

inline double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

struct FloodResult
{
    double cpuSeconds = 0;   // CPU time of the process over the same span
    double seconds = 0;      // from the first line handed over until the last is shown
    double longestGapMs = 0; // longest time between two turns of the event loop
    QList<QPair<qint64, qint64>> residentAt; // (lines shown, VmRSS KiB)
};

// Hands `total` lines to deliver(index), `chunk` per turn of the event loop,
// reading the resident memory at each checkpoint (a number of lines handed
// over; the last must be `total`). After the last line, finish() puts what is
// still queued on the screen; the time taken ends there.
inline FloodResult runFlood(qint64 total, int chunk, const QList<qint64> &checkpoints,
                            const std::function<void(qint64)> &deliver,
                            const std::function<void()> &finish)
{
    FloodResult result;
    QEventLoop loop;
    QElapsedTimer clock;
    qint64 lastTurn = 0;
    qint64 longestGap = 0;
    QTimer meter;
    meter.setTimerType(Qt::PreciseTimer);
    meter.setInterval(1);
    QObject::connect(&meter, &QTimer::timeout, &loop, [&] {
        const qint64 now = clock.nsecsElapsed();
        longestGap = std::max(longestGap, now - lastTurn);
        lastTurn = now;
    });

    qint64 next = 0;
    int checkpoint = 0;
    double cpuStart = 0;
    QTimer producer;
    producer.setInterval(0);
    QObject::connect(&producer, &QTimer::timeout, &loop, [&] {
        qint64 end = std::min(total, next + chunk);
        if (checkpoint < checkpoints.size())
            end = std::min(end, checkpoints.at(checkpoint));
        while (next < end)
            deliver(next++);
        while (checkpoint < checkpoints.size() && next >= checkpoints.at(checkpoint)) {
            if (next >= total) {
                finish();
                result.seconds = clock.nsecsElapsed() / 1e9;
                result.cpuSeconds = cpuSeconds() - cpuStart;
            }
            result.residentAt.append({next, Bench::statusKiB("VmRSS:")});
            ++checkpoint;
        }
        if (checkpoint == checkpoints.size())
            loop.quit();
    });

    cpuStart = cpuSeconds();
    clock.start();
    meter.start();
    producer.start();
    loop.exec();
    result.longestGapMs = longestGap / 1e6;
    return result;
}

// Where a flood of `total` lines reads its resident memory: before the first
// line, after 10,000, at each further power-of-ten step of 50,000 and 100,000
// below the total, and at the end.
inline QList<qint64> memoryCheckpoints(qint64 total)
{
    QList<qint64> points = {0};
    for (qint64 p : {10000, 50000, 100000}) {
        if (p < total)
            points.append(p);
    }
    points.append(total);
    return points;
}

// "0: 27.4, 10000: 33.1, ..." for the rss_<lines> values of a phase, in MiB.
inline QByteArray memoryText(const QMap<QString, double> &values)
{
    QList<QPair<qint64, double>> points;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.key().startsWith(QLatin1String("rss_")))
            points.append({it.key().mid(4).toLongLong(), it.value() / 1024.0});
    }
    std::sort(points.begin(), points.end());
    QByteArray text;
    for (const auto &point : points) {
        if (!text.isEmpty())
            text += ", ";
        text += QByteArray::number(point.first) + ": " + QByteArray::number(point.second, 'f', 1);
    }
    return text;
}

// Prints a phase's results as "key value" lines for the parent process.
inline void printResult(const FloodResult &r)
{
    std::printf("seconds %.6f\n", r.seconds);
    std::printf("cpu_seconds %.6f\n", r.cpuSeconds);
    std::printf("gap_ms %.3f\n", r.longestGapMs);
    for (const auto &point : r.residentAt)
        std::printf("rss_%lld %lld\n", static_cast<long long>(point.first),
                    static_cast<long long>(point.second));
    std::fflush(stdout);
}

// Runs this program again with `args` and reads its "key value" lines.
inline QMap<QString, double> runPhase(const QStringList &args)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), args);
    child.waitForFinished(-1);
    QMap<QString, double> values;
    for (const QByteArray &line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            values.insert(QString::fromLatin1(parts.at(0)), parts.at(1).toDouble());
    }
    if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
        std::fprintf(stderr, "phase %s failed\n", qPrintable(args.join(QLatin1Char(' '))));
    return values;
}

} // namespace bench
