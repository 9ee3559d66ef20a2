// What the benchmarks share.
#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <atomic>
#include <functional>
#include <map>
#include <thread>
#include <vector>

namespace Bench {

// Points HOME and TMPDIR at `root` and Qt at the offscreen platform, and
// turns the program's debug logging off unless QT_LOGGING_RULES is set.
void useOffscreenHome(const QString &root);

// Puts the protocol simulator's programs, in `binDir`, first on PATH, playing
// the scenario `root`/scenario.json.
void useSimulator(const char *binDir, const QString &root);

// Takes the main window's minimizeToTray() in place of the tray.
class Tray : public QObject
{
    Q_OBJECT
public slots:
    void minimizedToTray() {}
};

// A size from /proc/PID/status ("VmRSS:", "VmHWM:") in KiB, or -1. With no
// pid, this process's.
qint64 statusKiB(const char *field, qint64 pid = -1);

// The same in MiB, or -1.
double statusMiB(const char *field, qint64 pid = -1);

// The process's resident memory (VmRSS), or -1.
double residentMiB();

// The middle value (the upper one of an even count), or -1 for none.
double median(std::vector<double> values);

qint64 monotonicNs();

// Runs the event loop until `done` or `ms` have passed; whether `done`.
// `done` is asked again at least every `sliceMs` while events keep coming.
bool waitFor(const std::function<bool()> &done, int ms = 10000, int sliceMs = 20);

// The longest the event loop went without running a timer due every
// TickMs, beyond the tick itself, from start() on.
class StallWatch : public QObject
{
public:
    static constexpr int TickMs = 5;
    StallWatch();
    void start();
    double longestMs() const { return double(longestNs) / 1e6; }

private:
    QTimer ticker;
    QElapsedTimer sinceTick;
    qint64 longestNs = 0;
};

// Sends this process a SIGTERM every 20 ms from a thread of its own, and
// measures the longest one waited until the event loop read it from the pipe
// its handler writes to, the way the program's own signal watcher works.
// Only one at a time. Once stopped, SIGTERM is ignored: one still on its way
// must not end the benchmark.
class SigtermWatch
{
public:
    SigtermWatch();
    ~SigtermWatch();
    SigtermWatch(const SigtermWatch &) = delete;
    SigtermWatch &operator=(const SigtermWatch &) = delete;
    void stop();
    double longestWaitMs() const { return double(longestNs) / 1e6; }

private:
    std::unique_ptr<QObject> notifier;
    std::atomic<bool> stopped{false};
    std::thread sender;
    qint64 longestNs = 0;
};

// The sizes given on the command line from argument `first` on, or
// `defaults` when none is.
std::vector<int> sizesFrom(const QStringList &args, int first, std::vector<int> defaults);

// The figures of runs of this program as "PROGRAM --one N EXTRA...", each of
// which prints "RESULT N F0 F1 ..." on its standard output. Sizes are
// interleaved round by round. A run that printed no such line with
// `fieldCount` figures, or whose figure `requiredField` is negative, counts
// as failed, and `onFailed(n)` is told.
struct SizeFigures
{
    std::vector<std::vector<double>> fields; // each field's figures, run by run
    int failed = 0;

    bool empty() const { return fields.empty() || fields.front().empty(); }
    double median(int field) const { return Bench::median(fields.at(field)); }
};
std::map<int, SizeFigures> runRounds(const std::vector<int> &sizes, int rounds, int fieldCount,
                                     int requiredField, int timeoutMs, const QStringList &extraArgs,
                                     const std::function<void(int)> &onFailed);

// A credentials file of `count` workspaces ws1.lumenforge.io onwards, each
// with an identity, a password and two robots to reconnect.
QByteArray storedWorkspacesYaml(int count);

} // namespace Bench
