#include "logappender.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// The characters QTextCursor::insertText turns into a paragraph break ("\r\n"
// is one break).
bool isBlockBreak(char16_t c)
{
    return c == u'\n' || c == u'\r' || c == 0x2029 || c == 0xfdd0 || c == 0xfdd1;
}

// The position in `line` where its block number `block` (from 0) starts.
qsizetype blockStart(const QString &line, qsizetype block)
{
    if (block == 0)
        return 0;
    const qsizetype size = line.size();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = line.at(i).unicode();
        if (c == u'\r' && i + 1 < size && line.at(i + 1) == u'\n')
            ++i;
        if (isBlockBreak(c) && --block == 0)
            return i + 1;
    }
    return size;
}

} // namespace

int logLineBlockCount(const QString &line)
{
    const qsizetype size = line.size();
    const char16_t *data = reinterpret_cast<const char16_t *>(line.constData());
    // Almost every line holds no character that can break a block (those are
    // all at most '\r' or at least U+2029); find that out in one branch-free
    // pass that the compiler can vectorise.
    unsigned mayBreak = 0;
    for (qsizetype i = 0; i < size; ++i)
        mayBreak |= unsigned(char16_t(data[i] - 0x0e) >= char16_t(0x2029 - 0x0e));
    if (!mayBreak)
        return 1;
    int blocks = 1;
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i];
        if (c == u'\r' && i + 1 < size && data[i + 1] == u'\n')
            ++i;
        if (isBlockBreak(c))
            ++blocks;
    }
    return blocks;
}

LogBatch planLogBatch(const QStringList &lines, int blockCount, bool documentEmpty, int maxBlocks)
{
    LogBatch plan;
    // Appending an empty line to a document without text leaves it as it was.
    qsizetype first = 0;
    if (documentEmpty) {
        while (first < lines.size() && lines.at(first).isEmpty())
            ++first;
    }
    if (first == lines.size())
        return plan;

    // Walk back from the newest line until the cap is filled: the lines
    // before that point, and the leading blocks of the line that fills it,
    // would be trimmed within this batch.
    const qsizetype existing = documentEmpty ? 0 : blockCount;
    qsizetype start = first;
    qsizetype cutBlocks = 0;
    bool filled = false;
    if (maxBlocks > 0) {
        qsizetype need = maxBlocks;
        for (qsizetype i = lines.size() - 1; i >= first; --i) {
            const qsizetype blocks = logLineBlockCount(lines.at(i));
            if (blocks >= need) {
                start = i;
                cutBlocks = blocks - need;
                filled = true;
                break;
            }
            need -= blocks;
        }
        const qsizetype kept = filled ? 0 : std::min(existing, need);
        plan.removeBlocks = int(existing - kept);
        plan.newBlock = kept > 0;
    } else {
        plan.newBlock = existing > 0;
    }

    qsizetype length = 0;
    for (qsizetype i = start; i < lines.size(); ++i)
        length += lines.at(i).size() + 1;
    plan.text.reserve(length);
    const QString &head = lines.at(start);
    plan.text.append(QStringView(head).mid(blockStart(head, cutBlocks)));
    for (qsizetype i = start + 1; i < lines.size(); ++i) {
        // A paragraph separator, not "\n": a line ending in "\r" followed by
        // "\n" would make one break out of two.
        plan.text.append(QChar::ParagraphSeparator);
        plan.text.append(lines.at(i));
    }
    return plan;
}

LogAppender::LogAppender(QPlainTextEdit *logView, int maxBlocks)
    : QObject(logView), view(logView), cap(maxBlocks)
{
    view->document()->setUndoRedoEnabled(false);
    timer.setSingleShot(true);
    timer.setInterval(0);
    connect(&timer, &QTimer::timeout, this, &LogAppender::flush);
}

void LogAppender::append(const QString &line)
{
    const int blocks = logLineBlockCount(line);
    queue.append(line);
    queueBlockCounts.append(blocks);
    queuedBlocks += blocks;
    // Lines that the newer ones alone push out of the cap can never show.
    if (cap > 0) {
        while (queue.size() > 1 && queuedBlocks - queueBlockCounts.constFirst() >= cap) {
            if (!queue.constFirst().isEmpty())
                droppedText = true;
            queuedBlocks -= queueBlockCounts.constFirst();
            queue.removeFirst();
            queueBlockCounts.removeFirst();
        }
    }
    if (!timer.isActive())
        timer.start(nextFlushDelay());
}

int LogAppender::nextFlushDelay() const
{
    // A cheap flush (the usual case) is followed by the next as soon as the
    // event loop turns. An expensive one (a flood that fills the view) is
    // followed by a pause of twice its cost, so that putting lines on the
    // screen takes at most a third of the time and the lines that arrive
    // meanwhile are batched, most of them never laid out.
    if (!flushClock.isValid())
        return 0;
    const qint64 pauseNs = std::min<qint64>(FlushPauseFactor * lastFlushNs, MaxFlushPauseNs);
    const qint64 remainingNs = pauseNs - flushClock.nsecsElapsed();
    return remainingNs > 0 ? int((remainingNs + 999999) / 1000000) : 0;
}

void LogAppender::flush()
{
    timer.stop();
    if (queue.isEmpty())
        return;
    QElapsedTimer cost;
    cost.start();
    QTextDocument *doc = view->document();
    const LogBatch plan =
        planLogBatch(queue, doc->blockCount(), doc->isEmpty() && !droppedText, cap);
    queue.clear();
    queueBlockCounts.clear();
    queuedBlocks = 0;
    droppedText = false;
    if (plan.isNoOp())
        return;

    QScrollBar *bar = view->verticalScrollBar();
    const bool atBottom = bar->value() >= bar->maximum();
    if (plan.newBlock) {
        QTextCursor cursor(doc);
        if (plan.removeBlocks > 0) {
            cursor.setPosition(doc->findBlockByNumber(plan.removeBlocks).position(),
                               QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
        }
        cursor.movePosition(QTextCursor::End);
        cursor.insertBlock();
        cursor.insertText(plan.text);
    } else {
        // Nothing of the old text stays: starting a fresh document is cheaper
        // than removing block after block, and leaves no garbage behind in
        // its text buffer. Undo stays off.
        doc->setPlainText(plan.text);
    }
    if (atBottom)
        bar->setValue(bar->maximum());
    lastFlushNs = cost.nsecsElapsed();
    flushClock.start();
}

void LogAppender::clear()
{
    timer.stop();
    queue.clear();
    queueBlockCounts.clear();
    queuedBlocks = 0;
    droppedText = false;
    view->clear();
    view->document()->setUndoRedoEnabled(false);
}
