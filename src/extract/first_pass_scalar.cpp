// The first pass in plain C++: every mode, on any processor.
#include "extract/colour_round_trip.h"
#include "extract/first_pass.h"
#include "extract/run_labels.h"
#include "extract/streaming_memory.h"

#include <algorithm>

namespace nocturo::extract {

namespace {

struct GreenBlue {
    std::int64_t g, b;
};

// The green and blue window sums moved from window `from` to window `to` of a row: pixel by
// pixel when that is shorter than the window, else summed afresh. Out of line, and by value, so
// that the sums of the hot loop stay in registers.
[[gnu::noinline]] GreenBlue catchUpGreenBlue(const std::uint8_t* row, int from, int to, int span, std::int64_t g,
                                             std::int64_t b) {
    const std::ptrdiff_t span3 = 3 * static_cast<std::ptrdiff_t>(span);
    if (to - from <= span) {
        for (; from < to; ++from) {
            const std::uint8_t* out = row + 3 * static_cast<std::ptrdiff_t>(from);
            const std::uint8_t* in = out + span3;
            b += static_cast<int>(in[0]) - static_cast<int>(out[0]);
            g += static_cast<int>(in[1]) - static_cast<int>(out[1]);
        }
        return {g, b};
    }
    g = b = 0;
    for (const std::uint8_t *q = row + 3 * static_cast<std::ptrdiff_t>(to), *e = q + span3; q < e; q += 3) {
        b += q[0];
        g += q[1];
    }
    return {g, b};
}

// A pixel that is no star pixel: in background-only mode it takes the specified colour when it
// is darker than its background, in specified-colour mode it takes it always.
template <bool BackgroundOnly, bool Specified>
[[gnu::always_inline]] inline void paintNonStar(std::uint8_t* px, PixelBytes colour, const std::int64_t* darker,
                                                std::int64_t sr, std::int64_t sg, std::int64_t sb,
                                                const std::uint8_t* sp) {
    if constexpr (BackgroundOnly) {
        if (sr >= darker[sp[2]] || sg >= darker[sp[1]] || sb >= darker[sp[0]]) putPixel(px, colour);
    }
    if constexpr (Specified) putPixel(px, colour);
}

// The star pixel: brightened and saturated, marked. Returns true when it went above 1.
[[gnu::always_inline]] inline bool brightenAndMark(const Pass& P, std::uint8_t* px, std::uint8_t* mark, PixelBytes mk,
                                                   const std::uint8_t* sp) {
    const bool overflow = brightenStar(P.steps, px, sp[0], sp[1], sp[2]);
    putPixel(mark, mk);
    return overflow;
}

// The row's share of the block copy and the clearing of its marks.
inline void startRow(const Pass& P, int y, std::uint8_t* p, std::uint8_t* m) {
    const std::uint8_t* s = P.source->row(y);
    if (P.copy.covers(y))
        copyBytes(p + 3 * static_cast<std::ptrdiff_t>(P.copy.left), s + 3 * static_cast<std::ptrdiff_t>(P.copy.left),
                  3 * static_cast<std::size_t>(P.copy.right - P.copy.left));
    const int left = P.rect.ProcLeft;
    zeroBytes(m + 3 * static_cast<std::ptrdiff_t>(left), 3 * static_cast<std::size_t>(P.rect.ProcRight - left + 1));
}

// The blue, green and red sums of the span3 bytes at q.
[[gnu::always_inline]] inline void windowSums(const std::uint8_t* q, std::ptrdiff_t span3, std::int64_t& sb,
                                              std::int64_t& sg, std::int64_t& sr) {
    for (const std::uint8_t* e = q + span3; q < e; q += 3) {
        sb += q[0];
        sg += q[1];
        sr += q[2];
    }
}

// The hot loop of the moving part outside background-only mode, from x to movingEnd: only the red
// sum moves, with one pointer; the pixel leaving the window lies k + 1 pixels to the left of the
// current one, the pixel entering it k pixels to the right. A pixel that passes the red test goes
// to `pixel` with `at` set to its window.
template <bool Specified, class Pixel>
[[gnu::always_inline]] inline void movingRedOnly(const std::uint8_t* __restrict s, std::uint8_t* __restrict p,
                                                 const std::int64_t* __restrict brighter, PixelBytes colour, int k,
                                                 int x, int movingEnd, std::int64_t& sr, int& at, Pixel& pixel) {
    const std::ptrdiff_t outOffset = -3 * (static_cast<std::ptrdiff_t>(k) + 1) + 2;
    const std::ptrdiff_t inOffset = 3 * static_cast<std::ptrdiff_t>(k) + 2;
    const std::uint8_t* c = s + 3 * static_cast<std::ptrdiff_t>(x);
    const std::uint8_t* const end = s + 3 * (static_cast<std::ptrdiff_t>(movingEnd) + 1);
    for (; c < end; c += 3) {
        sr += static_cast<int>(c[inOffset]) - static_cast<int>(c[outOffset]);
        if (sr < brighter[c[2]]) [[unlikely]] {
            const int cx = static_cast<int>((c - s) / 3);
            at = cx - k;
            pixel(cx);
        } else if constexpr (Specified) {
            putPixel(p + (c - s), colour);
        }
    }
}

// One row of the first pass. The window sums are moved one pixel at a time; the x range is split
// where the background index is clamped (left edge, right edge) so that the inner loop has no
// clamp of its own. Outside background-only mode a pixel that fails the red test needs nothing
// else, so only the red sum moves with every pixel; the green and blue sums catch up when a pixel
// passes it (by moving, or by summing the window afresh when that is shorter). The sums are exact
// integers either way, so the test is the same.
template <bool BackgroundOnly, bool Specified>
std::uint8_t firstPassRow(const Pass& P, int y, RowSink& sink) {
    constexpr bool kLazy = !BackgroundOnly;
    const int left = P.rect.ProcLeft, right = P.rect.ProcRight;
    const int k = P.halfWindow, maxIndex = P.maxWindowStart;
    const int span = 2 * k + 1;
    const std::ptrdiff_t span3 = 3 * static_cast<std::ptrdiff_t>(span);
    const std::uint8_t* __restrict s = P.source->row(y);
    std::uint8_t* __restrict p = P.processed->row(y);
    std::uint8_t* __restrict m = P.marks->row(y);
    const std::int64_t* __restrict brighter = P.brighter;
    const std::int64_t* __restrict darker = P.darker;
    const PixelBytes colour = P.specifiedColour;
    const bool record = P.recordCentres;
    std::vector<StarPixel>& centres = sink.centres;
    const std::size_t runsBegin = sink.runs.size();
    const bool listRuns = P.wholeMarks;
    const PixelBytes mk = starMark(P, y);

    startRow(P, y, p, m);
    // Window sums of pixels at .. at + 2k (red), atGB .. atGB + 2k (green and blue).
    int at = std::clamp(left - k, 0, maxIndex);
    int atGB = at;
    std::int64_t sb = 0, sg = 0, sr = 0;
    windowSums(s + 3 * static_cast<std::ptrdiff_t>(at), span3, sb, sg, sr);
    auto slide = [&]() __attribute__((always_inline)) {
        const std::uint8_t* out = s + 3 * static_cast<std::ptrdiff_t>(at);
        const std::uint8_t* in = out + span3;
        sr += static_cast<int>(in[2]) - static_cast<int>(out[2]);
        if constexpr (!kLazy) {
            sb += static_cast<int>(in[0]) - static_cast<int>(out[0]);
            sg += static_cast<int>(in[1]) - static_cast<int>(out[1]);
            ++atGB;
        }
        ++at;
    };
    auto catchUp = [&]() __attribute__((always_inline)) {
        if (atGB == at) return;
        const GreenBlue gb = catchUpGreenBlue(s, atGB, at, span, sg, sb);
        sg = gb.g;
        sb = gb.b;
        atGB = at;
    };
    std::uint8_t flags = 0;
    // The common case (not a star, nothing to write) stays inline; star pixels go out of line.
    auto pixel = [&](int x) __attribute__((always_inline)) {
        const std::uint8_t* sp = s + 3 * static_cast<std::ptrdiff_t>(x);
        std::uint8_t* px = p + 3 * static_cast<std::ptrdiff_t>(x);
        if (sr < brighter[sp[2]]) [[unlikely]] {
            if constexpr (kLazy) catchUp();
            if (sg < brighter[sp[1]] && sb < brighter[sp[0]]) {
                if constexpr (!BackgroundOnly) {
                    if (brightenAndMark(P, px, m + 3 * static_cast<std::ptrdiff_t>(x), mk, sp)) {
                        flags |= kRowOverflow;
                        if (record && x > left) centres.push_back({y, x, sp[0], sp[1], sp[2]});
                    }
                    if (listRuns) addRunPixel(sink.runs, runsBegin, x);
                }
                return;
            }
        }
        paintNonStar<BackgroundOnly, Specified>(px, colour, darker, sr, sg, sb, sp);
    };

    // Columns left .. right - 1 in three runs: index 0, index x - k (moving), index maxIndex.
    const int last = right - 1;
    int x = left;
    for (const int end = std::min(last, k - 1); x <= end; ++x) pixel(x);
    const int movingEnd = std::min(last, maxIndex + k);
    if (x <= movingEnd) {
        while (at < x - k) slide();
        pixel(x);
        ++x;
        if constexpr (kLazy) {
            movingRedOnly<Specified>(s, p, brighter, colour, k, x, movingEnd, sr, at, pixel);
            if (x <= movingEnd) at = movingEnd - k;
            x = std::max(x, movingEnd + 1);
        } else {
            for (; x <= movingEnd; ++x) {
                slide();
                pixel(x);
            }
        }
    }
    if (x <= last) {
        while (at < maxIndex) slide();
        for (; x <= last; ++x) pixel(x);
    }

    // The last column: never a star pixel, painted as one that is not.
    while (at < std::clamp(right - k, 0, maxIndex)) slide();
    catchUp();
    const std::uint8_t* sp = s + 3 * static_cast<std::ptrdiff_t>(right);
    paintNonStar<BackgroundOnly, Specified>(p + 3 * static_cast<std::ptrdiff_t>(right), colour, darker, sr, sg, sb, sp);
    if (record && right > left && lastColumnIsCentre(P, sr, sg, sb, sp)) flags |= kRightCentre;
    if (listRuns) listAndLabelRow(P, y, sink, runsBegin, m);
    return flags;
}

}  // namespace

RowFunction scalarRowFunction(bool backgroundOnly, bool specified) {
    if (backgroundOnly) return specified ? firstPassRow<true, true> : firstPassRow<true, false>;
    return specified ? firstPassRow<false, true> : firstPassRow<false, false>;
}

}  // namespace nocturo::extract
