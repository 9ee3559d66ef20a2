#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class QPlainTextEdit;

// The number of text blocks a line becomes when it is inserted into a
// QTextDocument as plain text: one, plus one for every paragraph break in it
// ("\n", "\r", "\r\n" counted once, U+2029 and the two frame markers).
int logLineBlockCount(const QString &line);

// What appending a batch of lines does to a log view's document.
struct LogBatch
{
    // With newBlock, the text goes into a new block after what is left once
    // the first removeBlocks blocks are removed. Without, the text replaces
    // the whole document (removeBlocks is then its block count, or 0 when it
    // holds no text).
    int removeBlocks = 0;
    bool newBlock = false;
    QString text; // the surviving text, lines separated by U+2029

    bool isNoOp() const { return removeBlocks == 0 && !newBlock && text.isEmpty(); }
};

// Plans appending `lines` one by one as new paragraphs of plain text (the way
// QPlainTextEdit::appendPlainText does: into the first block while the
// document holds no text, after a new block otherwise), each followed by
// removing the first block while the document holds more than `maxBlocks`
// blocks. The document holds `blockCount` blocks; `documentEmpty` says it has
// no text at all. Lines, or the leading blocks of a line, that the cap would
// remove within the same batch are left out of the text. `maxBlocks` <= 0 means
// no cap.
LogBatch planLogBatch(const QStringList &lines, int blockCount, bool documentEmpty, int maxBlocks);

// Appends log lines to a read-only plain-text view in coalesced batches:
// append() queues a line, and all lines queued while the event loop is busy go
// into the view together, with one trim of the oldest blocks. Lines that the
// view's cap would remove within the batch are never inserted or laid out, and
// what waits in the queue never exceeds what the cap could keep. Undo is
// switched off on the view's document, since a log view is never edited.
//
// After each change the view holds the newest lines up to one of the lines
// appended, in order, none missing in between, and at most what the cap keeps:
// exactly what appending the lines one by one (appendPlainText) and trimming
// after each would have left, except in a flood. Once the queue alone fills
// the cap (lines were dropped from its front), the old text goes and the
// queued lines go in from the oldest on, so the view may hold fewer lines than
// line by line until the queue is through; flush() puts the whole queue in at
// once. Whenever nothing waits, the view is exactly what line by line leaves.
//
// The work is done from the event loop in steps: queued lines go in oldest
// first, as many per step as fit in about StepBudgetNs, also in a flood (the
// first of those steps replaces the view's text; putting in all the cap keeps
// costs Qt more than a frame). The view keeps its document.
// While lines keep arriving, the next step waits until FlushPauseFactor times
// the cost of the last step has passed, so that a flood cannot keep the event
// loop busy with laying out lines that are trimmed soon after. As soon as a
// turn of the event loop brings no new line, the next step follows at once.
//
// The appender is a child of its view and does not own it. Clearing the view
// goes through clear(), which also drops what is queued.
class LogAppender : public QObject
{
    Q_OBJECT

public:
    LogAppender(QPlainTextEdit *view, int maxBlocks);

    int maxBlocks() const { return cap; }
    // Lines waiting for the next flush (at most what the cap could keep).
    qsizetype pendingLines() const { return queue.size(); }
    // About how long one step may take (StepBudgetNs unless set); a step puts
    // in at least 64 lines, however small the budget.
    void setStepBudget(qint64 ns) { stepBudgetNs = ns; }

public slots:
    // Queues one line (a message containing line breaks becomes several
    // blocks).
    void append(const QString &line);
    // Puts the queued lines into the view now, all of them.
    void flush();
    // Empties the view and drops the queued lines.
    void clear();

private:
    static constexpr int FlushPauseFactor = 4;
    static constexpr qint64 MaxFlushPauseNs = 250'000'000;
    static constexpr qint64 StepBudgetNs = 5'000'000;
    // Lines for a step before any has been measured.
    static constexpr qsizetype FirstStepLines = 1024;

    void step();
    void doWork(qint64 budgetNs);
    void flushFront(qsizetype count);
    qsizetype linesFor(qint64 budgetNs) const;
    void noteCost(qint64 ns, qsizetype lines);

    QPlainTextEdit *const view;
    QTimer timer;
    QStringList queue;
    QList<int> queueBlockCounts; // the block count of each queued line
    qsizetype queuedBlocks = 0;
    // Lines with text were dropped from the front of the queue: the view's
    // content is replaced at the next step or flush.
    bool droppedText = false;
    bool dropped = false;  // lines, with text or without, were dropped
    bool arrived = false;  // a line was queued since the last step
    QElapsedTimer clock;   // runs from construction
    qint64 resumeAtNs = 0; // while lines keep arriving, no step before this
    double nsPerLine = 0;  // what putting one line into a document costs, lately
    qint64 stepBudgetNs = StepBudgetNs;

    int cap;
};
