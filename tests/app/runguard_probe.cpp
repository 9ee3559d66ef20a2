// Holds the single-instance slot for a key given on the command line, the way
// the program does, until its standard input ends. Prints "running" once it
// holds the slot, or "another" and exits when another holder exists.
#include "runguard.h"

#include <QCoreApplication>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 2)
        return 2;
    RunGuard guard(QString::fromLocal8Bit(argv[1]));
    if (!guard.tryToRun()) {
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
