// Soak of the random flow exerciser: plays sequence after sequence of random
// user and world actions against the main window (the protocol simulator as
// the children) until the time is up, shortens every failing sequence, and
// prints sequences run, steps, faults found and steps per second.
//
//   bench_exerciser [SECONDS] [STEPS] [FIRST-SEED]
//   (defaults 600, 60, a random seed; runs offscreen in a private HOME)
#include "exerciser.h"
#include "records.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The offscreen platform's notice about size hints, at every window, says nothing here.
QtMessageHandler standardHandler = nullptr;

void quietHandler(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (!text.contains(QLatin1String("propagateSizeHints")))
        standardHandler(type, context, text);
}

} // namespace

int main(int argc, char *argv[])
{
    // Everything the run touches lives under one temporary tree: a home, a work folder for the
    // exerciser, and a runtime folder. The runtime folder is made owner-only because Qt expects
    // XDG_RUNTIME_DIR to be 0700.
    QTemporaryDir root;
    if (!root.isValid())
        return 1;
    QDir(root.path()).mkpath(QStringLiteral("home"));
    QDir(root.path()).mkpath(QStringLiteral("work"));
    QDir(root.path()).mkpath(QStringLiteral("run"));
    QFile::setPermissions(root.filePath(QStringLiteral("run")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // These variables are set before QApplication exists, so the platform, the config and runtime
    // folders, the disabled session bus and the logging rules all apply from its start.
    qputenv("HOME", root.filePath(QStringLiteral("home")).toUtf8());
    qputenv("XDG_CONFIG_HOME", root.filePath(QStringLiteral("home/.config")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", root.filePath(QStringLiteral("run")).toUtf8());
    qputenv("TMPDIR", root.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("DBUS_SESSION_BUS_ADDRESS", "disabled:");
    qputenv("QT_LOGGING_RULES", "lumenforge.*.debug=false;qt.qpa.*=false");

    // The handler is installed before QApplication is constructed, so the messages printed during
    // start-up are filtered too.
    standardHandler = qInstallMessageHandler(quietHandler);
    QApplication app(argc, argv);
    Q_INIT_RESOURCE(resources);
    registerRecordTypes();

    const int seconds = argc > 1 ? QByteArray(argv[1]).toInt() : 600;
    const int count = argc > 2 ? QByteArray(argv[2]).toInt() : 60;
    // A random first seed is kept below 1000000000, so the printed seeds stay short enough to pass
    // back as FIRST-SEED.
    quint64 seed = argc > 3 ? QByteArray(argv[3]).toULongLong()
                            : QRandomGenerator::global()->generate64() % 1000000000;
    const Exerciser::Setup setup{root.filePath(QStringLiteral("work")),
                                 QStringLiteral(LF_SIM_BIN_DIR)};

    QElapsedTimer clock;
    clock.start();
    int sequences = 0;
    qint64 played = 0;
    qint64 skipped = 0;
    int faults = 0;
    std::printf("soak: %d s, %d steps a sequence, seeds from %llu\n", seconds, count,
                static_cast<unsigned long long>(seed));
    // The clock is checked only between sequences, so a run can overrun SECONDS by up to one
    // sequence.
    while (clock.elapsed() < qint64(seconds) * 1000) {
        const QList<Exerciser::Step> steps = Exerciser::generate(seed, count);
        const Exerciser::Outcome outcome = Exerciser::play(setup, steps);
        ++sequences;
        played += outcome.played;
        skipped += outcome.skipped;
        if (outcome.failed) {
            ++faults;
            // shrink() returns the shortened steps and fills `shrunk` with their outcome. The line
            // printed then shows the original invariant and detail next to the shortened
            // sequence's detail.
            Exerciser::Outcome shrunk;
            const QList<Exerciser::Step> shortest =
                Exerciser::shrink(setup, steps, outcome, 40, &shrunk);
            QStringList words;
            for (const Exerciser::Step &step : shortest)
                words.append(Exerciser::describe(step));
            std::printf("FAULT seed %llu: %s: %s\n  shortened (%s): %s\n",
                        static_cast<unsigned long long>(seed), qPrintable(outcome.invariant),
                        qPrintable(outcome.detail), qPrintable(shrunk.detail),
                        qPrintable(words.join(QLatin1Char(' '))));
            std::fflush(stdout);
        }
        // Progress is shown every 10 sequences and flushed, so it appears at once even when stdout
        // is a pipe.
        if (sequences % 10 == 0) {
            std::printf("  %d sequences, %lld steps, %d faults, %.1f steps/s\n", sequences,
                        static_cast<long long>(played), faults, played * 1000.0 / clock.elapsed());
            std::fflush(stdout);
        }
        // Each sequence takes the next seed, so a printed seed names the sequence that failed.
        ++seed;
    }
    const double elapsed = clock.elapsed() / 1000.0;
    std::printf("sequences run: %d\nsteps played: %lld (skipped, not offered: %lld)\n"
                "faults found: %d\nsteps per second: %.1f\nelapsed: %.0f s\n",
                sequences, static_cast<long long>(played), static_cast<long long>(skipped), faults,
                played / elapsed, elapsed);
    // Any fault in the whole soak makes the exit status 1.
    return faults == 0 ? 0 : 1;
}
