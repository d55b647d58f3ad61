// The vector pieces of the AVX2 rows of the first pass: the split of a row into planes, moving
// window sums and the exact star test of 32 pixels. Included by first_pass_avx2.cpp only, so that
// the hot helpers stay in the one translation unit that uses them and are inlined there.
#pragma once

#include "extract/avx2_support.h"

#if defined(NOCTURO_AVX2_CODE)

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace nocturo::extract {

namespace {

// Sum of n bytes.
NOCTURO_AVX2_TARGET std::int64_t sumBytesAvx2(const std::uint8_t* p, int n) {
    __m256i acc = _mm256_setzero_si256();
    int i = 0;
    for (; i + 32 <= n; i += 32)
        acc = _mm256_add_epi64(
            acc, _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + i)), _mm256_setzero_si256()));
    alignas(32) std::int64_t lanes[4];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), acc);
    std::int64_t sum = lanes[0] + lanes[1] + lanes[2] + lanes[3];
    for (; i < n; ++i) sum += p[i];
    return sum;
}

NOCTURO_AVX2_INLINE __m256i pixelsAndNext16(const std::uint8_t* p) {
    return _mm256_loadu2_m128i(reinterpret_cast<const __m128i*>(p + 48), reinterpret_cast<const __m128i*>(p));
}

// Sixteen bytes widened to 16-bit lanes.
NOCTURO_AVX2_INLINE __m256i bytes16(const std::uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

// 0xFF where a byte of the 32 at p is at least the byte of v.
NOCTURO_AVX2_INLINE __m256i atLeast32(const std::uint8_t* p, __m256i v) {
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    return _mm256_cmpeq_epi8(_mm256_max_epu8(b, v), b);
}

// One channel's bytes out of the 48 bytes of sixteen pixels in v0, v1, v2 (in each half of the
// registers for the 256-bit form): each mask picks the channel's bytes of one register.
NOCTURO_AVX2_INLINE __m256i channel32(__m256i v0, __m256i v1, __m256i v2, __m256i m0, __m256i m1, __m256i m2) {
    return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(v0, m0), _mm256_shuffle_epi8(v1, m1)),
                           _mm256_shuffle_epi8(v2, m2));
}
NOCTURO_AVX2_INLINE __m128i channel16(__m128i v0, __m128i v1, __m128i v2, __m128i m0, __m128i m1, __m128i m2) {
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, m0), _mm_shuffle_epi8(v1, m1)), _mm_shuffle_epi8(v2, m2));
}

// The bytes of pixels lo .. lo + n - 1 of a row, one plane per channel.
NOCTURO_AVX2_TARGET void splitPlanesAvx2(const std::uint8_t* row, int lo, int n, std::uint8_t* blue,
                                         std::uint8_t* green, std::uint8_t* red) {
    const std::uint8_t* src = row + 3 * static_cast<std::ptrdiff_t>(lo);
    // Byte c of pixel i sits at 3i + c of the 48 bytes of sixteen pixels.
    const __m128i r0 = _mm_setr_epi8(2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i r1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1);
    const __m128i r2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15);
    const __m128i g0 = _mm_setr_epi8(1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i g1 = _mm_setr_epi8(-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1);
    const __m128i g2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14);
    const __m128i b0 = _mm_setr_epi8(0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m128i b1 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1);
    const __m128i b2 = _mm_setr_epi8(-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13);
    int j = 0;
    // Thirty-two pixels a turn: sixteen in each half of the registers, so that one shuffle
    // serves both.
    const __m256i R0 = _mm256_broadcastsi128_si256(r0), R1 = _mm256_broadcastsi128_si256(r1),
                  R2 = _mm256_broadcastsi128_si256(r2), G0 = _mm256_broadcastsi128_si256(g0),
                  G1 = _mm256_broadcastsi128_si256(g1), G2 = _mm256_broadcastsi128_si256(g2),
                  B0 = _mm256_broadcastsi128_si256(b0), B1 = _mm256_broadcastsi128_si256(b1),
                  B2 = _mm256_broadcastsi128_si256(b2);
    for (; j + 32 <= n; j += 32) {
        const std::uint8_t* b = src + 3 * static_cast<std::ptrdiff_t>(j);
        const __m256i v0 = pixelsAndNext16(b), v1 = pixelsAndNext16(b + 16), v2 = pixelsAndNext16(b + 32);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(red + j), channel32(v0, v1, v2, R0, R1, R2));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(green + j), channel32(v0, v1, v2, G0, G1, G2));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(blue + j), channel32(v0, v1, v2, B0, B1, B2));
    }
    for (; j + 16 <= n; j += 16) {
        const __m128i* b = reinterpret_cast<const __m128i*>(src + 3 * static_cast<std::ptrdiff_t>(j));
        const __m128i v0 = _mm_loadu_si128(b), v1 = _mm_loadu_si128(b + 1), v2 = _mm_loadu_si128(b + 2);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(red + j), channel16(v0, v1, v2, r0, r1, r2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(green + j), channel16(v0, v1, v2, g0, g1, g2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(blue + j), channel16(v0, v1, v2, b0, b1, b2));
    }
    for (; j < n; ++j) {
        blue[j] = src[3 * static_cast<std::ptrdiff_t>(j)];
        green[j] = src[3 * static_cast<std::ptrdiff_t>(j) + 1];
        red[j] = src[3 * static_cast<std::ptrdiff_t>(j) + 2];
    }
}

// The window sums of eight consecutive pixels of one channel: `base` holds the sum of the window
// before the first of them in every lane; the sums move by (entering - leaving) bytes. Returns
// the eight sums and moves `base` on to the last of them.
NOCTURO_AVX2_INLINE __m256i movingSums8(const std::uint8_t* entering, const std::uint8_t* leaving, __m256i& base) {
    const __m256i rin = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(entering)));
    const __m256i rout = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(leaving)));
    __m256i d = _mm256_sub_epi32(rin, rout);
    d = _mm256_add_epi32(d, _mm256_slli_si256(d, 4));
    d = _mm256_add_epi32(d, _mm256_slli_si256(d, 8));
    const __m256i lowTotal = _mm256_permutevar8x32_epi32(d, _mm256_setr_epi32(0, 0, 0, 0, 3, 3, 3, 3));
    d = _mm256_add_epi32(d, _mm256_blend_epi32(_mm256_setzero_si256(), lowTotal, 0xF0));
    const __m256i sum = _mm256_add_epi32(base, d);
    base = _mm256_add_epi32(base, _mm256_permutevar8x32_epi32(d, _mm256_set1_epi32(7)));
    return sum;
}

// Two window sums moved over n pixels at once: each gains the n bytes entering and loses the n
// leaving: one call for the catch-up of both, which on a dense row is short and frequent.
NOCTURO_AVX2_TARGET void moveTwoSums(const std::uint8_t* inA, const std::uint8_t* outA, const std::uint8_t* inB,
                                     const std::uint8_t* outB, int n, std::int64_t& a, std::int64_t& b) {
    const __m256i z = _mm256_setzero_si256();
#define NOCTURO_SAD32(p) _mm256_sad_epu8(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), z)
#define NOCTURO_SAD8(p) _mm_sad_epu8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)), _mm_setzero_si128())
    int i = 0;
    __m128i da = _mm_setzero_si128(), db = _mm_setzero_si128();
    if (n >= 32) {
        __m256i wa = z, wb = z;
        for (; i + 32 <= n; i += 32) {
            wa = _mm256_add_epi64(wa, _mm256_sub_epi64(NOCTURO_SAD32(inA + i), NOCTURO_SAD32(outA + i)));
            wb = _mm256_add_epi64(wb, _mm256_sub_epi64(NOCTURO_SAD32(inB + i), NOCTURO_SAD32(outB + i)));
        }
        da = _mm_add_epi64(_mm256_castsi256_si128(wa), _mm256_extracti128_si256(wa, 1));
        db = _mm_add_epi64(_mm256_castsi256_si128(wb), _mm256_extracti128_si256(wb, 1));
    }
    for (; i + 8 <= n; i += 8) {
        da = _mm_add_epi64(da, _mm_sub_epi64(NOCTURO_SAD8(inA + i), NOCTURO_SAD8(outA + i)));
        db = _mm_add_epi64(db, _mm_sub_epi64(NOCTURO_SAD8(inB + i), NOCTURO_SAD8(outB + i)));
    }
#undef NOCTURO_SAD32
#undef NOCTURO_SAD8
    std::int64_t sa = _mm_cvtsi128_si64(da) + _mm_extract_epi64(da, 1);
    std::int64_t sb = _mm_cvtsi128_si64(db) + _mm_extract_epi64(db, 1);
    for (; i < n; ++i) {
        sa += static_cast<int>(inA[i]) - static_cast<int>(outA[i]);
        sb += static_cast<int>(inB[i]) - static_cast<int>(outB[i]);
    }
    a += sa;
    b += sb;
}

// The star test of eight pixels of one channel: window sum < (v - T) d.
NOCTURO_AVX2_INLINE __m256i brighterThan8(const std::uint8_t* cur, __m256i sum, __m256i span, __m256i thresholdSpan) {
    const __m256i v = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(cur)));
    return _mm256_cmpgt_epi32(_mm256_sub_epi32(_mm256_mullo_epi32(v, span), thresholdSpan), sum);
}

// The exact star test of 32 pixels of one channel at once, in 16-bit lanes: within a block of
// 32 the window sums move from S0 (the sum of the pixel before it) by at most 32 x 255, so with
// S0 = q0 d + r0 the test S0 + D < (v - T) d becomes v - (T + q0 - M) > floor((r0 + D + M d) / d),
// M d >= 32 x 255 keeping the dividend in 0 .. 2^15, where a multiply and a shift divide exactly
// (for d < 2^13). T + q0 - M is clamped to +-20000, beyond which the answer is the same.
constexpr int kBlockSpanMax = 8191;

struct BlockDivision {
    int d = 0, M = 0;
    std::uint64_t wide = 0;  // floor(S / d) = (S x wide) >> 45 for S <= 255 d
    __m128i shift;           // floor(z / d) = ((z x magic) >> 16) >> shift for z < 2^15
    int magic = 0;
};

BlockDivision blockDivision(int d) {
    BlockDivision D;
    D.d = d;
    D.M = (32 * 255 + d - 1) / d;
    D.wide = (std::uint64_t{1} << 45) / static_cast<std::uint64_t>(d) + 1;
    int f = 0;
    while ((2 << f) <= d) ++f;
    D.magic = static_cast<int>(((std::uint64_t{1} << (16 + f)) + static_cast<std::uint64_t>(d) - 1) /
                               static_cast<std::uint64_t>(d));
    D.shift = _mm_cvtsi32_si128(f);
    return D;
}

// Inclusive prefix sums of sixteen 16-bit lanes.
NOCTURO_AVX2_INLINE __m256i prefix16(__m256i v) {
    v = _mm256_add_epi16(v, _mm256_slli_si256(v, 2));
    v = _mm256_add_epi16(v, _mm256_slli_si256(v, 4));
    v = _mm256_add_epi16(v, _mm256_slli_si256(v, 8));
    // The low half's total (lane 7) added to every lane of the high half.
    return _mm256_add_epi16(v, _mm256_shuffle_epi8(_mm256_permute2x128_si256(v, v, 0x08), _mm256_set1_epi16(0x0F0E)));
}

// Lane 15 in every lane.
NOCTURO_AVX2_INLINE __m256i lastLane16(__m256i v) {
    return _mm256_shuffle_epi8(_mm256_permute4x64_epi64(v, 0xFF), _mm256_set1_epi16(0x0F0E));
}

// Bit i set when pixel i of the 32 at `cur` (a plane) passes the test of its channel, with S0
// the window sum of the pixel before them; *moved receives how far the sum moved over the 32.
NOCTURO_AVX2_INLINE std::uint32_t exactMask32(const std::uint8_t* cur, int k, std::int64_t S0, int T,
                                              const BlockDivision& D, int* moved) {
    const int q0 = static_cast<int>((static_cast<std::uint64_t>(S0) * D.wide) >> 45);
    const int r0 = static_cast<int>(S0) - q0 * D.d;
    const int B = std::clamp(T + q0 - D.M, -20000, 20000);
    const __m256i lowMoves = prefix16(_mm256_sub_epi16(bytes16(cur + k), bytes16(cur - k - 1)));
    const __m256i highMoves = _mm256_add_epi16(prefix16(_mm256_sub_epi16(bytes16(cur + 16 + k), bytes16(cur + 15 - k))),
                                               lastLane16(lowMoves));
    const __m256i zBase = _mm256_set1_epi16(static_cast<short>(r0 + D.M * D.d));
    const __m256i magic = _mm256_set1_epi16(static_cast<short>(D.magic));
    const __m256i vB = _mm256_set1_epi16(static_cast<short>(B));
    auto pass = [&](__m256i moves, const std::uint8_t* p) __attribute__((target("avx2"), always_inline)) {
        const __m256i q = _mm256_srl_epi16(_mm256_mulhi_epu16(_mm256_add_epi16(moves, zBase), magic), D.shift);
        return _mm256_cmpgt_epi16(_mm256_sub_epi16(bytes16(p), vB), q);
    };
    const __m256i packed = _mm256_packs_epi16(pass(lowMoves, cur), pass(highMoves, cur + 16));
    *moved = static_cast<short>(_mm256_extract_epi16(highMoves, 15));
    return static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_permute4x64_epi64(packed, 0xD8)));
}

}  // namespace

}  // namespace nocturo::extract

#endif
