#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>

#include <sys/types.h>

#include <functional>

class QSocketNotifier;

// The tray keeps every process its children start, however deep and whether
// or not they leave their process group:
// - each child runs in a process group of its own and carries a tag in its
//   environment (ChildTagVariable), which its descendants inherit;
// - the tray is a child subreaper, so descendants orphaned by their parent are
//   adopted by the tray instead of by init, and the tray reaps them;
// - a watchdog process, forked before the tray starts any thread, waits for the
//   tray to end (however it ends, SIGKILL too) and then kills every process
//   that still carries the tray's tag.

// Name of the environment variable that carries a child's tag.
inline constexpr char ChildTagVariable[] = "LUMENFORGE_TRAY_CHILD";

// One row of the process table.
struct ProcessEntry
{
    pid_t pid = 0;
    pid_t ppid = 0;
    pid_t pgid = 0;
    char state = '?';
};

// Parses the text of /proc/<pid>/stat. False when it is not one.
bool parseProcessStat(const QByteArray &text, ProcessEntry *entry);

// Every process of /proc that can be read.
QList<ProcessEntry> readProcessTable();

// The value of the tag variable in an environment block (NUL-separated
// NAME=value entries, as /proc/<pid>/environ holds it); empty when absent.
QByteArray childTagIn(const QByteArray &environment);

// Whether a child's tag belongs to want: the tag itself, or any tag under
// want when want ends with '/' (all children of one tray).
bool childTagMatches(const QByteArray &tag, const QByteArray &want);

// The processes that belong to a child, from a process table: the child
// itself (root, while it is not yet reaped), the members of its process group
// (group), the processes whose tag matches (tagOf gives it), and all their
// descendants. Zombies, this process and init are never part of it.
QList<pid_t> processesOfChild(const QList<ProcessEntry> &table, pid_t root, pid_t group,
                              const QByteArray &tag, const std::function<QByteArray(pid_t)> &tagOf);

// Ends the processes that belong to a child (see processesOfChild) with
// SIGKILL. They are stopped first, and the table is read again until no new
// one appears, so that none can fork out of reach meanwhile. Returns how many
// were signalled. Does not wait.
int endProcessesOfChild(pid_t root, pid_t group, const QByteArray &tag);

// The tag of this tray ("<pid>.<start time>/"), under which each child's own
// tag is made.
QByteArray trayTag();
// A new tag for one child.
QByteArray newChildTag();

// Makes this process a child subreaper. False when the kernel refuses.
bool becomeChildSubreaper();

// Forks the watchdog. Must be called while the process has a single thread
// (before the application object exists). Returns false when it cannot.
bool startChildWatchdog();

// Reaps the orphans this process adopts as a subreaper, on the event loop,
// without touching the children the process objects wait for themselves. Its
// destructor ends and reaps every tagged process still left.
class OrphanReaper : public QObject
{
    Q_OBJECT

public:
    explicit OrphanReaper(QObject *parent = nullptr);
    ~OrphanReaper() override;

    // Children that a QProcess reaps: never waited for here.
    static void addProcessChild(pid_t pid);
    static void removeProcessChild(pid_t pid);

    // Reaps every adopted child that has ended. Returns how many.
    static int reapOrphans();

private:
    QSocketNotifier *notifier = nullptr;
};
