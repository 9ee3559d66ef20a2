#include "logappender.h"

#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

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
    int blocks = 1;
    const qsizetype size = line.size();
    const QChar *data = line.constData();
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = data[i].unicode();
        if (c > u'\r' && c < 0x2029)
            continue;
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

LogAppender::LogAppender(QPlainTextEdit *view, int maxBlocks)
    : QObject(view), plainView(view), cap(maxBlocks)
{
    init();
}

LogAppender::LogAppender(QTextEdit *view, int maxBlocks)
    : QObject(view), richView(view), cap(maxBlocks)
{
    init();
}

void LogAppender::init()
{
    document()->setUndoRedoEnabled(false);
    timer.setSingleShot(true);
    timer.setInterval(0);
    connect(&timer, &QTimer::timeout, this, &LogAppender::flush);
}

QTextDocument *LogAppender::document() const
{
    return plainView ? plainView->document() : richView->document();
}

QAbstractScrollArea *LogAppender::view() const
{
    if (plainView)
        return plainView;
    return richView;
}

void LogAppender::append(const QString &line)
{
    queue.append(line);
    queuedBlocks += logLineBlockCount(line);
    // Lines that the newer ones alone push out of the cap can never show.
    if (cap > 0) {
        while (queue.size() > 1) {
            const qsizetype front = logLineBlockCount(queue.constFirst());
            if (queuedBlocks - front < cap)
                break;
            if (!queue.constFirst().isEmpty())
                droppedText = true;
            queuedBlocks -= front;
            queue.removeFirst();
        }
    }
    if (!timer.isActive())
        timer.start();
}

void LogAppender::flush()
{
    timer.stop();
    if (queue.isEmpty())
        return;
    QTextDocument *doc = document();
    const LogBatch plan =
        planLogBatch(queue, doc->blockCount(), doc->isEmpty() && !droppedText, cap);
    queue.clear();
    queuedBlocks = 0;
    droppedText = false;
    if (plan.isNoOp())
        return;

    QScrollBar *bar = view()->verticalScrollBar();
    const bool atBottom = bar->value() >= bar->maximum();
    QTextCursor cursor(doc);
    if (plan.removeBlocks > 0) {
        if (plan.removeBlocks >= doc->blockCount())
            cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        else
            cursor.setPosition(doc->findBlockByNumber(plan.removeBlocks).position(),
                               QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    cursor.movePosition(QTextCursor::End);
    if (plan.newBlock)
        cursor.insertBlock();
    cursor.insertText(plan.text);
    if (atBottom)
        bar->setValue(bar->maximum());
}

void LogAppender::clear()
{
    timer.stop();
    queue.clear();
    queuedBlocks = 0;
    droppedText = false;
    if (plainView)
        plainView->clear();
    else
        richView->clear();
    document()->setUndoRedoEnabled(false);
}
