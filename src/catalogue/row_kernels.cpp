/*
 * Per-row pixel kernels for building the catalogue. They turn packed BGR rows into luminance and
 * sky-subtracted signal, run a symmetric filter horizontally over one row and vertically over a
 * stack of rows (the vertical pass also gives significance and a threshold mask), blend sky level
 * and noise from four weighted values, and sum weighted moments. Each kernel has an inlined plain
 * loop body. Where AVX2 code is compiled, a vector version handles whole blocks and hands the rest
 * of the row to that same body, starting at the column where the blocks stopped. The public
 * functions at the end pick the vector version when the CPU reports AVX2.
 */
#include "catalogue/row_kernels.h"

#include "extract/avx2_support.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace nocturo::catalogue {

namespace {

// The loop bodies, inlined into a plain and an AVX2 function each; the compiler vectorises them
// for the target of the function they land in.
#define CATALOGUE_ROW_BODY __attribute__((always_inline)) inline

// Sums the three channels, at most 765, which fits 16 bits; a pixel with any channel at 255 gets
// saturatedBin instead. For example, (10, 20, 30) gives 60, and (255, 0, 0) gives saturatedBin
// whatever the other two hold.
CATALOGUE_ROW_BODY void luminanceBody(const std::uint8_t* __restrict bgr, int width, std::uint16_t saturatedBin,
                                      std::uint16_t* __restrict out) {
    for (int x = 0; x < width; ++x) {
        const std::uint8_t b = bgr[3 * x], g = bgr[3 * x + 1], r = bgr[3 * x + 2];
        const std::uint8_t top = std::max(b, std::max(g, r));
        const auto sum = static_cast<std::uint16_t>(b + g + r);
        out[x] = top == 255 ? saturatedBin : sum;
    }
}

// Example: channel sum 90, level 100, noise 2 and groundSigma 3 give v = -10, which is below -6,
// so the output is 0; a sum of 97 gives -3, which is kept as a negative signal.
CATALOGUE_ROW_BODY void signalBody(const std::uint8_t* __restrict bgr, const float* __restrict level,
                                   const float* __restrict noise, int width, float groundSigma, float* __restrict out) {
    // Pixels far below the sky are ground, neither sky nor source: zero signal, so that they
    // neither hide the stars above the ground's edge nor take light from their apertures.
    for (int x = 0; x < width; ++x) {
        const float v = static_cast<float>(bgr[3 * x] + bgr[3 * x + 1] + bgr[3 * x + 2]) - level[x];
        out[x] = v < -groundSigma * noise[x] ? 0.0f : v;
    }
}

// The symmetric kernel's taps folded: the centre's product, then for k = 1 .. r the tap times the
// sum of the two pixels k away (a pixel outside the row adds zero, which changes no bit).
CATALOGUE_ROW_BODY float clippedTaps(const float* s, int width, const float* kernel, int r, int x) {
    // The kernel holds 2r+1 taps centred at index r. Only kernel[r..2r] is read, so both sides of
    // the centre share one tap.
    float v = kernel[r] * s[x];
    for (int k = 1; k <= r; ++k) {
        const float before = x - k >= 0 ? s[x - k] : 0.0f, after = x + k < width ? s[x + k] : 0.0f;
        v += kernel[r + k] * (before + after);
    }
    return v;
}

CATALOGUE_ROW_BODY void horizontalBody(const float* __restrict s, int width, const float* __restrict kernel, int r,
                                       float* __restrict out) {
    // Every tap of a column in [inner0, inner1) falls inside the row. With width 10 and r 3,
    // columns 3..6 are filtered directly and 0..2 and 7..9 are clipped. With width 4 and r 3,
    // inner0 = inner1 = 3, so the max keeps the two clipped ranges from overlapping and each
    // column is written once.
    const int inner0 = std::min(r, width), inner1 = std::max(inner0, width - r);
    for (int x = 0; x < inner0; ++x) out[x] = clippedTaps(s, width, kernel, r, x);
    for (int x = inner0; x < inner1; ++x) {
        float v = kernel[r] * s[x];
        // There are no bounds tests here: inside [inner0, inner1), x - k >= 0 and x + k < width
        // for every k up to r.
        for (int k = 1; k <= r; ++k) v += kernel[r + k] * (s[x - k] + s[x + k]);
        out[x] = v;
    }
    for (int x = inner1; x < width; ++x) out[x] = clippedTaps(s, width, kernel, r, x);
}

// rows holds 2r+1 row pointers, and rows[r] is the row being judged. Each column from `from` gets
// the vertical pass of the symmetric kernel, divided by its noise times noiseScale. above is 1
// only where z strictly exceeds threshold, and z is written for every column.
CATALOGUE_ROW_BODY void significanceBody(const float* const* rows, const float* __restrict kernel, int r,
                                         const float* __restrict noise, float noiseScale, float threshold, int from,
                                         int width, float* __restrict z, std::uint8_t* __restrict above) {
    for (int x = from; x < width; ++x) {
        float v = kernel[r] * rows[r][x];
        for (int k = 1; k <= r; ++k) v += kernel[r + k] * (rows[r - k][x] + rows[r + k][x]);
        z[x] = v / (noise[x] * noiseScale);
        above[x] = z[x] > threshold;
    }
}

// Column k blends the four values with that column's four weights, added left to right from w0 to
// w3; the AVX2 loop keeps this order.
CATALOGUE_ROW_BODY void segmentBody(const float* __restrict w0, const float* __restrict w1, const float* __restrict w2,
                                    const float* __restrict w3, float l0, float l1, float l2, float l3, int from, int n,
                                    float* __restrict out) {
    for (int k = from; k < n; ++k) out[k] = w0[k] * l0 + w1[k] * l1 + w2[k] * l2 + w3[k] * l3;
}

// Level and noise share one set of weights. Noise is raised to noiseFloor where the blend falls
// below it: a blend of 0.3 with a floor of 0.5 stores 0.5.
CATALOGUE_ROW_BODY void segmentPairBody(const float* __restrict w0, const float* __restrict w1,
                                        const float* __restrict w2, const float* __restrict w3, const float (&l)[4],
                                        const float (&n)[4], float noiseFloor, int from, int count,
                                        float* __restrict level, float* __restrict noise) {
    for (int k = from; k < count; ++k) {
        level[k] = w0[k] * l[0] + w1[k] * l[1] + w2[k] * l[2] + w3[k] * l[3];
        noise[k] = std::max(w0[k] * n[0] + w1[k] * n[1] + w2[k] * n[2] + w3[k] * n[3], noiseFloor);
    }
}

// The plain entries run their body from column 0. The AVX2 ones call the same body from the first
// column their blocks did not cover.
void segmentPairPlain(const float* w0, const float* w1, const float* w2, const float* w3, const float (&l)[4],
                      const float (&n)[4], float noiseFloor, int count, float* level, float* noise) {
    segmentPairBody(w0, w1, w2, w3, l, n, noiseFloor, 0, count, level, noise);
}

void segmentPlain(const float* w0, const float* w1, const float* w2, const float* w3, float l0, float l1, float l2,
                  float l3, int n, float* out) {
    segmentBody(w0, w1, w2, w3, l0, l1, l2, l3, 0, n, out);
}

// Lane i % 4 takes pixel i, as the four lanes of an AVX2 register do.
CATALOGUE_ROW_BODY void weightedLanes(const float* values, const double* weights, int from, int n, double firstDx,
                                      double (&s0)[4], double (&sx)[4], double (&sxx)[4]) {
    // Pixel i sits at offset firstDx + i, so firstDx = -2 and n = 5 give offsets -2..2. s0, sx and
    // sxx collect weight·value and its first and second moments about that offset. `from` lets the
    // vector path resume lane i % 4 where it stopped.
    for (int i = from; i < n; ++i) {
        const double dx = firstDx + static_cast<double>(i);
        const double wv = weights[i] * static_cast<double>(values[i]);
        s0[i % 4] += wv;
        sx[i % 4] += wv * dx;
        sxx[i % 4] += wv * dx * dx;
    }
}

// Each sum adds lanes 0+1 and 2+3 first, then the two pairs, the same order on both paths.
RowSums addLanes(const double (&s0)[4], const double (&sx)[4], const double (&sxx)[4]) {
    return {(s0[0] + s0[1]) + (s0[2] + s0[3]), (sx[0] + sx[1]) + (sx[2] + sx[3]),
            (sxx[0] + sxx[1]) + (sxx[2] + sxx[3])};
}

// Zeroed lanes, then all n pixels from offset firstDx.
RowSums weightedPlain(const float* values, const double* weights, int n, double firstDx) {
    double s0[4] = {}, sx[4] = {}, sxx[4] = {};
    weightedLanes(values, weights, 0, n, firstDx, s0, sx, sxx);
    return addLanes(s0, sx, sxx);
}

void luminancePlain(const std::uint8_t* bgr, int width, std::uint16_t saturatedBin, std::uint16_t* out) {
    luminanceBody(bgr, width, saturatedBin, out);
}
void signalPlain(const std::uint8_t* bgr, const float* level, const float* noise, int width, float groundSigma,
                 float* out) {
    signalBody(bgr, level, noise, width, groundSigma, out);
}
void horizontalPlain(const float* s, int width, const float* kernel, int r, float* out) {
    horizontalBody(s, width, kernel, r, out);
}
void significancePlain(const float* const* rows, const float* kernel, int r, const float* noise, float noiseScale,
                       float threshold, int width, float* z, std::uint8_t* above) {
    significanceBody(rows, kernel, r, noise, noiseScale, threshold, 0, width, z, above);
}

#if defined(NOCTURO_AVX2_CODE)
bool hasAvx2() {
    // The CPU is asked once, on the first call; the static's initialisation is thread-safe, and
    // later calls return the stored answer.
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

// The three channels of eight BGR pixels (24 bytes) as 16-bit lanes: pixels 0..4 from the first
// 16 bytes, 5..7 from the 16 bytes at offset 8.
struct Channels {
    // Each field holds eight 16-bit lanes, one per pixel, with the channel byte in the low half
    // and zero in the high half.
    __m128i b, g, r;
};

// c is 0, 1 or 2 for b, g or r, and pixel i's byte sits at 3i + c. A mask byte of -1 has its top
// bit set, so the shuffle writes zero there. Pixels 5..7 sit at bytes 15+c, 18+c and 21+c, which
// are 7+c, 10+c and 13+c of the second load. The two shuffles fill disjoint lanes, so OR merges
// them.
NOCTURO_AVX2_INLINE __m128i channel(__m128i lo, __m128i hi, char c) {
    const __m128i fromLo =
        _mm_setr_epi8(c, -1, static_cast<char>(3 + c), -1, static_cast<char>(6 + c), -1, static_cast<char>(9 + c), -1,
                      static_cast<char>(12 + c), -1, -1, -1, -1, -1, -1, -1);
    const __m128i fromHi = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, static_cast<char>(7 + c), -1,
                                         static_cast<char>(10 + c), -1, static_cast<char>(13 + c), -1);
    return _mm_or_si128(_mm_shuffle_epi8(lo, fromLo), _mm_shuffle_epi8(hi, fromHi));
}

NOCTURO_AVX2_INLINE Channels loadChannels(const std::uint8_t* p) {
    const __m128i lo = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // The second load ends at byte 23, so eight pixels read exactly their 24 bytes; a block
    // therefore needs only x + 8 <= width.
    const __m128i hi = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 8));
    return {channel(lo, hi, 0), channel(lo, hi, 1), channel(lo, hi, 2)};
}

NOCTURO_AVX2_TARGET void luminanceAvx2(const std::uint8_t* bgr, int width, std::uint16_t saturatedBin,
                                       std::uint16_t* out) {
    const __m128i full = _mm_set1_epi16(255), saturated = _mm_set1_epi16(static_cast<short>(saturatedBin));
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const Channels c = loadChannels(bgr + 3 * x);
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(c.b, c.g), c.r);
        const __m128i top = _mm_max_epu16(_mm_max_epu16(c.b, c.g), c.r);
        // cmpeq sets both bytes of each 16-bit lane whose maximum is 255, so the byte blend swaps
        // in saturatedBin for whole lanes.
        const __m128i lum = _mm_blendv_epi8(sum, saturated, _mm_cmpeq_epi16(top, full));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), lum);
    }
    // The fewer than eight remaining columns go to the plain body, with every pointer advanced to
    // x.
    luminanceBody(bgr + 3 * x, width - x, saturatedBin, out + x);
}

NOCTURO_AVX2_TARGET void signalAvx2(const std::uint8_t* bgr, const float* level, const float* noise, int width,
                                    float groundSigma, float* out) {
    const __m256 minusGround = _mm256_set1_ps(-groundSigma);
    int x = 0;
    for (; x + 8 <= width; x += 8) {
        const Channels c = loadChannels(bgr + 3 * x);
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(c.b, c.g), c.r);
        // The sum, at most 765, is widened to 32 bits and then to float, which is exact.
        const __m256 lum = _mm256_cvtepi32_ps(_mm256_cvtepu16_epi32(sum));
        const __m256 v = _mm256_sub_ps(lum, _mm256_loadu_ps(level + x));
        // This is the plain test v < (-groundSigma)·noise; andnot clears those lanes to zero and
        // keeps the rest. The ordered compare is false for NaN, as the plain < is.
        const __m256 ground = _mm256_cmp_ps(v, _mm256_mul_ps(minusGround, _mm256_loadu_ps(noise + x)), _CMP_LT_OQ);
        _mm256_storeu_ps(out + x, _mm256_andnot_ps(ground, v));
    }
    signalBody(bgr + 3 * x, level + x, noise + x, width - x, groundSigma, out + x);
}

// Eight sums of two pixels a tap's distance before and after, from offset o.
NOCTURO_AVX2_INLINE __m256 pairSum(const float* before, const float* after, int o) {
    return _mm256_add_ps(_mm256_loadu_ps(before + o), _mm256_loadu_ps(after + o));
}

NOCTURO_AVX2_TARGET void horizontalAvx2(const float* s, int width, const float* kernel, int r, float* out) {
    const int inner0 = std::min(r, width), inner1 = std::max(inner0, width - r);
    // With fewer than eight interior columns the vector loops would do nothing, so the plain body
    // takes the whole row.
    if (inner1 - inner0 < 8) {
        horizontalBody(s, width, kernel, r, out);
        return;
    }
    int x = inner0;
    const __m256 centre = _mm256_set1_ps(kernel[r]);
    // Four registers of columns at a time: four chains of additions run side by side.
    for (; x + 32 <= inner1; x += 32) {
        // Reads stay in the row: x >= inner0 = r keeps p - k at or after s. Past the check above,
        // inner1 = width - r, so the furthest read, x + 31 + k, is below width.
        const float* p = s + x;
        __m256 v0 = _mm256_mul_ps(centre, _mm256_loadu_ps(p)), v1 = _mm256_mul_ps(centre, _mm256_loadu_ps(p + 8)),
               v2 = _mm256_mul_ps(centre, _mm256_loadu_ps(p + 16)), v3 = _mm256_mul_ps(centre, _mm256_loadu_ps(p + 24));
        for (int k = 1; k <= r; ++k) {
            const __m256 kv = _mm256_set1_ps(kernel[r + k]);
            v0 = _mm256_add_ps(v0, _mm256_mul_ps(kv, pairSum(p - k, p + k, 0)));
            v1 = _mm256_add_ps(v1, _mm256_mul_ps(kv, pairSum(p - k, p + k, 8)));
            v2 = _mm256_add_ps(v2, _mm256_mul_ps(kv, pairSum(p - k, p + k, 16)));
            v3 = _mm256_add_ps(v3, _mm256_mul_ps(kv, pairSum(p - k, p + k, 24)));
        }
        _mm256_storeu_ps(out + x, v0);
        _mm256_storeu_ps(out + x + 8, v1);
        _mm256_storeu_ps(out + x + 16, v2);
        _mm256_storeu_ps(out + x + 24, v3);
    }
    // Blocks of eight take what is left of the interior after the 32-column blocks.
    for (; x + 8 <= inner1; x += 8) {
        __m256 v = _mm256_mul_ps(centre, _mm256_loadu_ps(s + x));
        for (int k = 1; k <= r; ++k)
            v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_set1_ps(kernel[r + k]), pairSum(s + x - k, s + x + k, 0)));
        _mm256_storeu_ps(out + x, v);
    }
    // The rest, the clipped edges included, one pixel at a time.
    for (int e = 0; e < inner0; ++e) out[e] = clippedTaps(s, width, kernel, r, e);
    // Leftover interior columns also pass through clippedTaps. With no tap outside the row, it
    // computes the interior loop's sum in the same order.
    for (; x < width; ++x) out[x] = clippedTaps(s, width, kernel, r, x);
}

// The significance of eight columns from their filtered sum, and the bytes of those above the limit.
// Almost all pixels are far below it: a product against a limit lowered by a few parts in a
// million (below anything the quotient's rounding can move) passes over them without the division;
// the rest are divided and judged as the plain loop judges them. z is written where above is 1.
NOCTURO_AVX2_INLINE void significanceStore(__m256 sum, const float* noise, __m256 scale, __m256 limit, __m256 lowLimit,
                                           int x, float* z, std::uint8_t* above) {
    // For a positive divisor, sum > divisor·lowLimit is the same test as quotient > lowLimit.
    // Example: threshold 5, sum 10, divisor 2 gives 10 > 9.99996, so the lanes are divided; q = 5
    // is not above 5, so above stays 0.
    const __m256 divisor = _mm256_mul_ps(_mm256_loadu_ps(noise + x), scale);
    if (_mm256_movemask_ps(_mm256_cmp_ps(sum, _mm256_mul_ps(divisor, lowLimit), _CMP_GT_OQ)) == 0) {
        std::memset(above + x, 0, 8);
        return;
    }
    const __m256 q = _mm256_div_ps(sum, divisor);
    _mm256_storeu_ps(z + x, q);
    // One bit per lane whose quotient is strictly above threshold, the same comparison the plain
    // loop makes.
    const int bits = _mm256_movemask_ps(_mm256_cmp_ps(q, limit, _CMP_GT_OQ));
    std::uint64_t bytes = 0;
    // Spreads the eight bits into eight bytes of 0 or 1, with lane b in byte b. When bits is zero,
    // the loop is skipped and all bytes are 0.
    for (int b = 0; bits && b < 8; ++b) bytes |= static_cast<std::uint64_t>((bits >> b) & 1) << (8 * b);
    std::memcpy(above + x, &bytes, 8);
}

NOCTURO_AVX2_TARGET void significanceAvx2(const float* const* rows, const float* kernel, int r, const float* noise,
                                          float noiseScale, float threshold, int width, float* z, std::uint8_t* above) {
    const __m256 scale = _mm256_set1_ps(noiseScale), limit = _mm256_set1_ps(threshold);
    // For a threshold of zero or below, scaling by a fraction would not lower it: zero stays zero
    // and a negative value rises. -infinity therefore sends every block to the division.
    const __m256 lowLimit = _mm256_set1_ps(threshold > 0.0f ? threshold * (1.0f - 1.0f / (1 << 18))
                                                            : -std::numeric_limits<float>::infinity());
    int x = 0;
    // Four registers of columns at a time: four chains of additions run side by side.
    const __m256 centre = _mm256_set1_ps(kernel[r]);
    for (; x + 32 <= width; x += 32) {
        // c points at column x of the centre row.
        const float* c = rows[r] + x;
        __m256 v0 = _mm256_mul_ps(centre, _mm256_loadu_ps(c)), v1 = _mm256_mul_ps(centre, _mm256_loadu_ps(c + 8)),
               v2 = _mm256_mul_ps(centre, _mm256_loadu_ps(c + 16)), v3 = _mm256_mul_ps(centre, _mm256_loadu_ps(c + 24));
        for (int k = 1; k <= r; ++k) {
            const __m256 kv = _mm256_set1_ps(kernel[r + k]);
            // Inside this loop, `above` names the row k above the centre, hiding the output
            // parameter. The significanceStore calls after the loop see the parameter again.
            const float *above = rows[r - k] + x, *below = rows[r + k] + x;
            v0 = _mm256_add_ps(v0, _mm256_mul_ps(kv, pairSum(above, below, 0)));
            v1 = _mm256_add_ps(v1, _mm256_mul_ps(kv, pairSum(above, below, 8)));
            v2 = _mm256_add_ps(v2, _mm256_mul_ps(kv, pairSum(above, below, 16)));
            v3 = _mm256_add_ps(v3, _mm256_mul_ps(kv, pairSum(above, below, 24)));
        }
        significanceStore(v0, noise, scale, limit, lowLimit, x, z, above);
        significanceStore(v1, noise, scale, limit, lowLimit, x + 8, z, above);
        significanceStore(v2, noise, scale, limit, lowLimit, x + 16, z, above);
        significanceStore(v3, noise, scale, limit, lowLimit, x + 24, z, above);
    }
    // Blocks of eight, then the plain body from x for the last columns.
    for (; x + 8 <= width; x += 8) {
        __m256 v = _mm256_mul_ps(centre, _mm256_loadu_ps(rows[r] + x));
        for (int k = 1; k <= r; ++k)
            v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_set1_ps(kernel[r + k]), pairSum(rows[r - k], rows[r + k], x)));
        significanceStore(v, noise, scale, limit, lowLimit, x, z, above);
    }
    significanceBody(rows, kernel, r, noise, noiseScale, threshold, x, width, z, above);
}
// Adds the four products in segmentBody's order, w0 first; the fewer than eight remaining columns
// go to the plain body from k.
NOCTURO_AVX2_TARGET void segmentAvx2(const float* w0, const float* w1, const float* w2, const float* w3, float l0,
                                     float l1, float l2, float l3, int n, float* out) {
    const __m256 a = _mm256_set1_ps(l0), b = _mm256_set1_ps(l1), c = _mm256_set1_ps(l2), d = _mm256_set1_ps(l3);
    int k = 0;
    for (; k + 8 <= n; k += 8) {
        __m256 v = _mm256_mul_ps(_mm256_loadu_ps(w0 + k), a);
        v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_loadu_ps(w1 + k), b));
        v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_loadu_ps(w2 + k), c));
        v = _mm256_add_ps(v, _mm256_mul_ps(_mm256_loadu_ps(w3 + k), d));
        _mm256_storeu_ps(out + k, v);
    }
    segmentBody(w0, w1, w2, w3, l0, l1, l2, l3, k, n, out);
}

NOCTURO_AVX2_TARGET void segmentPairAvx2(const float* w0, const float* w1, const float* w2, const float* w3,
                                         const float (&l)[4], const float (&n)[4], float noiseFloor, int count,
                                         float* level, float* noise) {
    // Each block's four weight loads feed both the level and the noise blend.
    const __m256 l0 = _mm256_set1_ps(l[0]), l1 = _mm256_set1_ps(l[1]), l2 = _mm256_set1_ps(l[2]),
                 l3 = _mm256_set1_ps(l[3]);
    const __m256 n0 = _mm256_set1_ps(n[0]), n1 = _mm256_set1_ps(n[1]), n2 = _mm256_set1_ps(n[2]),
                 n3 = _mm256_set1_ps(n[3]), floor = _mm256_set1_ps(noiseFloor);
    int k = 0;
    for (; k + 8 <= count; k += 8) {
        const __m256 a = _mm256_loadu_ps(w0 + k), b = _mm256_loadu_ps(w1 + k), c = _mm256_loadu_ps(w2 + k),
                     d = _mm256_loadu_ps(w3 + k);
        __m256 v = _mm256_mul_ps(a, l0);
        v = _mm256_add_ps(v, _mm256_mul_ps(b, l1));
        v = _mm256_add_ps(v, _mm256_mul_ps(c, l2));
        v = _mm256_add_ps(v, _mm256_mul_ps(d, l3));
        _mm256_storeu_ps(level + k, v);
        __m256 s = _mm256_mul_ps(a, n0);
        s = _mm256_add_ps(s, _mm256_mul_ps(b, n1));
        s = _mm256_add_ps(s, _mm256_mul_ps(c, n2));
        s = _mm256_add_ps(s, _mm256_mul_ps(d, n3));
        // max(s, floor) gives the floor only below it, as std::max(s, floor) does.
        _mm256_storeu_ps(noise + k, _mm256_max_ps(s, floor));
    }
    segmentPairBody(w0, w1, w2, w3, l, n, noiseFloor, k, count, level, noise);
}

// Lane j adds pixels j, j+4, j+8 and so on, in order, as weightedLanes does with i % 4. The square
// term is formed as (wv·dx)·dx, as in the plain loop.
NOCTURO_AVX2_TARGET RowSums weightedAvx2(const float* values, const double* weights, int n, double firstDx) {
    __m256d a = _mm256_setzero_pd(), b = _mm256_setzero_pd(), c = _mm256_setzero_pd();
    const __m256d lanes = _mm256_setr_pd(0.0, 1.0, 2.0, 3.0);
    int i = 0;
    for (; i + 4 <= n; i += 4) {
        // The offset of lane j is firstDx + (i + j); i + j is exact in double, so this matches the
        // plain firstDx + i.
        const __m256d dx = _mm256_add_pd(_mm256_set1_pd(firstDx), _mm256_add_pd(_mm256_set1_pd(i), lanes));
        // Four floats are widened to double before the product, as the plain loop widens each
        // value.
        const __m256d wv = _mm256_mul_pd(_mm256_loadu_pd(weights + i), _mm256_cvtps_pd(_mm_loadu_ps(values + i)));
        a = _mm256_add_pd(a, wv);
        b = _mm256_add_pd(b, _mm256_mul_pd(wv, dx));
        c = _mm256_add_pd(c, _mm256_mul_pd(_mm256_mul_pd(wv, dx), dx));
    }
    double s0[4], sx[4], sxx[4];
    _mm256_storeu_pd(s0, a);
    _mm256_storeu_pd(sx, b);
    _mm256_storeu_pd(sxx, c);
    // i is a multiple of 4 here, so the remaining pixels continue in lanes i % 4 on top of the
    // stored partial sums.
    weightedLanes(values, weights, i, n, firstDx, s0, sx, sxx);
    return addLanes(s0, sx, sxx);
}
#else
// Without AVX2 code the check is false at compile time. The macros make each Avx2 name the plain
// function, so the dispatch below still compiles.
constexpr bool hasAvx2() { return false; }
#define luminanceAvx2 luminancePlain
#define signalAvx2 signalPlain
#define horizontalAvx2 horizontalPlain
#define significanceAvx2 significancePlain
#define weightedAvx2 weightedPlain
#define segmentAvx2 segmentPlain
#define segmentPairAvx2 segmentPairPlain
#endif

}  // namespace

// Each public entry asks hasAvx2 on every call; after the first query this only reads the stored
// answer.
void luminanceRow(const std::uint8_t* bgr, int width, std::uint16_t saturatedBin, std::uint16_t* out) {
    (hasAvx2() ? luminanceAvx2 : luminancePlain)(bgr, width, saturatedBin, out);
}

void signalRow(const std::uint8_t* bgr, const float* level, const float* noise, int width, float groundSigma,
               float* out) {
    (hasAvx2() ? signalAvx2 : signalPlain)(bgr, level, noise, width, groundSigma, out);
}

void horizontalFilterRow(const float* signal, int width, const float* kernel, int r, float* out) {
    (hasAvx2() ? horizontalAvx2 : horizontalPlain)(signal, width, kernel, r, out);
}

void significanceRow(const float* const* rows, const float* kernel, int r, const float* noise, float noiseScale,
                     float threshold, int width, float* z, std::uint8_t* above) {
    (hasAvx2() ? significanceAvx2 : significancePlain)(rows, kernel, r, noise, noiseScale, threshold, width, z, above);
}

void catmullRomSegment(const float* w0, const float* w1, const float* w2, const float* w3, float l0, float l1, float l2,
                       float l3, int n, float* out) {
    (hasAvx2() ? segmentAvx2 : segmentPlain)(w0, w1, w2, w3, l0, l1, l2, l3, n, out);
}

void catmullRomSegmentPair(const float* w0, const float* w1, const float* w2, const float* w3, const float (&l)[4],
                           const float (&n)[4], float noiseFloor, int count, float* level, float* noise) {
    (hasAvx2() ? segmentPairAvx2 : segmentPairPlain)(w0, w1, w2, w3, l, n, noiseFloor, count, level, noise);
}

// The three moment sums about firstDx, from whichever path the CPU allows.
RowSums weightedRowSums(const float* values, const double* weights, int n, double firstDx) {
    return (hasAvx2() ? weightedAvx2 : weightedPlain)(values, weights, n, firstDx);
}

}  // namespace nocturo::catalogue
