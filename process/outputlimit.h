#pragma once

#include <QtGlobal>

// A token bucket for text copied from a child to the debug output: lines pass
// while the bucket holds enough bytes, it refills at a fixed rate up to its
// burst size, and what does not pass is counted.
class OutputRateLimit
{
public:
    OutputRateLimit(qint64 bytesPerSecond, qint64 burstBytes);

    // Whether a line of the given size may pass at the time given (ms on a
    // monotonic clock). A refused line is counted as dropped.
    bool admit(qint64 bytes, qint64 nowMs);

    // What was dropped since the last call; false when nothing was.
    bool takeDropped(qint64 *lines, qint64 *bytes);

    // A full bucket and nothing dropped, as for a new child.
    void reset();

private:
    qint64 rate;   // bytes per second, which is thousandths of a byte per ms
    qint64 burst;  // in thousandths of a byte
    qint64 tokens; // in thousandths of a byte
    qint64 lastMs = -1;
    bool dropping = false;
    qint64 droppedLines = 0;
    qint64 droppedBytes = 0;
};
