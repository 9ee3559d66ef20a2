/*
 * Finds and ends the processes started under this tray, using Linux /proc. Rows of the process
 * table come from /proc/<pid>/stat and tags from /proc/<pid>/environ. processesOfChild walks the
 * parent links down from a set of seed processes, and endProcessesOfChild repeatedly stops what it
 * finds, then kills it. Child tags are built from a base of the tray's pid and start time, which
 * is computed once in a function-local static. OrphanReaper installs a SIGCHLD handler that writes
 * to a self-pipe, and a socket notifier turns those writes into reaping on the event loop; the
 * file-scope pipe lets only one reaper per process take effect.
 */
#include "childprocesses.h"

#include "processlog.h"

#include <QHash>
#include <QSet>
#include <QSocketNotifier>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads a whole small file of /proc; empty when it cannot.
QByteArray readProcFile(const char *path, qsizetype limit)
{
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    QByteArray text;
    char chunk[4096];
    // Reads in 4 KiB chunks until end of file, an error or the limit. The limit is checked before
    // each read, so the result can exceed it by up to one chunk.
    while (text.size() < limit) {
        const ssize_t count = ::read(fd, chunk, sizeof chunk);
        // A read interrupted by a signal is simply retried.
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0)
            break;
        text.append(chunk, qsizetype(count));
    }
    ::close(fd);
    return text;
}

QByteArray tagOfProcess(pid_t pid)
{
    char path[64];
    std::snprintf(path, sizeof path, "/proc/%d/environ", int(pid));
    // An environment is at most a few MiB (the kernel's argument limit).
    return childTagIn(readProcFile(path, 16 * 1024 * 1024));
}

QByteArray &childCounterBase()
{
    static QByteArray tag = [] {
        // The start time tells this tray from a later process with the same id.
        const QByteArray stat = readProcFile("/proc/self/stat", 4096);
        ProcessEntry self;
        // When the stat line cannot be parsed, the start time falls back to "0", so the base keeps
        // the shape "pid.0/".
        QByteArray start = "0";
        if (parseProcessStat(stat, &self)) {
            const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 19)
                start = fields.at(19); // field 22 of the whole line
        }
        // For example, pid 1234 with start time 98765 gives "1234.98765/".
        return QByteArray::number(::getpid()) + '.' + start + '/';
    }();
    return tag;
}

QSet<pid_t> &processChildren()
{
    // Holds the pids registered through addProcessChild, which reapOrphans never waits for.
    static QSet<pid_t> pids;
    return pids;
}

// The handler writes to [1] and the notifier reads [0]. A value of -1 means no reaper is
// installed.
int sigchldPipe[2] = {-1, -1};
// The earlier disposition is kept so that the handler can chain to it and the destructor can
// restore it.
struct sigaction previousSigchld;

extern "C" void onSigchld(int sig, siginfo_t *info, void *context)
{
    // errno is saved so that the interrupted code does not see it changed by this write. The write
    // end is non-blocking, so on a full pipe the byte is dropped; the bytes already pending still
    // wake the notifier.
    const int savedErrno = errno;
    const char byte = 0;
    [[maybe_unused]] const ssize_t written = ::write(sigchldPipe[1], &byte, 1);
    errno = savedErrno;
    // Whoever watched SIGCHLD before (Qt, when it cannot wait on a process
    // descriptor) still gets it.
    if (previousSigchld.sa_flags & SA_SIGINFO) {
        if (previousSigchld.sa_sigaction)
            previousSigchld.sa_sigaction(sig, info, context);
    } else if (previousSigchld.sa_handler != SIG_DFL && previousSigchld.sa_handler != SIG_IGN) {
        previousSigchld.sa_handler(sig);
    }
}

} // namespace

bool parseProcessStat(const QByteArray &text, ProcessEntry *entry)
{
    // "pid (comm) state ppid pgrp ..."; comm may hold spaces and parentheses.
    const qsizetype open = text.indexOf(" (");
    const qsizetype close = text.lastIndexOf(')');
    // open <= 0 rejects a line with no pid before " (", and close + 2 >= size rejects a line with
    // nothing after the ")". For "42 (a) b) S 1 42 …", close is the last ")", and the fields read
    // state S, ppid 1, pgid 42.
    if (open <= 0 || close < open || close + 2 >= text.size())
        return false;
    bool ok = false;
    const pid_t pid = pid_t(text.left(open).toInt(&ok));
    if (!ok)
        return false;
    const QList<QByteArray> fields = text.mid(close + 2).split(' ');
    // The state must be exactly one character.
    if (fields.size() < 3 || fields.at(0).size() != 1)
        return false;
    bool ppidOk = false;
    bool pgidOk = false;
    entry->pid = pid;
    entry->state = fields.at(0).at(0);
    entry->ppid = pid_t(fields.at(1).toInt(&ppidOk));
    entry->pgid = pid_t(fields.at(2).toInt(&pgidOk));
    return ppidOk && pgidOk;
}

QList<ProcessEntry> readProcessTable()
{
    QList<ProcessEntry> table;
    DIR *proc = ::opendir("/proc");
    if (!proc)
        return table;
    while (const dirent *item = ::readdir(proc)) {
        // Only the directory entries that start with a digit from 1 to 9 are pids; names such as
        // "self" are skipped.
        if (item->d_name[0] < '1' || item->d_name[0] > '9')
            continue;
        char path[sizeof "/proc//stat" + sizeof item->d_name];
        std::snprintf(path, sizeof path, "/proc/%s/stat", item->d_name);
        ProcessEntry entry;
        if (parseProcessStat(readProcFile(path, 4096), &entry))
            table.append(entry);
    }
    ::closedir(proc);
    return table;
}

QByteArray childTagIn(const QByteArray &environment)
{
    const QByteArray key = QByteArray(ChildTagVariable) + '=';
    // The key must start the block or follow a NUL. Searching for it with a leading '\0' keeps a
    // variable whose name merely ends in the tag variable's name from matching.
    qsizetype at = environment.startsWith(key) ? 0 : -1;
    if (at < 0) {
        at = environment.indexOf('\0' + key);
        if (at < 0)
            return {};
        ++at;
    }
    const qsizetype begin = at + key.size();
    const qsizetype end = environment.indexOf('\0', begin);
    // The last entry may lack its terminating NUL, in which case mid(-1) takes the rest of the
    // block.
    return environment.mid(begin, end < 0 ? -1 : end - begin);
}

bool childTagMatches(const QByteArray &tag, const QByteArray &want)
{
    if (tag.isEmpty() || want.isEmpty())
        return false;
    // With want "1234.98765/", the tag "1234.98765/3" matches. Without a trailing slash the match
    // must be exact, so "…/3" does not match "…/31".
    return want.endsWith('/') ? tag.startsWith(want) : tag == want;
}

QList<pid_t> processesOfChild(const QList<ProcessEntry> &table, pid_t root, pid_t group,
                              const QByteArray &tag, const std::function<QByteArray(pid_t)> &tagOf)
{
    const pid_t self = ::getpid();
    // A group of ours that the child never left would take this very process.
    const pid_t ownGroup = ::getpgrp();
    QMultiHash<pid_t, pid_t> childrenOf;
    QList<pid_t> pending;
    for (const ProcessEntry &entry : table) {
        if (entry.state == 'Z' || entry.pid == self || entry.pid <= 1)
            continue;
        // childrenOf is built from every live row, not only from the matches, so descendants are
        // reached even when they match no seed.
        childrenOf.insert(entry.ppid, entry.pid);
        // group > 1 excludes the -1, 0 and 1 sentinels. A root of -1 never matches, because rows
        // with pid <= 1 were skipped above.
        if (entry.pid == root || (group > 1 && group != ownGroup && entry.pgid == group) ||
            (!tag.isEmpty() && tagOf && childTagMatches(tagOf(entry.pid), tag)))
            pending.append(entry.pid);
    }
    QSet<pid_t> seen;
    QList<pid_t> found;
    // The walk is depth-first through takeLast. seen keeps a process that is both a seed and a
    // descendant from being listed twice.
    while (!pending.isEmpty()) {
        const pid_t pid = pending.takeLast();
        if (seen.contains(pid))
            continue;
        seen.insert(pid);
        found.append(pid);
        const auto range = childrenOf.equal_range(pid);
        for (auto it = range.first; it != range.second; ++it)
            pending.append(*it);
    }
    return found;
}

int endProcessesOfChild(pid_t root, pid_t group, const QByteArray &tag)
{
    QSet<pid_t> stopped;
    // A stopped process forks no more: a few rounds find every one.
    for (int round = 0; round < 64; ++round) {
        bool fresh = false;
        const QList<pid_t> found =
            processesOfChild(readProcessTable(), root, group, tag, tagOfProcess);
        for (const pid_t pid : found) {
            if (stopped.contains(pid))
                continue;
            ::kill(pid, SIGSTOP);
            stopped.insert(pid);
            fresh = true;
        }
        if (!fresh)
            break;
    }
    // SIGKILL is sent only after everything is stopped; it ends stopped processes too. The return
    // value is the size of the stopped set, whether or not each kill succeeded.
    for (const pid_t pid : std::as_const(stopped))
        ::kill(pid, SIGKILL);
    return int(stopped.size());
}

QByteArray trayTag()
{
    return childCounterBase();
}

QByteArray newChildTag()
{
    static quint64 counter = 0;
    // Successive calls give "<base>1", "<base>2" and so on.
    return childCounterBase() + QByteArray::number(++counter);
}

bool becomeChildSubreaper()
{
    return ::prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0;
}

bool startChildWatchdog()
{
    // The tag is taken before the fork because the base uses getpid(). In the child it would name
    // the watchdog instead of the tray.
    const QByteArray tag = trayTag();
    int fds[2];
    // O_CLOEXEC keeps processes exec'd by the tray from holding the write end, which would keep
    // the watchdog's read from ever ending.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return false;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return false;
    }
    if (pid > 0) {
        // The write end stays open, unshared (close-on-exec), for as long as
        // this process lives.
        ::close(fds[0]);
        return true;
    }

    // The watchdog: out of the terminal's reach, holding nothing of the tray's.
    ::setpgid(0, 0);
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGTTIN, SIGTTOU, SIGPIPE})
        ::signal(sig, SIG_IGN);
    // Standard input, output and error are pointed at /dev/null so that the watchdog holds none of
    // the tray's streams.
    const int devNull = ::open("/dev/null", O_RDWR);
    if (devNull >= 0) {
        for (int fd = 0; fd <= 2; ++fd)
            ::dup2(devNull, fd);
    }
    // Every descriptor except 0 to 2 and the read end is closed, including the inherited write
    // end. If the watchdog kept that copy, its own read would never reach end of file.
    const int watched = fds[0];
    if (watched > 3)
        ::close_range(3, unsigned(watched) - 1, 0);
    ::close_range(unsigned(watched) + 1, ~0U, 0);
    ::prctl(PR_SET_NAME, "lumenforge-guard", 0, 0, 0);

    // Nothing is ever written: the read ends when the tray's end closes.
    char byte = 0;
    for (;;) {
        const ssize_t count = ::read(watched, &byte, 1);
        // A read of 0 means every write end is closed, that is, the tray has ended.
        if (count == 0 || (count < 0 && errno != EINTR))
            break;
    }
    // With root and group at -1, only the tag selects processes, and the tray tag's trailing '/'
    // matches every child's tag. _exit skips the exit handlers inherited from the tray.
    endProcessesOfChild(-1, -1, tag);
    ::_exit(0);
}

OrphanReaper::OrphanReaper(QObject *parent) : QObject(parent)
{
    // The pipe lives at file scope, so a second reaper leaves notifier null. Its destructor still
    // ends the tagged processes but skips the teardown.
    if (sigchldPipe[0] >= 0)
        return; // one reaper per process
    if (::pipe2(sigchldPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        sigchldPipe[0] = sigchldPipe[1] = -1;
        qCWarning(lcProcess) << "Cannot watch for ended children:" << std::strerror(errno);
        return;
    }
    struct sigaction action
    {
    };
    action.sa_sigaction = onSigchld;
    sigemptyset(&action.sa_mask);
    // SA_RESTART resumes interrupted system calls. SA_NOCLDSTOP keeps stopped children, such as
    // those stopped by endProcessesOfChild, from raising SIGCHLD.
    action.sa_flags = SA_SIGINFO | SA_RESTART | SA_NOCLDSTOP;
    ::sigaction(SIGCHLD, &action, &previousSigchld);
    notifier = new QSocketNotifier(sigchldPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [] {
        char bytes[256];
        // The read end is non-blocking, so this loop drains every pending byte and then stops.
        while (::read(sigchldPipe[0], bytes, sizeof bytes) > 0) {
        }
        reapOrphans();
    });
    reapOrphans(); // those that ended before
}

OrphanReaper::~OrphanReaper()
{
    // Whatever a child left running ends with the tray.
    endProcessesOfChild(-1, -1, trayTag());
    // The old handler is restored before the pipe closes, so onSigchld can no longer write to a
    // closed descriptor.
    if (!notifier)
        return;
    delete notifier;
    ::sigaction(SIGCHLD, &previousSigchld, nullptr);
    ::close(sigchldPipe[0]);
    ::close(sigchldPipe[1]);
    // Resetting to -1 lets a later reaper install itself again.
    sigchldPipe[0] = sigchldPipe[1] = -1;
    // The killed ones, as far as they have ended by now.
    reapOrphans();
}

void OrphanReaper::addProcessChild(pid_t pid)
{
    processChildren().insert(pid);
}

void OrphanReaper::removeProcessChild(pid_t pid)
{
    processChildren().remove(pid);
}

int OrphanReaper::reapOrphans()
{
    const pid_t self = ::getpid();
    int reaped = 0;
    for (const ProcessEntry &entry : readProcessTable()) {
        // Only ended children, and never one a process object waits for: its
        // exit status is that object's.
        if (entry.ppid != self || entry.state != 'Z' || processChildren().contains(entry.pid))
            continue;
        // WNOHANG keeps this from blocking; a row counts as reaped only when waitpid returns that
        // pid.
        if (::waitpid(entry.pid, nullptr, WNOHANG) == entry.pid)
            ++reaped;
    }
    return reaped;
}
