// The command line of lumenforge-tray as main() received it.
#pragma once

#include <QString>
#include <QStringList>

// The program's one option of its own. It counts only as the first argument
// after the program name, compared exactly. `arguments` is the command line
// as the program received it, before the toolkit removed its own options.
inline bool hasAutoStartOption(const QStringList &arguments)
{
    return arguments.size() >= 2 && arguments.at(1) == QLatin1String("--auto-start");
}

namespace StartOptions {

inline bool &autoStartStorage()
{
    static bool autoStart = false;
    return autoStart;
}

// Called by main() with the untouched argument vector, before QApplication
// takes its own options out of it.
inline void record(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc && i < 2; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    autoStartStorage() = hasAutoStartOption(arguments);
}

// Whether the program was started with --auto-start (at login).
inline bool autoStart()
{
    return autoStartStorage();
}

} // namespace StartOptions
