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
// what waits in the queue never exceeds what the cap could keep. After each
// flush the view holds exactly what appending the lines one by one
// (appendPlainText) and trimming after each would have left. Undo is switched
// off on the view's document, since a log view is never edited.
//
// A batch is flushed on the next turn of the event loop; only after a flush
// that took long (a flood that filled the view) is the next one put off, by a
// few times what that flush took, so that a flood cannot keep the event loop
// busy with laying out lines that are trimmed soon after.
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

public slots:
    // Queues one line (a message containing line breaks becomes several
    // blocks).
    void append(const QString &line);
    // Puts the queued lines into the view now.
    void flush();
    // Empties the view and drops the queued lines.
    void clear();

private:
    // After a flush, the next waits until this many times as long as the
    // flush took has passed (at most the maximum).
    static constexpr int FlushPauseFactor = 4;
    static constexpr qint64 MaxFlushPauseNs = 250'000'000;

    int nextFlushDelay() const;

    QPlainTextEdit *const view;
    QTimer timer;
    QStringList queue;
    QList<int> queueBlockCounts; // the block count of each queued line
    qsizetype queuedBlocks = 0;
    // Lines with text were dropped from the front of the queue: the view's
    // content is replaced entirely at the next flush.
    bool droppedText = false;
    QElapsedTimer flushClock; // since the end of the last flush that changed the view
    qint64 lastFlushNs = 0;   // how long that flush took
    int cap;
};
