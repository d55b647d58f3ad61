// The first pass's types: what every row reads (Pass, set up once per draw and read only while
// the rows run) and what each thread hands on from the rows it did (RowSink), with the small
// helpers that the plain and the AVX2 rows share.
#pragma once

#include "common/work_image.h"
#include "extract/colour_memo.h"
#include "extract/extraction.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace nocturo::extract {

// A centre of the enlargement: a star pixel whose brightened value went above 1 (and that is
// not in the rectangle's first column), in scan order.
struct StarPixel {
    int y;
    int x;
    // Its source bytes, taken while the first pass has the row at hand (the enlargement would
    // find them far out of the cache).
    std::uint8_t B = 0, G = 0, R = 0;
    bool operator<(const StarPixel& o) const { return y != o.y ? y < o.y : x < o.x; }
};

// A run of star pixels of one row, columns x0..x1.
struct Run {
    int x0, x1;
    // Left unset: the first pass makes room for a row's runs and then writes every one of them.
    Run() {}  // NOLINT(modernize-use-equals-default): a defaulted one would zero them on resize
    Run(int first, int last) : x0(first), x1(last) {}
};

// Where a row's runs were put: runs[begin .. begin + count) of the sink `owner`.
struct RowRuns {
    std::uint32_t begin = 0, count = 0;
    std::uint8_t owner = 0;
};

// The labelling of a sink's runs within each chunk of rows (see labelRow): a union-find over the
// runs, and the number of groups that it found so far.
struct RunLabels {
    std::vector<std::uint32_t> parent;
    std::int64_t groups = 0;
    void clear() {
        parent.clear();
        groups = 0;
    }
};

// What the first pass hands on from the rows one thread did: the centres, for the count of a
// full-picture draw the runs of star pixels and their labels, and the thread's colour memo.
struct RowSink {
    std::uint8_t id = 0;
    std::vector<StarPixel> centres;
    std::vector<Run> runs;
    RunLabels labels;
    ColourMemo memo;
    void clear() {
        centres.clear();
        runs.clear();
        labels.clear();
    }
};

// What the rows of a draw hand on. It keeps its memory from one draw to the next on the calling
// thread, so that a later draw (the CLI's next file) does not touch fresh pages.
struct DrawLists {
    RowSink mine, theirs;
    std::vector<StarPixel> merged;
    std::vector<RowRuns> rowRuns;
};

// The blue, green and red bytes of one pixel.
struct PixelBytes {
    std::uint8_t b, g, r;
};

inline void putPixel(std::uint8_t* px, PixelBytes c) {
    px[0] = c.b;
    px[1] = c.g;
    px[2] = c.r;
}

// The marks: a star pixel as the first pass writes it, a counted star, its seed.
constexpr PixelBytes kMarkRed{0, 0, 255};
constexpr PixelBytes kMarkBlue{255, 0, 0};
constexpr PixelBytes kMarkGreen{0, 255, 0};

// Per-row results of the first pass.
constexpr std::uint8_t kRowOverflow = 1;  // the row goes into the overflow list
constexpr std::uint8_t kRightCentre = 2;  // the rectangle's last column is a centre if listed

// The background window of a pixel spans 2k + 1 pixels of its row, k = picture width / this.
constexpr int kWindowWidthDivisor = 40;

// The rows of the block copy of ProcessRectangle done by the first pass; columns left..right-1.
struct RowCopy {
    bool on = false;
    int left = 0, right = 0, top = 0, bottom = 0;
    bool covers(int y) const { return on && y >= top && y < bottom && right > left; }
};

struct Pass {
    const WorkImage* source = nullptr;
    WorkImage* processed = nullptr;
    WorkImage* marks = nullptr;
    ProcRect rect;
    int width = 0;           // of the picture
    int halfWindow = 0;      // k
    int maxWindowStart = 0;  // W - 2 - 2k, kept at 0 for a picture one pixel wide
    ColourSteps steps;
    // A star pixel's brightened value goes above 1 exactly when its largest byte is at least
    // this (the value is that byte / 255 plus the step, rounded to a float: it grows with the byte).
    int overflowFrom = 256;
    bool recordCentres = false;
    // Rows outside background-only mode with AVX2 (same result): wide enough rows and 32-bit
    // room for the test's products.
    bool avx2Rows = false;
    std::int32_t threshold = 0;
    PixelBytes specifiedColour{0, 0, 0};
    // The background test without a division: with S the window sum and d = 2k + 1,
    // Trunc(S / d) + T < v  <=>  S < (v - T) d   and   Trunc(S / d) - T > v  <=>  S >= (v + T + 1) d.
    std::int64_t brighter[256];
    std::int64_t darker[256];
    RowCopy copy;
    // A full-picture draw: the count labels the runs that the first pass lists in rowRuns (one
    // entry per row of the rectangle), and star pixels below row 0 are marked in the blue of a
    // counted star at once, which is what the labelling makes of every one of them.
    bool wholeMarks = false;
    RowRuns* rowRuns = nullptr;
};

// Whether a pixel's brightened value goes above 1, which makes it a centre of the enlargement.
inline bool goesAboveOne(const Pass& P, std::uint8_t B, std::uint8_t G, std::uint8_t R) {
    return std::max({B, G, R}) >= P.overflowFrom;
}

inline PixelBytes starMark(const Pass& P, int y) { return P.wholeMarks && y >= 1 ? kMarkBlue : kMarkRed; }

// The last column of the rectangle is never a star pixel, but the enlargement may take it as a
// centre when its row is listed: when it passes the star test with window sums sr, sg, sb and
// goes above 1 (sp: its source pixel).
inline bool lastColumnIsCentre(const Pass& P, std::int64_t sr, std::int64_t sg, std::int64_t sb,
                               const std::uint8_t* sp) {
    const std::uint8_t B = sp[0], G = sp[1], R = sp[2];
    return sr < P.brighter[R] && sg < P.brighter[G] && sb < P.brighter[B] && goesAboveOne(P, B, G, R);
}

// Progress in percent of done out of total, truncated.
inline int progressPercent(std::int64_t done, std::int64_t total) {
    // A one-row rectangle has nothing left to do after its row: full.
    if (total <= 0) return 100;
    return static_cast<int>(std::trunc(static_cast<double>(done) / static_cast<double>(total) * 100.0));
}

// One row of the first pass: returns the row's flags; centres of the enlargement and runs are
// appended to the sink.
using RowFunction = std::uint8_t (*)(const Pass&, int, RowSink&);

}  // namespace nocturo::extract
