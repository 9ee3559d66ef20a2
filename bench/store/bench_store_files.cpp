// Time and peak memory of the start-up read and of one change (storeRobots) on
// credentials files far larger or more aliased than any real one (a real file
// holds a few kilobytes). Each operation runs in a child process of its own,
// so its peak resident memory is its own.
// Usage: bench_store_files [megabytes of the large file, default 100]
#include "credentialstore.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

void writeCredentials(const QByteArray &text)
{
    const QString path = CredentialStore::yamlPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// Workspace entries the way the robot program writes them, about 190 bytes
// each, up to `bytes`.
QByteArray largeDocument(qint64 bytes)
{
    QByteArray text("credentials:\n");
    text.reserve(bytes + 256);
    for (int i = 0; text.size() < bytes; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "  ws" + n + ".lumenforge.example:\n    identity: user" + n +
                "@example.com\n    password: cGFzc3dvcmQ=\n    connected_at: "
                "2024-05-01T10:11:12.345Z\n    robots: [robot-a-" +
                n + ", robot-b-" + n + "]\n    vaults: {v1: s1}\n";
    }
    return text;
}

// `count` workspace entries of about 105 bytes each: 9,000 of them come close
// to the largest file the store reads.
QByteArray manyWorkspaces(int count)
{
    QByteArray text("credentials:\n");
    for (int i = 0; i < count; ++i) {
        const QByteArray n = QByteArray::number(i);
        text += "  ws" + n + ".lumenforge.example:\n    identity: u" + n +
                "@example.com\n    password: cGFzc3dvcmQ=\n    robots: [robot-" + n + "]\n";
    }
    return text;
}

// A small document whose aliases multiply: ten levels of ten references.
QByteArray aliasedDocument()
{
    QByteArray text("l0: &a0 [x, x, x, x, x, x, x, x, x, x]\n");
    for (int level = 1; level < 10; ++level) {
        const QByteArray prev = "*a" + QByteArray::number(level - 1);
        text += "l" + QByteArray::number(level) + ": &a" + QByteArray::number(level) + " [";
        for (int i = 0; i < 10; ++i)
            text += (i ? ", " : "") + prev;
        text += "]\n";
    }
    return text + "credentials:\n  w: {identity: i, password: cA==, robots: [r]}\n";
}

void measure(const char *what, const std::function<bool()> &operation)
{
    std::fflush(stdout);
    QElapsedTimer timer;
    timer.start();
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(operation() ? 0 : 1);
    int status = 0;
    struct rusage usage
    {
    };
    if (child < 0 || ::wait4(child, &status, 0, &usage) != child) {
        std::perror("fork");
        std::exit(1);
    }
    const char *outcome =
        WIFEXITED(status) ? (WEXITSTATUS(status) == 0 ? "ok" : "refused") : "crashed";
    std::printf("%-44s %9.3f s %9.1f MiB peak  %s\n", what, timer.nsecsElapsed() / 1e9,
                usage.ru_maxrss / 1024.0, outcome);
}

} // namespace

int main(int argc, char **argv)
{
    const int megabytes = argc > 1 ? std::atoi(argv[1]) : 100;
    QTemporaryDir home;
    qputenv("HOME", home.path().toUtf8());
    QLoggingCategory::setFilterRules(QStringLiteral("lumenforge.*=false"));

    const auto startup = [] {
        return CredentialStore::readWorkspaces().problems.isEmpty();
    };
    const auto change = [] {
        return CredentialStore::storeRobots(QStringLiteral("ws1.lumenforge.example"),
                                            {QStringLiteral("robot-c")})
            .ok;
    };

    writeCredentials(largeDocument(qint64(megabytes) << 20));
    const QByteArray large = QByteArray::number(megabytes) + " MiB file: ";
    measure(large + "readWorkspaces", startup);
    measure(large + "storeRobots", change);

    writeCredentials(largeDocument((1 << 20) - 256));
    measure("1 MiB file: readWorkspaces", startup);
    measure("1 MiB file: storeRobots", change);

    // The start-up read grows linearly with the number of workspaces.
    for (const int count : {1000, 3000, 9000}) {
        const QByteArray text = manyWorkspaces(count);
        writeCredentials(text);
        measure(QByteArray::number(count) + " workspaces (" +
                    QByteArray::number(text.size() / 1024) + " KiB): readWorkspaces",
                [count] { return CredentialStore::readWorkspaces().workspaces.size() == count; });
    }

    writeCredentials(aliasedDocument());
    measure("aliases of 10^10 nodes: readWorkspaces", startup);
    measure("aliases of 10^10 nodes: storeRobots", change);
    return 0;
}
