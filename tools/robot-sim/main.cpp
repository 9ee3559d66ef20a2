// lumenforge-sim: speaks the child protocol of lumenforge-robot and
// lumenforge-agent, so that the tray can be run and tested without the service.
// Started through a link named lumenforge-robot or lumenforge-agent it acts as
// that program; see README.md for scenarios and the record file.
#include "scenario.h"
#include "simchild.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Signals reach the event loop through this pipe: the handler only writes the signal number into
// the write end, and a socket notifier on the read end does the recording and exiting outside
// signal context.
int signalPipe[2] = {-1, -1};

// Runs in signal context, so it does nothing but one write of the signal number; the result is
// discarded because nothing useful can be done about a failed write here.
void onSignal(int sig)
{
    const char byte = char(sig);
    [[maybe_unused]] const ssize_t ignored = ::write(signalPipe[1], &byte, 1);
}

int printDemoInfo()
{
    std::printf("Demo workspace of the Lumenforge simulator\n"
                "  Workspace: %s\n"
                "  Username:  %s\n"
                "  Password:  %s\n",
                Demo::host, Demo::user, Demo::password);
    return 0;
}

int usage(const char *program)
{
    std::fprintf(stderr,
                 "usage: %s --demo-info\n"
                 "Run through a link named lumenforge-robot or lumenforge-agent:\n"
                 "  lumenforge-robot connect -i USER -w WORKSPACE --stdin [--remember] [--lock]\n"
                 "Environment: LUMENFORGE_SIM_SCENARIO (scenario file), LUMENFORGE_SIM_RECORD "
                 "(record file)\n",
                 program);
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    // The role comes from the name the program was started under, not from an argument, so one
    // binary serves both children through links.
    const QString program = QFileInfo(QString::fromLocal8Bit(argv[0])).fileName();
    SimChild::Role role;
    if (program == QLatin1String("lumenforge-robot")) {
        role = SimChild::Role::Robot;
    } else if (program == QLatin1String("lumenforge-agent")) {
        role = SimChild::Role::Agent;
    } else {
        if (argc == 2 && qstrcmp(argv[1], "--demo-info") == 0)
            return printDemoInfo();
        return usage(argv[0]);
    }

    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments();
    arguments.removeFirst();

    // The demo scenario is the starting value; a scenario file, when one is named and loads,
    // replaces it whole.
    Scenario scenario = Scenario::demo();
    const QString scenarioPath = qEnvironmentVariable("LUMENFORGE_SIM_SCENARIO");
    QString loadError;
    // An unset or empty variable counts as loaded, so the demo scenario stays in use.
    const bool loaded =
        scenarioPath.isEmpty() || Scenario::load(scenarioPath, &scenario, &loadError);
    // The environment variable wins over the record path the scenario itself names.
    QString recordPath = qEnvironmentVariable("LUMENFORGE_SIM_RECORD");
    if (recordPath.isEmpty())
        recordPath = scenario.record;

    ::signal(SIGPIPE, SIG_IGN);
    // With SIGPIPE ignored just above, a reader that has gone away shows up as a failed write
    // instead of killing the process. The termination signals are hooked only when the pipe
    // exists.
    if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) == 0) {
        for (int sig : {SIGTERM, SIGINT, SIGHUP})
            ::signal(sig, onSignal);
    }

    // The child is built before a load error is reported, so that even this failure is written to
    // the record file as a "usage" end with code 2.
    SimChild child(role, program, scenario, recordPath);
    if (!loaded) {
        std::fprintf(stderr, "%s: %s\n", argv[0], qPrintable(loadError));
        child.finish(QStringLiteral("usage"), 2);
    }

    QSocketNotifier signalNotifier(signalPipe[0], QSocketNotifier::Read);
    // Reads one byte, the signal number, and lets the child record it and die of that signal.
    QObject::connect(&signalNotifier, &QSocketNotifier::activated, &child, [&child] {
        char sig = 0;
        if (::read(signalPipe[0], &sig, 1) == 1)
            child.dieOf(sig);
    });

    // run prints the first status line; everything after it is driven by timers and the stdin
    // notifier inside exec.
    child.run(arguments);
    return app.exec();
}
