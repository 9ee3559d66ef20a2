#include "outputlimit.h"

#include <algorithm>

OutputRateLimit::OutputRateLimit(qint64 bytesPerSecond, qint64 burstBytes)
    : rate(bytesPerSecond), burst(burstBytes * 1000), tokens(burstBytes * 1000)
{
}

bool OutputRateLimit::admit(qint64 bytes, qint64 nowMs)
{
    if (lastMs >= 0 && nowMs > lastMs) {
        // The refill saturates at the burst size, however long the pause was.
        const qint64 elapsed = std::min(nowMs - lastMs, qint64(24) * 3600 * 1000);
        tokens = std::min(burst, tokens + elapsed * rate);
    }
    if (lastMs < 0 || nowMs > lastMs)
        lastMs = nowMs;
    // Once it drops, it drops until half the burst is back: one gap in the
    // output per flood, rather than a trickle of lines through it.
    if (dropping && tokens * 2 >= burst)
        dropping = false;
    if (!dropping && bytes * 1000 <= tokens) {
        tokens -= bytes * 1000;
        return true;
    }
    dropping = true;
    ++droppedLines;
    droppedBytes += bytes;
    return false;
}

bool OutputRateLimit::takeDropped(qint64 *lines, qint64 *bytes)
{
    if (droppedLines == 0)
        return false;
    *lines = droppedLines;
    *bytes = droppedBytes;
    droppedLines = droppedBytes = 0;
    return true;
}

void OutputRateLimit::reset()
{
    tokens = burst;
    lastMs = -1;
    dropping = false;
    droppedLines = droppedBytes = 0;
}
