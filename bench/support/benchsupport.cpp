/*
 * Provides the helpers the benchmarks share: an offscreen private HOME and the protocol simulator
 * on PATH, readings from /proc status, medians, an event-loop wait, and two latency watchers.
 * StallWatch times the gaps between ticks of a 5 ms precise timer. SigtermWatch has a thread send
 * this process SIGTERM every 20 ms; the handler passes the send time through a pipe, and the event
 * loop measures how late it reads it. runRounds re-runs the current executable as "--one N" for
 * each size and round, and gathers each child's RESULT line into per-field lists that SizeFigures
 * reduces to medians.
 */
#include "benchsupport.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QSocketNotifier>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <ctime>
#include <unistd.h>

namespace Bench {

void useOffscreenHome(const QString &root)
{
    qputenv("HOME", root.toUtf8());
    qputenv("TMPDIR", root.toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (!qEnvironmentVariableIsSet("QT_LOGGING_RULES"))
        qputenv("QT_LOGGING_RULES", "lumenforge.*.debug=false");
}

void useSimulator(const char *binDir, const QString &root)
{
    qputenv("PATH", QByteArray(binDir) + ':' + qgetenv("PATH"));
    qputenv("LUMENFORGE_SIM_SCENARIO", (root + QStringLiteral("/scenario.json")).toUtf8());
}

qint64 statusKiB(const char *field, qint64 pid)
{
    QFile status(pid < 0 ? QStringLiteral("/proc/self/status")
                         : QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n')) {
        // For example, "VmRSS:     1234 kB" with field "VmRSS:" leaves "1234 kB" after the field
        // and the trimming, and its first word, 1234, is returned.
        if (line.startsWith(field))
            return line.mid(qsizetype(qstrlen(field))).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

double statusMiB(const char *field, qint64 pid)
{
    const qint64 kib = statusKiB(field, pid);
    return kib < 0 ? -1 : double(kib) / 1024.0;
}

double residentMiB()
{
    return statusMiB("VmRSS:");
}

double median(std::vector<double> values)
{
    if (values.empty())
        return -1;
    std::sort(values.begin(), values.end());
    // With four values the index is 2, the upper of the two middle ones.
    return values[values.size() / 2];
}

qint64 monotonicNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

bool waitFor(const std::function<bool()> &done, int ms, int sliceMs)
{
    QElapsedTimer clock;
    clock.start();
    // processEvents waits at most sliceMs for events, so done() is checked again at least that
    // often. The total can exceed `ms` by about one slice.
    while (!done() && clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, sliceMs);
    return done();
}

StallWatch::StallWatch()
{
    ticker.setTimerType(Qt::PreciseTimer);
    connect(&ticker, &QTimer::timeout, this, [this] {
        // A tick that comes 37 ms after the last one records 32 ms. A tick on time gives about 0,
        // and a small negative value never beats the initial 0.
        longestNs = std::max(longestNs, sinceTick.nsecsElapsed() - TickMs * 1'000'000);
        sinceTick.restart();
    });
}

void StallWatch::start()
{
    // Resetting here lets a watch be started again with a fresh record.
    longestNs = 0;
    sinceTick.start();
    ticker.start(TickMs);
}

namespace {

int signalPipe[2] = {-1, -1};

void onSigterm(int)
{
    // The handler only writes to a pipe, as the program's own does.
    const qint64 sent = monotonicNs();
    // The send time travels through the pipe as raw bytes, and the reader subtracts it from its
    // own monotonic time.
    const ssize_t written = ::write(signalPipe[1], &sent, sizeof sent);
    (void)written;
}

} // namespace

SigtermWatch::SigtermWatch()
{
    // The pipe is created once per process and reused by later watches. If pipe() fails, notifier
    // stays null, so stop() returns at once.
    if (signalPipe[0] < 0 && ::pipe(signalPipe) != 0)
        return;
    std::signal(SIGTERM, onSigterm);
    auto *readable = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read);
    notifier.reset(readable);
    QObject::connect(readable, &QSocketNotifier::activated, [this] {
        qint64 sent = 0;
        if (::read(signalPipe[0], &sent, sizeof sent) == sizeof sent)
            longestNs = std::max(longestNs, monotonicNs() - sent);
    });
    // The sender thread signals the whole process every 20 ms until stop() sets `stopped`.
    sender = std::thread([this] {
        while (!stopped) {
            ::kill(::getpid(), SIGTERM);
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

SigtermWatch::~SigtermWatch()
{
    stop();
}

void SigtermWatch::stop()
{
    if (!notifier)
        return;
    // The order matters. The sender is joined first so no further signal is sent. One
    // processEvents pass then reads what the pipe holds before the notifier goes, and from then on
    // SIGTERM is ignored.
    stopped = true;
    if (sender.joinable())
        sender.join();
    QCoreApplication::processEvents();
    notifier.reset();
    std::signal(SIGTERM, SIG_IGN);
}

std::vector<int> sizesFrom(const QStringList &args, int first, std::vector<int> defaults)
{
    std::vector<int> sizes;
    for (qsizetype i = first; i < args.size(); ++i)
        sizes.push_back(args.at(i).toInt());
    return sizes.empty() ? defaults : sizes;
}

std::map<int, SizeFigures> runRounds(const std::vector<int> &sizes, int rounds, int fieldCount,
                                     int requiredField, int timeoutMs, const QStringList &extraArgs,
                                     const std::function<void(int)> &onFailed)
{
    std::map<int, SizeFigures> results;
    for (int round = 0; round < rounds; ++round) {
        for (const int n : sizes) {
            QProcess child;
            child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            child.start(QCoreApplication::applicationFilePath(),
                        QStringList{QStringLiteral("--one"), QString::number(n)} + extraArgs);
            // Whatever the child printed is parsed, even when it did not finish within timeoutMs.
            child.waitForFinished(timeoutMs);
            const QList<QByteArray> words = child.readAllStandardOutput().trimmed().split(' ');
            SizeFigures &f = results[n];
            // Every size gets fieldCount lists, even when all of its runs fail.
            f.fields.resize(size_t(fieldCount));
            // With fieldCount 6, a valid line has 8 words: "RESULT", N, then six figures. A
            // requiredField of 1 rejects a run whose second figure is negative.
            if (words.size() != fieldCount + 2 || words.at(0) != "RESULT" ||
                words.at(2 + requiredField).toDouble() < 0) {
                ++f.failed;
                if (onFailed)
                    onFailed(n);
                continue;
            }
            for (int i = 0; i < fieldCount; ++i)
                f.fields[size_t(i)].push_back(words.at(2 + i).toDouble());
        }
    }
    return results;
}

QByteArray storedWorkspacesYaml(int count)
{
    QByteArray yaml = "credentials:\n";
    for (int i = 1; i <= count; ++i) {
        yaml += "  ws" + QByteArray::number(i) + ".lumenforge.io:\n" + "    identity: user" +
                QByteArray::number(i) + "@example.com\n" + "    password: c2EyvwF3IDZjr5B5f2Sg\n" +
                "    robots: [r1, r2]\n";
    }
    return yaml;
}

} // namespace Bench
