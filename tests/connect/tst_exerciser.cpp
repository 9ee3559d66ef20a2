// Random sequences of user and world actions against the real main window,
// with the simulator as the child programs and the window's invariants
// checked after every step.
//
// Replaying: LF_EXERCISER_SEED=N [LF_EXERCISER_STEPS=M] plays one seed;
// LF_EXERCISER_SEQUENCE="Start(1) SignIn(7) ..." plays one sequence.
#include "exerciser.h"
#include "records.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Turns a replay string into steps. The text is split on spaces, dropping empty pieces, and each
// piece goes through Exerciser::parse. A piece that parse rejects is reported with qWarning and
// left out, so a mistyped word shortens the sequence instead of stopping the run. An empty or
// all-blank text gives no steps.
QList<Exerciser::Step> parseSequence(const QString &text)
{
    QList<Exerciser::Step> steps;
    for (const QString &word : text.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        Exerciser::Step step;
        if (Exerciser::parse(word, &step))
            steps.append(step);
        else
            qWarning("not a step: %s", qPrintable(word));
    }
    return steps;
}

// The reverse of parseSequence: the describe() text of each step, joined by single spaces. This is
// the form that LF_EXERCISER_SEQUENCE and the regressions rows take, and steps() compares these
// strings to tell whether two generated sequences are equal.
QString inOneLine(const QList<Exerciser::Step> &steps)
{
    QStringList words;
    for (const Exerciser::Step &step : steps)
        words.append(Exerciser::describe(step));
    return words.join(QLatin1Char(' '));
}

} // namespace

class TestExerciser : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir;

    // Every play gets the one temporary directory made in initTestCase and the simulator's program
    // directory in the build tree, so this must not be called before initTestCase has set dir.
    Exerciser::Setup setup() const
    {
        return Exerciser::Setup{dir->path(), QStringLiteral(LF_BINARY_DIR "/sim-bin")};
    }

    // Plays the steps; on a failure shortens the sequence and fails with the
    // seed, the invariant and the short sequence.
    void expectClean(const QString &label, const QList<Exerciser::Step> &steps)
    {
        const Exerciser::Outcome outcome = Exerciser::play(setup(), steps);
        // A clean run ends here; shrinking, which replays the steps again, only happens after a
        // failure.
        if (!outcome.failed)
            return;
        Exerciser::Outcome shrunk;
        // shrink starts from the failing outcome and writes the outcome of the shortest sequence
        // it keeps into shrunk, so the report can give both where the full sequence failed and
        // where the short one fails.
        const QList<Exerciser::Step> shortest =
            Exerciser::shrink(setup(), steps, outcome, 40, &shrunk);
        // The two-argument arg calls fill %1 with %2 and %8 with %9 at once. The last line of the
        // report is the short sequence in one-line form, ready to paste into
        // LF_EXERCISER_SEQUENCE.
        const QString report =
            QStringLiteral("%1: \"%2\" failed at step %3: %4\nshortened to %5 steps "
                           "(\"%6\" at step %7):\n%8\nreplay: LF_EXERCISER_SEQUENCE=\"%9\"")
                .arg(label, outcome.invariant)
                .arg(outcome.failedStep)
                .arg(outcome.detail)
                .arg(shortest.size())
                .arg(shrunk.detail)
                .arg(shrunk.failedStep)
                .arg(Exerciser::format(shortest), inOneLine(shortest));
        QFAIL(qPrintable(report));
    }

private slots:
    void initTestCase()
    {
        Q_INIT_RESOURCE(resources);
        // Checked first, because a failed QVERIFY in initTestCase stops the whole test case, not
        // just one function.
        QVERIFY(qEnvironmentVariableIsSet("LF_TEST_ROOT_DIR"));
        registerRecordTypes();
        // One directory serves the whole run; each play receives its path through setup().
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
    }

    void steps()
    {
        // Every action name reads back as itself.
        const QStringList names = Exerciser::actionNames();
        for (int action = 0; action < names.size(); ++action) {
            Exerciser::Step step;
            // A Step is built from an action index and a choice. 17 is only a choice value, and it
            // must come back unchanged through describe and parse.
            QVERIFY(Exerciser::parse(Exerciser::describe({action, 17}), &step));
            QCOMPARE(step.action, action);
            QCOMPARE(step.choice, 17u);
        }
        // A seed makes the same sequence every time.
        QCOMPARE(inOneLine(Exerciser::generate(7, 30)), inOneLine(Exerciser::generate(7, 30)));
        QVERIFY(inOneLine(Exerciser::generate(7, 30)) != inOneLine(Exerciser::generate(8, 30)));
    }

    // Sequences that once broke the window, shortened, kept by name.
    void regressions_data()
    {
        // Each row name is the label in the failure report, and each sequence is kept in the
        // one-line form that parseSequence reads.
        QTest::addColumn<QString>("sequence");
        QTest::newRow("disconnect the shown robot, then switch workspaces")
            << "Start(1) PressReturn(0) ConnectRow(0) DisconnectRow(0) AddWorkspace(0) "
               "SwitchWorkspace(0) SwitchWorkspace(1) SwitchWorkspace(0)";
        QTest::newRow("remove answered after the sign-in finished")
            << "Start(1) PressReturn(0) Remove(0) Wait(300) AnswerYes(0)";
        QTest::newRow("a new entry signs in to a stored host")
            << "Start(1796154030) AddWorkspace(807844473) FillForm(1393129408) "
               "SignIn(1625627192)";
        QTest::newRow("a robot ends while another program rewrites the file")
            << "Start(2582355145) HangChild(2561237378) SignIn(1471735154) "
               "SwitchWorkspace(1835643970) KillChild(3746997514) OfferRobot(1258573533) "
               "RewriteCredentials(3727838609)";
        QTest::newRow("a remembered robot the service no longer offers")
            << "Start(4271998266) DropRobot(2841752365) SignIn(2950257769)";
        QTest::newRow("remove an entry whose host another entry signed in to")
            << "Start(3698692118) AddWorkspace(3538685930) AddWorkspace(2086902896) "
               "FillForm(2658383968) PressReturn(2276649221) Remove(1128201616) "
               "AnswerYes(982000075)";
        QTest::newRow("escape on a failure message, then fail again")
            << "Start(0) FillForm(8) SignIn(0) Wait(300) Escape(0) FillForm(8) SignIn(0) "
               "Wait(300)";
    }
    void regressions()
    {
        QFETCH(QString, sequence);
        // The row's name labels the report, so a failure says which kept sequence broke again.
        expectClean(QString::fromLatin1(QTest::currentDataTag()), parseSequence(sequence));
    }

    void seeds_data()
    {
        QTest::addColumn<quint64>("seed");
        QTest::addColumn<int>("count");
        const QByteArray one = qgetenv("LF_EXERCISER_SEED");
        // qEnvironmentVariableIntValue gives 0 when the variable is unset or not a number, and the
        // next lines turn 0 into 60 steps.
        const int count = qEnvironmentVariableIntValue("LF_EXERCISER_STEPS");
        if (!one.isEmpty()) {
            // This makes a single row named by the raw variable text. A seed text that is not a
            // number reads as 0.
            QTest::newRow(one.constData()) << one.toULongLong() << (count > 0 ? count : 60);
            return;
        }
        // A fixed set, so that a change that breaks one is seen at once.
        for (quint64 seed : {1, 2, 3, 4, 5, 6})
            QTest::addRow("seed %llu", seed) << seed << 40;
        // And a few fresh ones each run; the seed is in the row's name.
        for (int i = 0; i < 2; ++i) {
            // The remainder keeps a fresh seed below one billion, short enough to read from the
            // row name and retype.
            const quint64 seed = QRandomGenerator::global()->generate64() % 1000000000;
            QTest::addRow("fresh seed %llu", seed) << seed << 40;
        }
    }
    void seeds()
    {
        QFETCH(quint64, seed);
        QFETCH(int, count);
        const QByteArray sequence = qgetenv("LF_EXERCISER_SEQUENCE");
        // A given sequence replaces the work of every row, so each seed row plays that same
        // sequence and its seed goes unused.
        if (!sequence.isEmpty()) {
            expectClean(QStringLiteral("sequence"), parseSequence(QString::fromUtf8(sequence)));
            return;
        }
        // The label carries the seed, so the report alone is enough to replay the run with
        // LF_EXERCISER_SEED.
        expectClean(QStringLiteral("seed %1").arg(seed), Exerciser::generate(seed, count));
    }
};

QTEST_MAIN(TestExerciser)
#include "tst_exerciser.moc"
