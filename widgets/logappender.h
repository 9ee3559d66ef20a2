#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

class QAbstractScrollArea;
class QPlainTextEdit;
class QTextDocument;
class QTextEdit;

// The number of text blocks a line becomes when it is inserted into a
// QTextDocument as plain text: one, plus one for every paragraph break in it
// ("\n", "\r", "\r\n" counted once, U+2029 and the two frame markers).
int logLineBlockCount(const QString &line);

// What appending a batch of lines does to a log view's document.
struct LogBatch
{
    int removeBlocks = 0;  // blocks to remove from the top of the document first
    bool newBlock = false; // whether the text starts a new block after what is left
    QString text;          // the surviving text, lines separated by U+2029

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

// Appends log lines to a read-only text view in coalesced batches: append()
// queues a line, and all lines queued while the event loop is busy go into the
// view together on its next turn, with one trim of the oldest blocks. Lines that
// the view's cap would remove within the batch are never inserted or laid out,
// and what waits in the queue never exceeds what the cap could keep. After each
// flush the view holds exactly what appending the lines one by one and
// trimming after each would have left. Undo is switched off on the view's
// document, since a log view is never edited.
//
// The appender is a child of its view and does not own it.
class LogAppender : public QObject
{
    Q_OBJECT

public:
    LogAppender(QPlainTextEdit *view, int maxBlocks);
    LogAppender(QTextEdit *view, int maxBlocks);

    int maxBlocks() const { return cap; }
    // Lines waiting for the next flush (at most what the cap could keep).
    qsizetype pendingLines() const { return queue.size(); }

public slots:
    // Queues one line (a message containing line breaks becomes several
    // blocks); it shows on the next turn of the event loop.
    void append(const QString &line);
    // Puts the queued lines into the view now.
    void flush();
    // Empties the view and drops the queued lines.
    void clear();

private:
    void init();
    QTextDocument *document() const;
    QAbstractScrollArea *view() const;

    QPointer<QPlainTextEdit> plainView;
    QPointer<QTextEdit> richView;
    QTimer timer;
    QStringList queue;
    qsizetype queuedBlocks = 0;
    // Lines with text were dropped from the front of the queue: the view's
    // content is replaced entirely at the next flush.
    bool droppedText = false;
    int cap;
};
