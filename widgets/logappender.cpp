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
    connect(&timer, &QTimer::timeout, this, &LogAppender::step);
    clock.start();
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
            dropped = true;
            queuedBlocks -= queueBlockCounts.constFirst();
            queue.removeFirst();
            queueBlockCounts.removeFirst();
        }
    }
    arrived = true;
    if (!timer.isActive())
        timer.start(0);
}

void LogAppender::step()
{
    const bool idle = !arrived;
    arrived = false;
    if (!idle && clock.nsecsElapsed() < resumeAtNs) {
        // Lines keep coming: more of them go in together a little later,
        // unless the next millisecond brings none.
        timer.start(1);
        return;
    }
    QElapsedTimer cost;
    cost.start();
    doWork(stepBudgetNs);
    const qint64 pauseNs =
        std::min<qint64>(FlushPauseFactor * cost.nsecsElapsed(), MaxFlushPauseNs);
    resumeAtNs = clock.nsecsElapsed() + pauseNs;
    if (!queue.isEmpty())
        timer.start(idle ? 0 : 1);
}

void LogAppender::doWork(qint64 budgetNs)
{
    if (queue.isEmpty())
        return;
    // After dropped lines too, only the oldest queued lines that fit the
    // budget go in (see flushFront): putting all the cap keeps into the view
    // in one edit costs Qt more than a frame.
    flushFront(std::min(queue.size(), linesFor(budgetNs)));
}

qsizetype LogAppender::linesFor(qint64 budgetNs) const
{
    if (nsPerLine <= 0)
        return FirstStepLines;
    return qsizetype(std::clamp(double(budgetNs) / nsPerLine, 64.0, 1e9));
}

void LogAppender::noteCost(qint64 ns, qsizetype lines)
{
    if (lines < 32)
        return; // too few to tell the cost of a line from the fixed cost
    const double perLine = double(ns) / double(lines);
    nsPerLine = nsPerLine <= 0 ? perLine : (nsPerLine + perLine) / 2;
}

void LogAppender::flush()
{
    timer.stop();
    if (!queue.isEmpty())
        flushFront(queue.size());
}

void LogAppender::flushFront(qsizetype count)
{
    QElapsedTimer cost;
    cost.start();
    QTextDocument *doc = view->document();
    const bool all = count >= queue.size();
    const QStringList lines = all ? queue : queue.first(count);
    // Once lines were dropped, what the view holds is older than anything
    // appending line by line could still leave, and the batch replaces it. A
    // view without text that lost only empty lines is no different from one
    // that lost none: appending an empty line leaves it without text.
    const bool documentEmpty = doc->isEmpty() && !droppedText;
    const bool replace = dropped && !documentEmpty;
    const LogBatch plan = planLogBatch(lines, replace ? 0 : doc->blockCount(), documentEmpty, cap);
    if (all) {
        queue.clear();
        queueBlockCounts.clear();
        queuedBlocks = 0;
    } else {
        for (qsizetype i = 0; i < count; ++i)
            queuedBlocks -= queueBlockCounts.at(i);
        queue.remove(0, count);
        queueBlockCounts.remove(0, count);
    }
    // The lines after these follow in order, as if they were all there is.
    dropped = droppedText = false;
    if (!replace && plan.isNoOp())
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
    noteCost(cost.nsecsElapsed(), lines.size());
}

void LogAppender::clear()
{
    timer.stop();
    queue.clear();
    queueBlockCounts.clear();
    queuedBlocks = 0;
    dropped = droppedText = false;
    view->clear();
    view->document()->setUndoRedoEnabled(false);
}
