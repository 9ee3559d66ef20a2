// Holds the single-instance slot for a key given on the command line, the way
// the program does, until its standard input ends. Prints "running" once it
// holds the slot, or "another" and exits with status 0 when another holder
// exists; when that cannot be told it prints "unknown", the reason on
// standard error, and exits with status 1.
#include "runguard.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 2)
        return 2;
    RunGuard guard(QString::fromLocal8Bit(argv[1]));
    if (!guard.tryToRun()) {
        if (!guard.errorString().isEmpty()) {
            std::puts("unknown");
            std::fprintf(stderr, "cannot tell: %s\n", qPrintable(guard.errorString()));
            return 1;
        }
        std::puts("another");
        return 0;
    }
    std::puts("running");
    std::fflush(stdout);
    int c;
    while ((c = std::getchar()) != EOF) {
    }
    return 0;
}
