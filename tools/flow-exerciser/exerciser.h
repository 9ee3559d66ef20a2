// A model-based random exerciser of the main window's flows: it plays random
// sequences of user and world actions against a real ConnectDialog, with the
// protocol simulator as the child programs, and checks after every step what
// must hold between the window, its records, the children and the files.
//
// A sequence is a list of steps, each an action and a number that picks among
// what the window offers at that moment (a workspace, a row, an answer). A
// seed makes the same sequence every time; a step whose action the window does
// not offer when it comes is skipped, so any part of a sequence can be played
// again on its own (which is how a failing sequence is shortened).
#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ConnectDialog;

namespace Exerciser {

struct Step
{
    int action = 0;
    quint32 choice = 0;
};

// The actions, by name, in the order their numbers give.
QStringList actionNames();

// "SignIn(3)" and back; parse returns false for an unknown name.
QString describe(const Step &step);
bool parse(const QString &text, Step *step);

// `count` steps from `seed`.
QList<Step> generate(quint64 seed, int count);

struct Outcome
{
    bool failed = false;
    int failedStep = -1; // index into the steps played
    QString invariant;   // what did not hold
    QString detail;
    int played = 0;  // steps whose action was offered and done
    int skipped = 0; // steps whose action was not offered
};

// Where a run keeps its scenario, record and the simulator's folder; the
// caller gives the run its own HOME (the credentials file lives there).
struct Setup
{
    QString workDir;   // a private folder for scenario and record files
    QString simBinDir; // the folder with lumenforge-robot and lumenforge-agent
};

// Plays `steps` against a new window and checks the invariants after each.
// Ends every child and the window before it returns.
Outcome play(const Setup &setup, const QList<Step> &steps);

// Drops steps from a failing sequence while it still fails the same way,
// within `maxPlays` plays of it. Returns the shortest found.
QList<Step> shrink(const Setup &setup, QList<Step> steps, const Outcome &failure, int maxPlays,
                   Outcome *shrunkOutcome);

// One line a step, numbered.
QString format(const QList<Step> &steps);

} // namespace Exerciser

// Receives the window's minimizeToTray().
class ExerciserTray : public QObject
{
    Q_OBJECT
public:
    int minimized = 0;
public slots:
    void minimizedToTray() { ++minimized; }
};

// Receives the file URLs the window asks the desktop to open.
class ExerciserUrls : public QObject
{
    Q_OBJECT
public:
    QStringList opened;
public slots:
    void open(const QUrl &url);
};
