// Feeds fitWindowGeometry() whatever a tray.ini can hold (any int for the
// position and size), any minimum size and up to four screens anywhere in the
// int range. Nothing may overflow (the sanitizers abort on it), and the
// result must be a window on one of the screens: within its available area
// and at least the minimum size where the area is large enough, otherwise
// the minimum size at the area's top or left edge. A stored rectangle that
// already lies inside a screen, at least the minimum size, stays as it was.
#include "windowchrome.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace {

// Reads the input as little-endian ints; missing bytes read as zero.
class Input
{
public:
    Input(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    int nextInt()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(nextByte()) << (8 * i);
        int result = 0;
        std::memcpy(&result, &value, sizeof result);
        return result;
    }

    uint8_t nextByte() { return m_at < m_size ? m_data[m_at++] : 0; }

private:
    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
};

constexpr qint64 IntMax = std::numeric_limits<int>::max();

[[noreturn]] void fail(const char *what, const StoredGeometry &stored, const QSize &minimum,
                       const QRect &result)
{
    std::fprintf(stderr,
                 "fuzz_window_geometry: %s\nstored %d,%d %dx%d minimum %dx%d result %d,%d to "
                 "%d,%d\n",
                 what, stored.x, stored.y, stored.width, stored.height, minimum.width(),
                 minimum.height(), result.left(), result.top(), result.right(), result.bottom());
    std::abort();
}

// An area from two corners; its extent in each direction stays within what
// QRect can report as a width (an int).
QRect areaFrom(int left, int top, int width, int height)
{
    constexpr qint64 IntMin = std::numeric_limits<int>::min();
    const qint64 right = std::clamp(qint64(left) + (qint64(width) & IntMax) - 1, IntMin, IntMax);
    const qint64 bottom = std::clamp(qint64(top) + (qint64(height) & IntMax) - 1, IntMin, IntMax);
    return QRect(QPoint(left, top), QPoint(int(right), int(bottom)));
}

struct Span
{
    qint64 start;
    qint64 length;
};

// Whether the span [start, start + length) is placed correctly in the area's
// span for a stored span and a minimum.
bool spanFits(Span result, Span area, qint64 minimum)
{
    const qint64 wanted = std::max(minimum, qint64(1));
    if (wanted <= area.length) {
        return result.length >= wanted && result.start >= area.start &&
               result.start + result.length <= area.start + area.length;
    }
    // Larger than the area: exactly the minimum, from the area's start (or
    // ending at the largest int where the area lies at the far end).
    return result.length == wanted &&
           (result.start == area.start || result.start + result.length - 1 == IntMax);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Input input(data, size);
    const StoredGeometry stored{input.nextInt(), input.nextInt(), input.nextInt(), input.nextInt()};
    const QSize minimum(input.nextInt(), input.nextInt());
    QList<QRect> areas;
    const int count = input.nextByte() % 5;
    for (int i = 0; i < count; ++i) {
        const int left = input.nextInt();
        const int top = input.nextInt();
        const int width = input.nextInt();
        const int height = input.nextInt();
        areas.append(areaFrom(left, top, width, height));
    }

    const std::optional<QRect> fitted = fitWindowGeometry(stored, minimum, areas);
    bool anyScreen = false;
    for (const QRect &area : std::as_const(areas))
        anyScreen = anyScreen || !area.isEmpty();
    if (!fitted) {
        if (anyScreen)
            fail("no geometry although there is a screen", stored, minimum, QRect());
        return 0;
    }
    if (!anyScreen)
        fail("a geometry without a screen", stored, minimum, *fitted);

    const QRect result = *fitted;
    const Span x{result.left(), qint64(result.right()) - result.left() + 1};
    const Span y{result.top(), qint64(result.bottom()) - result.top() + 1};
    if (x.length < 1 || y.length < 1 || x.length > IntMax || y.length > IntMax)
        fail("an empty or oversized window", stored, minimum, result);

    bool onAScreen = false;
    for (const QRect &area : std::as_const(areas)) {
        if (area.isEmpty())
            continue;
        const Span ax{area.left(), qint64(area.right()) - area.left() + 1};
        const Span ay{area.top(), qint64(area.bottom()) - area.top() + 1};
        onAScreen =
            onAScreen || (spanFits(x, ax, minimum.width()) && spanFits(y, ay, minimum.height()));

        // A stored rectangle inside this screen, large enough, is kept.
        const qint64 sw = stored.width;
        const qint64 sh = stored.height;
        if (sw >= std::max(qint64(minimum.width()), qint64(1)) &&
            sh >= std::max(qint64(minimum.height()), qint64(1)) && stored.x >= ax.start &&
            stored.x + sw <= ax.start + ax.length && stored.y >= ay.start &&
            stored.y + sh <= ay.start + ay.length &&
            (x.start != stored.x || y.start != stored.y || x.length != sw || y.length != sh))
            fail("a stored geometry that fits was changed", stored, minimum, result);
    }
    if (!onAScreen)
        fail("the window is not placed on any screen", stored, minimum, result);
    return 0;
}
