// One row of the first pass outside background-only mode, with AVX2: the star test of all three
// channels eight or 32 pixels at a time over the moving part of the row (integer window sums, so
// the same test as the plain loop), then the star pixels' colour round trip, remembered by colour
// and otherwise done eight at a time. A row with star pixels is put together in a buffer that
// stays in the cache and is written out once, so the picture's memory is not read back for
// scattered star pixels. Needs a row of at least 64 pixels and 32-bit room for (v - T) d
// (Pass::avx2Rows).
//
// The functions carry the AVX2 target attribute one by one instead of the file being compiled
// with -mavx2: inline functions of the standard library compiled here with AVX2 could otherwise
// be the copy that the linker keeps for the whole program, which a processor without AVX2 cannot
// run.
#include "extract/first_pass.h"

#if defined(NOCTURO_AVX2_CODE)

#include "extract/colour_round_trip.h"
#include "extract/first_pass_avx2_parts.h"
#include "extract/run_labels.h"
#include "extract/streaming_memory.h"

#include <cstring>

namespace nocturo::extract {

namespace {

// The window sums of a walk along the moving part of a row: red at the current pixel, green and
// blue at pixel gbAt (they are needed only where red passes, and catch up then).
struct MovingSums {
    std::int64_t sr, sg, sb;
    int gbAt;
};

// The star test of one row over its planes (pixels lo .. of the source row, one plane per
// channel): bit x % 32 of bits[x / 32] set for each star pixel x. The words of the row's columns
// and the one after them start at zero; stars are added in increasing columns.
struct StarScan {
    const Pass& P;
    const std::uint8_t* s;  // the source row
    int k, span, lo;
    const std::uint8_t *blue, *green, *red;
    std::uint32_t* bits;

    NOCTURO_AVX2_INLINE std::int64_t windowSum(const std::uint8_t* plane, int i) const {
        return sumBytesAvx2(plane + (i - lo), span);
    }
    // The pixels x + i for each bit i of mask.
    NOCTURO_AVX2_INLINE void addStars(int x, std::uint32_t mask) {
        const int w = x >> 5, shift = x & 31;
        const std::uint64_t moved = static_cast<std::uint64_t>(mask) << shift;
        bits[w] |= static_cast<std::uint32_t>(moved);
        bits[w + 1] |= static_cast<std::uint32_t>(moved >> 32);
    }
    NOCTURO_AVX2_INLINE void addStar(int x) { bits[x >> 5] |= 1u << (x & 31); }
    NOCTURO_AVX2_INLINE void testOne(int x, const MovingSums& m) {
        const int c = x - lo;
        if (m.sr < P.brighter[red[c]] && m.sg < P.brighter[green[c]] && m.sb < P.brighter[blue[c]]) addStar(x);
    }
    // The green and blue sums moved on to pixel `to` by the difference of two byte sums over the
    // skipped pixels.
    NOCTURO_AVX2_INLINE void catchUp(MovingSums& m, int to) {
        if (m.gbAt == to) return;
        const int len = to - m.gbAt;
        const int enter = m.gbAt + 1 + k - lo, leave = m.gbAt - k - lo;
        moveTwoSums(green + enter, green + leave, blue + enter, blue + leave, len, m.sg, m.sb);
        m.gbAt = to;
    }

    // Pixels from .. to, whose window starts at i for all of them. With a fixed window sum S the
    // test S < (v - T) d is v >= T + floor(S / d) + 1: a byte compare, 32 pixels at a time.
    NOCTURO_AVX2_INLINE void testConstant(int from, int to, int i) {
        if (from > to) return;
        const std::int64_t sr = windowSum(red, i), sg = windowSum(green, i), sb = windowSum(blue, i);
        auto least = [&](std::int64_t sum) { return std::clamp<std::int64_t>(P.threshold + sum / span + 1, 0, 256); };
        const std::int64_t lr = least(sr), lg = least(sg), lb = least(sb);
        if (lr > 255 || lg > 255 || lb > 255) return;
        const __m256i vr = _mm256_set1_epi8(static_cast<char>(lr)), vg = _mm256_set1_epi8(static_cast<char>(lg)),
                      vb = _mm256_set1_epi8(static_cast<char>(lb));
        int x = from;
        for (; x + 32 <= to + 1; x += 32) {
            const int c = x - lo;
            const __m256i all = _mm256_and_si256(_mm256_and_si256(atLeast32(red + c, vr), atLeast32(green + c, vg)),
                                                 atLeast32(blue + c, vb));
            addStars(x, static_cast<std::uint32_t>(_mm256_movemask_epi8(all)));
        }
        for (; x <= to; ++x) {
            const std::uint8_t* sp = s + 3 * static_cast<std::ptrdiff_t>(x);
            if (sr < P.brighter[sp[2]] && sg < P.brighter[sp[1]] && sb < P.brighter[sp[0]]) addStar(x);
        }
    }

    // The exact test of the eight pixels x .. x + 7, whose red sums the moving sums give from
    // baseR (the red sum of pixel x - 1 in every lane; moved on to that of x + 7).
    NOCTURO_AVX2_INLINE void testEight(int x, __m256i& baseR, MovingSums& m, __m256i vspan, __m256i vts) {
        // Pixel x: current byte at x - lo, entering at x + k - lo, leaving at x - k - 1 - lo.
        const int c = x - lo;
        const __m256i sumR = movingSums8(red + c + k, red + c - k - 1, baseR);
        const __m256i redStar = brighterThan8(red + c, sumR, vspan, vts);
        if (_mm256_testz_si256(redStar, redStar)) return;
        catchUp(m, x - 1);
        __m256i baseG = _mm256_set1_epi32(static_cast<std::int32_t>(m.sg));
        __m256i baseB = _mm256_set1_epi32(static_cast<std::int32_t>(m.sb));
        const __m256i sumG = movingSums8(green + c + k, green + c - k - 1, baseG);
        const __m256i sumB = movingSums8(blue + c + k, blue + c - k - 1, baseB);
        m.sg = _mm256_cvtsi256_si32(baseG);
        m.sb = _mm256_cvtsi256_si32(baseB);
        m.gbAt = x + 7;
        const __m256i star = _mm256_and_si256(_mm256_and_si256(redStar, brighterThan8(green + c, sumG, vspan, vts)),
                                              brighterThan8(blue + c, sumB, vspan, vts));
        addStars(x, static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(star))));
    }

    NOCTURO_AVX2_INLINE void testBlocks(int& x, int movingEnd, MovingSums& m);
    NOCTURO_AVX2_INLINE void testMoving(int from, int movingEnd);
};

// Blocks of 32 pixels, in four groups of eight, first tested against a bound: the red sums of a
// group are at least L = (sum at the group's end) - (the bytes entering over it), so a pixel of
// the group can pass only if its byte is at least floor(L / d) + T + 1, taken with a quotient
// that is never too large. The sums at the groups' ends come from byte sums of the entering and
// leaving bytes; only a block with such a byte gets the exact test of all three channels
// (exactMask32).
NOCTURO_AVX2_INLINE void StarScan::testBlocks(int& x, int movingEnd, MovingSums& m) {
    const __m256i zero = _mm256_setzero_si256();
    const __m256i reciprocal =
        _mm256_set1_epi64x(static_cast<std::int64_t>((std::uint64_t{1} << 32) / static_cast<std::uint64_t>(span)));
    const __m256i threshold1 = _mm256_set1_epi64x(static_cast<std::int64_t>(P.threshold) + 1);
    const __m256i byteMax = _mm256_set1_epi64x(255);
    // Byte 0 of each 64-bit lane to all eight bytes of the lane.
    const __m256i spread = _mm256_setr_epi8(0, 0, 0, 0, 0, 0, 0, 0, 8, 8, 8, 8, 8, 8, 8, 8, 0, 0, 0, 0, 0, 0, 0, 0, 8,
                                            8, 8, 8, 8, 8, 8, 8);
    const bool blockTest = span <= kBlockSpanMax;
    const BlockDivision division = blockDivision(blockTest ? span : 3);
    __m256i base = _mm256_set1_epi64x(m.sr);  // the red sum of pixel x - 1
    for (; blockTest && x + 32 <= movingEnd + 1; x += 32) {
        const int c = x - lo;
        const __m256i in = _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(red + c + k)), zero);
        const __m256i outs =
            _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(red + c - k - 1)), zero);
        __m256i d = _mm256_sub_epi64(in, outs);
        d = _mm256_add_epi64(d, _mm256_slli_si256(d, 8));
        d = _mm256_add_epi64(d, _mm256_blend_epi32(zero, _mm256_permute4x64_epi64(d, 0x55), 0xF0));
        const __m256i ends = _mm256_add_epi64(base, d);
        // Below 0 only where the window is narrower than a group; every sum is at least 0.
        const __m256i bound = _mm256_max_epi32(_mm256_sub_epi64(ends, in), zero);
        __m256i u = _mm256_add_epi64(_mm256_srli_epi64(_mm256_mul_epu32(bound, reciprocal), 32), threshold1);
        u = _mm256_min_epi32(_mm256_max_epi32(u, zero), byteMax);
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(red + c));
        const __m256i maybe = _mm256_cmpeq_epi8(_mm256_max_epu8(v, _mm256_shuffle_epi8(u, spread)), v);
        const unsigned groups = static_cast<unsigned>(_mm256_movemask_epi8(maybe));
        const __m256i before = base;
        base = _mm256_permute4x64_epi64(ends, 0xFF);
        if (groups == 0) [[likely]]
            continue;
        // The green and blue sums to pixel x - 1: moved, or summed afresh over a longer gap.
        if (x - 1 - m.gbAt > span) {
            m.sg = windowSum(green, x - 1 - k);
            m.sb = windowSum(blue, x - 1 - k);
            m.gbAt = x - 1;
        } else {
            catchUp(m, x - 1);
        }
        int movedR = 0, movedG = 0, movedB = 0;
        const std::uint32_t mask =
            exactMask32(red + c, k, _mm256_cvtsi256_si32(before), P.threshold, division, &movedR) &
            exactMask32(green + c, k, m.sg, P.threshold, division, &movedG) &
            exactMask32(blue + c, k, m.sb, P.threshold, division, &movedB);
        m.sg += movedG;
        m.sb += movedB;
        m.gbAt = x + 31;
        addStars(x, mask);
    }
    m.sr = _mm256_cvtsi256_si32(base);
}

// Pixels from .. movingEnd, whose windows start at x - k.
NOCTURO_AVX2_INLINE void StarScan::testMoving(int from, int movingEnd) {
    int x = from;
    MovingSums m{windowSum(red, x - k), windowSum(green, x - k), windowSum(blue, x - k), 0};
    testOne(x, m);
    ++x;
    const __m256i vspan = _mm256_set1_epi32(span);
    const __m256i vts = _mm256_set1_epi32(P.threshold * span);
    m.gbAt = x - 1;
    testBlocks(x, movingEnd, m);
    __m256i baseR = _mm256_set1_epi32(static_cast<std::int32_t>(m.sr));
    bool moved = false;
    for (; x + 8 <= movingEnd + 1; x += 8) {
        testEight(x, baseR, m, vspan, vts);
        moved = true;
    }
    if (moved) m.sr = _mm256_cvtsi256_si32(baseR);
    catchUp(m, x - 1);
    for (; x <= movingEnd; ++x) {
        const int c = x - lo;
        m.sr += static_cast<int>(red[c + k]) - static_cast<int>(red[c - k - 1]);
        m.sg += static_cast<int>(green[c + k]) - static_cast<int>(green[c - k - 1]);
        m.sb += static_cast<int>(blue[c + k]) - static_cast<int>(blue[c - k - 1]);
        testOne(x, m);
    }
}

// What a thread's AVX2 rows keep from one row to the next.
struct RowScratch {
    std::vector<std::uint8_t> planes, processed, marks;
    std::vector<std::uint32_t> starBits;
    std::vector<int> starWords;
    std::vector<int> misses;
};

thread_local RowScratch scratch;

// Room for a row of the picture in a byte buffer.
std::uint8_t* rowBuffer(std::vector<std::uint8_t>& buffer, int width) {
    const std::size_t size = 3 * static_cast<std::size_t>(width) + 64;
    if (buffer.size() < size) buffer.resize(size);
    return buffer.data();
}

// The 32 bits of pixels x .. x + 31.
NOCTURO_AVX2_INLINE std::uint32_t bitsFrom(const std::uint32_t* bits, int x) {
    std::uint64_t two;
    std::memcpy(&two, bits + (x >> 5), sizeof two);
    return static_cast<std::uint32_t>(two >> (x & 31));
}

// The star pixels of a row: bit x % 32 of bits[x / 32] for star pixel x, the words that have a
// star pixel (in increasing order, the first of the row's words being `first`) and their number
// of star pixels. The word after the row's last is zero.
struct StarWords {
    const std::uint32_t* bits;
    const int* words;
    int count = 0, first = 0, stars = 0;
};

// The words wl .. wr of bits that have a star pixel, listed in `words`: eight words a turn, as
// most words of a sparse row have none.
NOCTURO_AVX2_INLINE StarWords listStarWords(const std::uint32_t* bits, int wl, int wr, int* words) {
    StarWords sw{bits, words, 0, wl, 0};
    auto take = [&](int i) {
        words[sw.count++] = i;
        sw.stars += __builtin_popcount(bits[i]);
    };
    int i = wl;
    for (; i + 8 <= wr + 1; i += 8) {
        const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bits + i));
        unsigned some = ~static_cast<unsigned>(
                            _mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(v, _mm256_setzero_si256())))) &
                        0xFFu;
        for (; some != 0; some &= some - 1) take(i + __builtin_ctz(some));
    }
    for (; i <= wr; ++i)
        if (bits[i] != 0) take(i);
    return sw;
}

// The star pixels as runs appended to `runs`: a run starts at a set bit whose left neighbour is
// clear and ends at one whose right neighbour is clear, so the k-th start and the k-th end make
// the k-th run.
NOCTURO_AVX2_INLINE void appendRuns(std::vector<Run>& runs, const StarWords& sw) {
    const std::uint32_t* bits = sw.bits;
    auto carryInto = [&](int i) { return i > sw.first ? bits[i - 1] >> 31 : 0u; };
    std::size_t count = 0;
    for (int j = 0; j < sw.count; ++j) {
        const int i = sw.words[j];
        const std::uint32_t w = bits[i];
        count += static_cast<std::size_t>(__builtin_popcount(w & ~((w << 1) | carryInto(i))));
    }
    const std::size_t begin = runs.size();
    runs.resize(begin + count);
    Run* starts = runs.data() + begin;
    Run* ends = starts;
    for (int j = 0; j < sw.count; ++j) {
        const int i = sw.words[j];
        const std::uint32_t w = bits[i];
        std::uint32_t first = w & ~((w << 1) | carryInto(i)), last = w & ~((w >> 1) | (bits[i + 1] << 31));
        for (; first != 0; first &= first - 1) (starts++)->x0 = 32 * i + __builtin_ctz(first);
        for (; last != 0; last &= last - 1) (ends++)->x1 = 32 * i + __builtin_ctz(last);
    }
}

// For byte j of the 96 bytes of 32 pixels (pixel j / 3, channel j % 3): which byte of the 32-bit
// mask holds its pixel's bit (within a half register, where the mask is in every 32-bit lane),
// that bit, and its channel.
struct MarkBytes {
    alignas(32) std::uint8_t pick[96], bit[96], channel[96];
    constexpr MarkBytes() : pick(), bit(), channel() {
        for (int j = 0; j < 96; ++j) {
            pick[j] = static_cast<std::uint8_t>(j / 24 % 4);
            bit[j] = static_cast<std::uint8_t>(1u << (j / 3 % 8));
            channel[j] = static_cast<std::uint8_t>(j % 3);
        }
    }
};
constexpr MarkBytes kMarkBytes;

NOCTURO_AVX2_INLINE __m256i load32(const std::uint8_t* p) {
    return _mm256_load_si256(reinterpret_cast<const __m256i*>(p));
}

// The marks of pixels left .. right of a row: `mark` where the bit is set, black elsewhere.
// Thirty-two pixels (96 bytes) a turn: each byte takes the bit of its pixel, spread to 0 or 0xFF,
// and the mark's byte of its channel.
NOCTURO_AVX2_INLINE void writeMarks(std::uint8_t* row, int left, int right, const StarWords& sw, PixelBytes mark) {
    const std::uint32_t* bits = sw.bits;
    // A row with few star pixels: cleared, then marked pixel by pixel.
    if (sw.stars * 16 < right - left + 1) {
        std::memset(row + 3 * static_cast<std::ptrdiff_t>(left), 0, 3 * static_cast<std::size_t>(right - left + 1));
        for (int j = 0; j < sw.count; ++j)
            for (std::uint32_t w = bits[sw.words[j]], i = static_cast<std::uint32_t>(sw.words[j]); w != 0; w &= w - 1)
                putPixel(row + 3 * (32 * static_cast<std::ptrdiff_t>(i) + __builtin_ctz(w)), mark);
        return;
    }
    const __m256i bgr = _mm256_set1_epi32(static_cast<int>(mark.b | (mark.g << 8) | (mark.r << 16)));
    __m256i colour[3], bit[3], pick[3];
    for (int part = 0; part < 3; ++part) {
        colour[part] = _mm256_shuffle_epi8(bgr, load32(kMarkBytes.channel + 32 * part));
        bit[part] = load32(kMarkBytes.bit + 32 * part);
        pick[part] = load32(kMarkBytes.pick + 32 * part);
    }
    int x = left;
    for (; x + 32 <= right + 1; x += 32) {
        const __m256i m = _mm256_set1_epi32(static_cast<int>(bitsFrom(bits, x)));
        std::uint8_t* out = row + 3 * static_cast<std::ptrdiff_t>(x);
        for (int part = 0; part < 3; ++part) {
            const __m256i on =
                _mm256_cmpeq_epi8(_mm256_and_si256(_mm256_shuffle_epi8(m, pick[part]), bit[part]), bit[part]);
            _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32 * part), _mm256_and_si256(on, colour[part]));
        }
    }
    for (; x <= right; ++x)
        putPixel(row + 3 * static_cast<std::ptrdiff_t>(x), (bits[x >> 5] >> (x & 31)) & 1 ? mark : PixelBytes{0, 0, 0});
}

// The star pixels' colours from the memo into row `out`; the star pixels whose colour the memo
// lacks are listed in misses. Returns their number.
NOCTURO_AVX2_INLINE int takeRemembered(const std::uint64_t* __restrict memo, const std::uint8_t* s, const StarWords& sw,
                                       int* __restrict misses, std::uint8_t* __restrict out) {
    int missed = 0;
    for (int j = 0; j < sw.count; ++j) {
        const int i = sw.words[j];
        for (std::uint32_t w = sw.bits[i]; w != 0; w &= w - 1) {
            const int x = 32 * i + __builtin_ctz(w);
            const std::ptrdiff_t at = 3 * static_cast<std::ptrdiff_t>(x);
            // Without a branch: a colour not remembered gets some bytes now and its own afterwards.
            // A star pixel is never the row's last (the rectangle's last column is no star): its
            // three bytes are read as four.
            std::uint32_t four;
            std::memcpy(&four, s + at, sizeof four);
            const std::uint32_t colour = four & 0xFFFFFFu;
            const std::uint64_t e = memo[ColourMemo::slot(colour)];
            out[at] = static_cast<std::uint8_t>(e);
            out[at + 1] = static_cast<std::uint8_t>(e >> 8);
            out[at + 2] = static_cast<std::uint8_t>(e >> 16);
            misses[missed] = x;
            missed += ColourMemo::holds(e, colour) ? 0 : 1;
        }
    }
    return missed;
}

// The flags of a row with these star pixels, with its centres appended: a star
// pixel goes above 1 when its largest byte is at least P.overflowFrom, tested 32 pixels at a time
// on the planes (which have room for a word's pixels before and after the row's).
NOCTURO_AVX2_INLINE std::uint8_t overflowingStars(const Pass& P, int y, RowSink& sink, const StarScan& scan,
                                                  const StarWords& sw) {
    if (P.overflowFrom > 255) return 0;
    const __m256i from = _mm256_set1_epi8(static_cast<char>(P.overflowFrom));
    std::uint8_t flags = 0;
    for (int j = 0; j < sw.count; ++j) {
        const int i = sw.words[j];
        const std::uint32_t w = sw.bits[i];
        const int c = 32 * i - scan.lo;
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(scan.blue + c));
        const __m256i g = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(scan.green + c));
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(scan.red + c));
        const __m256i top = _mm256_max_epu8(_mm256_max_epu8(b, g), r);
        std::uint32_t over =
            w & static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_max_epu8(top, from), top)));
        if (over == 0) [[likely]]
            continue;
        flags |= kRowOverflow;
        if (!P.recordCentres) continue;
        for (; over != 0; over &= over - 1) {
            const int x = 32 * i + __builtin_ctz(over);
            const std::uint8_t* sp = scan.s + 3 * static_cast<std::ptrdiff_t>(x);
            if (x > P.rect.ProcLeft) sink.centres.push_back({y, x, sp[0], sp[1], sp[2]});
        }
    }
    return flags;
}

// The star pixels of row y written: their marks (into markRow, a row of the
// mark image or a buffer copied to it afterwards), their runs and labels, the centres, their
// colours into `out`. Returns the row's flags.
NOCTURO_AVX2_INLINE std::uint8_t writeStars(const Pass& P, int y, RowSink& sink, const StarScan& scan,
                                            const StarWords& sw, std::uint8_t* out, std::uint8_t* markRow) {
    writeMarks(markRow, P.rect.ProcLeft, P.rect.ProcRight, sw, starMark(P, y));
    const std::size_t runsBegin = sink.runs.size();
    if (P.wholeMarks) appendRuns(sink.runs, sw);
    const std::uint8_t flags = overflowingStars(P, y, sink, scan, sw);
    const std::uint64_t* memo = sink.memo.prepare(P.steps);
    int* misses = scratch.misses.data();
    const int missed = takeRemembered(memo, scan.s, sw, misses, out);
    brightenAndRememberAvx2(P.steps, sink.memo, scan.s, misses, missed, out);
    if (P.wholeMarks) listAndLabelRow(P, y, sink, runsBegin, markRow);
    return flags;
}

template <bool Specified>
NOCTURO_AVX2_TARGET std::uint8_t firstPassRowAvx2(const Pass& P, int y, RowSink& sink) {
    const int left = P.rect.ProcLeft, right = P.rect.ProcRight;
    const int k = P.halfWindow, maxIndex = P.maxWindowStart, W = P.width;
    const std::uint8_t* s = P.source->row(y);
    std::uint8_t* p = P.processed->row(y);
    auto windowIndex = [&](int x) { return std::clamp(x - k, 0, maxIndex); };

    // Planes of the pixels lo .. hi: every window that the row's tests use, with room for a word
    // of pixels on either side.
    const int lo = windowIndex(left), hi = windowIndex(right) + 2 * k;
    const int n = hi - lo + 1;
    const std::size_t planeSize = static_cast<std::size_t>(n) + 64;
    if (scratch.planes.size() < 3 * planeSize) scratch.planes.resize(3 * planeSize);
    std::uint8_t* blue = scratch.planes.data() + 32;
    std::uint8_t* green = blue + planeSize;
    std::uint8_t* red = green + planeSize;
    splitPlanesAvx2(s, lo, n, blue, green, red);
    const std::size_t words = static_cast<std::size_t>(W) / 32 + 3;
    if (scratch.starBits.size() < words) {
        scratch.starBits.resize(words);
        scratch.starWords.resize(words);
        scratch.misses.resize(static_cast<std::size_t>(W) + 8);
    }
    // Star pixels lie in columns left .. right - 1.
    const int wl = left >> 5, wr = std::max(right - 1, left) >> 5;
    std::uint32_t* bits = scratch.starBits.data();
    std::fill(bits + wl, bits + wr + 2, 0u);
    StarScan scan{P, s, k, 2 * k + 1, lo, blue, green, red, bits};

    // Columns left .. right - 1 in three runs: index 0, index x - k (moving), index maxIndex.
    const int last = right - 1;
    scan.testConstant(left, std::min(last, k - 1), 0);
    const int movingFrom = std::max(left, k), movingEnd = std::min(last, maxIndex + k);
    if (movingFrom <= movingEnd) scan.testMoving(movingFrom, movingEnd);
    scan.testConstant(std::max(left, maxIndex + k + 1), last, maxIndex);
    const StarWords sw = listStarWords(bits, wl, wr, scratch.starWords.data());
    const int stars = sw.stars;

    // Where the row is put together: a buffer when the block copy covers the rectangle's row and
    // the row is written with streaming stores, else the processed row itself.
    const bool copyThisRow = P.copy.covers(y);
    const std::size_t copyBytesN = copyThisRow ? 3 * static_cast<std::size_t>(P.copy.right - P.copy.left) : 0;
    const std::ptrdiff_t copyAt = 3 * static_cast<std::ptrdiff_t>(P.copy.left);
    const bool buffered = (stars != 0 || Specified) && copyThisRow && P.copy.left <= left && P.copy.right > right &&
                          copyBytesN >= kStreamingMinBytes;
    std::uint8_t* out = p;
    if (buffered) {
        out = rowBuffer(scratch.processed, W);
        std::memcpy(out + copyAt, s + copyAt, copyBytesN);
    } else if (copyThisRow) {
        copyBytes(p + copyAt, s + copyAt, copyBytesN);
    }
    if constexpr (Specified) {
        const PixelBytes colour = P.specifiedColour;
        for (int x = left; x <= right; ++x) putPixel(out + 3 * static_cast<std::ptrdiff_t>(x), colour);
    }

    std::uint8_t flags = 0;
    const std::ptrdiff_t rectAt = 3 * static_cast<std::ptrdiff_t>(left);
    const std::size_t rectBytes = 3 * static_cast<std::size_t>(right - left + 1);
    if (stars == 0) {
        zeroBytes(P.marks->row(y) + rectAt, rectBytes);
        if (P.wholeMarks) P.rowRuns[y - P.rect.ProcTop] = {0, 0, sink.id};
    } else if (rectBytes >= kStreamingMinBytes) {
        std::uint8_t* marks = rowBuffer(scratch.marks, W);
        flags = writeStars(P, y, sink, scan, sw, out, marks);
        copyBytes(P.marks->row(y) + rectAt, marks + rectAt, rectBytes);
    } else {
        flags = writeStars(P, y, sink, scan, sw, out, P.marks->row(y));
    }
    if (buffered) copyBytes(p + copyAt, out + copyAt, copyBytesN);

    if (P.recordCentres && right > left) {
        const int i = windowIndex(right);
        if (lastColumnIsCentre(P, scan.windowSum(red, i), scan.windowSum(green, i), scan.windowSum(blue, i),
                               s + 3 * static_cast<std::ptrdiff_t>(right)))
            flags |= kRightCentre;
    }
    return flags;
}

}  // namespace

RowFunction avx2RowFunction(bool specified) { return specified ? firstPassRowAvx2<true> : firstPassRowAvx2<false>; }

}  // namespace nocturo::extract

#endif
