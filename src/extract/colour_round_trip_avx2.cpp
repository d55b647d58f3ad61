// The colour round trip of the first pass's star pixels with AVX2, four pixels a lane group.
#include "extract/colour_round_trip.h"

#if defined(NOCTURO_AVX2_CODE)

#include <cstddef>

namespace nocturo::extract {

namespace {

// A double rounded to a float where the scalar code stores one, and back.
NOCTURO_AVX2_INLINE __m256d storedAvx2(__m256d v) { return _mm256_cvtps_pd(_mm256_cvtpd_ps(v)); }

// Round(v x 255) to nearest, ties to even, then ClampToByte (the same bytes as clamping the
// rounded integer).
NOCTURO_AVX2_INLINE __m128i channelByteAvx2(__m256d v) {
    __m256d x = _mm256_round_pd(_mm256_mul_pd(v, _mm256_set1_pd(255.0)), _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    x = _mm256_min_pd(_mm256_max_pd(x, _mm256_setzero_pd()), _mm256_set1_pd(255.0));
    return _mm256_cvtpd_epi32(x);
}

// The channel of each lane's sector.
NOCTURO_AVX2_INLINE __m128i bySectorAvx2(__m128i sector, __m128i s0, __m128i s1, __m128i s2, __m128i s3, __m128i s4,
                                         __m128i s5) {
    __m128i res = s0;
    res = _mm_blendv_epi8(res, s1, _mm_cmpeq_epi32(sector, _mm_set1_epi32(1)));
    res = _mm_blendv_epi8(res, s2, _mm_cmpeq_epi32(sector, _mm_set1_epi32(2)));
    res = _mm_blendv_epi8(res, s3, _mm_cmpeq_epi32(sector, _mm_set1_epi32(3)));
    res = _mm_blendv_epi8(res, s4, _mm_cmpeq_epi32(sector, _mm_set1_epi32(4)));
    return _mm_blendv_epi8(res, s5, _mm_cmpeq_epi32(sector, _mm_set1_epi32(5)));
}

// brightenStar for four star pixels at a time (b, g, r: each byte / 255 as stored): the same
// float and double operations in the same order as the colour model's scalar code (each intermediate
// stored as a float where it stores one, no fused multiply-add), with the branches as selects,
// so every lane gives the bytes of the scalar code. The hue's three branches share one division
// (the numerator and the added 0, 120 or 240 are chosen per lane; the red branch adds nothing).
// out[4i..4i+2] = B, G, R of pixel i.
NOCTURO_AVX2_INLINE void brightenFourAvx2(__m256d b, __m256d g, __m256d r, float bStep, float sStep,
                                          std::uint8_t* out) {
    const __m256d k60 = _mm256_set1_pd(60.0);
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d zero = _mm256_setzero_pd();
    // max = r > g ? r : g, then b if b > max (min alike); equal floats are the same value.
    __m256d mx = _mm256_blendv_pd(g, r, _mm256_cmp_pd(r, g, _CMP_GT_OQ));
    mx = _mm256_blendv_pd(mx, b, _mm256_cmp_pd(b, mx, _CMP_GT_OQ));
    __m256d mn = _mm256_blendv_pd(g, r, _mm256_cmp_pd(r, g, _CMP_LT_OQ));
    mn = _mm256_blendv_pd(mn, b, _mm256_cmp_pd(b, mn, _CMP_LT_OQ));
    const __m256d range = _mm256_sub_pd(mx, mn);
    const __m256d isR = _mm256_cmp_pd(mx, r, _CMP_EQ_OQ);
    const __m256d isG = _mm256_andnot_pd(isR, _mm256_cmp_pd(mx, g, _CMP_EQ_OQ));
    const __m256d diff =
        _mm256_blendv_pd(_mm256_blendv_pd(_mm256_sub_pd(r, g), _mm256_sub_pd(b, r), isG), _mm256_sub_pd(g, b), isR);
    const __m256d quotient = _mm256_div_pd(_mm256_mul_pd(diff, k60), range);
    const __m256d added = _mm256_add_pd(quotient, _mm256_blendv_pd(_mm256_set1_pd(240.0), _mm256_set1_pd(120.0), isG));
    __m256d hue = _mm256_blendv_pd(added, quotient, isR);
    hue = _mm256_blendv_pd(storedAvx2(hue), zero, _mm256_cmp_pd(mx, mn, _CMP_EQ_OQ));
    hue = _mm256_blendv_pd(hue, storedAvx2(_mm256_add_pd(hue, _mm256_set1_pd(360.0))),
                           _mm256_cmp_pd(hue, zero, _CMP_LT_OQ));
    __m256d sat = _mm256_blendv_pd(zero, storedAvx2(_mm256_div_pd(range, mx)), _mm256_cmp_pd(mx, zero, _CMP_GT_OQ));
    // Value and saturation steps.
    __m256d val = storedAvx2(_mm256_add_pd(mx, _mm256_set1_pd(static_cast<double>(bStep))));
    const __m256d over = _mm256_cmp_pd(val, one, _CMP_GT_OQ);
    val = _mm256_blendv_pd(val, one, over);
    sat = storedAvx2(_mm256_add_pd(sat, _mm256_set1_pd(static_cast<double>(sStep))));
    sat = _mm256_blendv_pd(sat, one, _mm256_cmp_pd(sat, one, _CMP_GT_OQ));
    sat = _mm256_blendv_pd(sat, zero, _mm256_cmp_pd(sat, zero, _CMP_LT_OQ));
    // HsvToRgb: hue lies in 0..360 here, so Trunc(h / 60) mod 6 is the floor, with 6 folded to 0.
    const __m256d sector = _mm256_div_pd(hue, k60);
    __m256d i = _mm256_round_pd(sector, _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
    i = _mm256_blendv_pd(i, _mm256_sub_pd(i, _mm256_set1_pd(6.0)), _mm256_cmp_pd(i, _mm256_set1_pd(6.0), _CMP_GE_OQ));
    const __m256d f = storedAvx2(_mm256_sub_pd(sector, i));
    const __m256d p = storedAvx2(_mm256_mul_pd(_mm256_sub_pd(one, sat), val));
    const __m256d q = storedAvx2(_mm256_mul_pd(_mm256_sub_pd(one, _mm256_mul_pd(f, sat)), val));
    const __m256d t = storedAvx2(_mm256_mul_pd(_mm256_sub_pd(one, _mm256_mul_pd(_mm256_sub_pd(one, f), sat)), val));
    const __m128i P = channelByteAvx2(p), Q = channelByteAvx2(q), Tt = channelByteAvx2(t), V = channelByteAvx2(val);
    const __m128i sec = _mm256_cvtpd_epi32(i);
    const __m128i R4 = bySectorAvx2(sec, V, Q, P, P, Tt, V);
    const __m128i G4 = bySectorAvx2(sec, Tt, V, V, Q, P, P);
    const __m128i B4 = bySectorAvx2(sec, P, P, Tt, V, V, Q);
    // Bytes B, G, R of each pixel in the low three bytes of its 32-bit lane.
    const __m128i bytes = _mm_or_si128(B4, _mm_or_si128(_mm_slli_epi32(G4, 8), _mm_slli_epi32(R4, 16)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), bytes);
}

// Eight star pixels xs[0..7] of a source row: two independent groups of four, so that the
// divisions of one overlap the other's.
NOCTURO_AVX2_TARGET void brightenEightAvx2(const std::uint8_t* row, const int* xs, float bStep, float sStep,
                                           std::uint8_t* out) {
    const double* over255 = byteOver255();
    const std::uint8_t* q[8];
    for (int i = 0; i < 8; ++i) q[i] = row + 3 * static_cast<std::ptrdiff_t>(xs[i]);
#define NOCTURO_LOAD4(at, c) \
    _mm256_setr_pd(over255[q[at][c]], over255[q[(at) + 1][c]], over255[q[(at) + 2][c]], over255[q[(at) + 3][c]])
    brightenFourAvx2(NOCTURO_LOAD4(0, 0), NOCTURO_LOAD4(0, 1), NOCTURO_LOAD4(0, 2), bStep, sStep, out);
    brightenFourAvx2(NOCTURO_LOAD4(4, 0), NOCTURO_LOAD4(4, 1), NOCTURO_LOAD4(4, 2), bStep, sStep, out + 16);
#undef NOCTURO_LOAD4
}

}  // namespace

NOCTURO_AVX2_TARGET void brightenAndRememberAvx2(const ColourSteps& steps, ColourMemo& memo, const std::uint8_t* row,
                                                 int* xs, int n, std::uint8_t* out) {
    for (int i = n; i % 8 != 0; ++i) xs[i] = xs[n - 1];
    alignas(16) std::uint8_t bytes[32];
    for (int i = 0; i < n; i += 8) {
        brightenEightAvx2(row, xs + i, steps.brightness, steps.saturation, bytes);
        for (int j = 0; j < 8 && i + j < n; ++j) {
            const std::ptrdiff_t at = 3 * static_cast<std::ptrdiff_t>(xs[i + j]);
            std::uint8_t* o = out + at;
            o[0] = bytes[4 * j];
            o[1] = bytes[4 * j + 1];
            o[2] = bytes[4 * j + 2];
            memo.remember(colourAt(row + at), colourAt(bytes + 4 * j));
        }
    }
}

}  // namespace nocturo::extract

#endif
