// The catalogue's per-pixel loops over one row. Each is compiled twice from the same source, for
// AVX2 and for any x86-64 (or none of AVX2 under NOCTURO_NO_AVX2), and the two give the same bits:
// the same operations in the same order, only more pixels at a time (no fused multiply-add).
#pragma once

#include <cstdint>

namespace nocturo::catalogue {

// The luminance bin of each pixel (the sum of the channels), or `saturatedBin` when a channel is
// at 255: a saturated pixel says nothing about the sky.
void luminanceRow(const std::uint8_t* bgr, int width, std::uint16_t saturatedBin, std::uint16_t* out);

// Luminance minus the sky for one row of BGR pixels; ground (far below the sky) counts as zero.
void signalRow(const std::uint8_t* bgr, const float* level, const float* noise, int width, float groundSigma,
               float* out);

// The row convolved with a symmetric kernel of 2 r + 1 taps; outside the row the signal is zero.
// Its pixels k apart on both sides are added before the tap multiplies them (kernel[r] first).
void horizontalFilterRow(const float* signal, int width, const float* kernel, int r, float* out);

// The vertical pass over the 2 r + 1 horizontally filtered rows around a row (folded likewise), divided by the
// filtered noise: the significance. above[x] is 1 where it passes the threshold, and only there is
// z[x] written.
void significanceRow(const float* const* rows, const float* kernel, int r, const float* noise, float noiseScale,
                     float threshold, int width, float* z, std::uint8_t* above);

// out[k] = w0[k] l0 + w1[k] l1 + w2[k] l2 + w3[k] l3 for k < n: the sky between two box centres.
void catmullRomSegment(const float* w0, const float* w1, const float* w2, const float* w3, float l0, float l1, float l2,
                       float l3, int n, float* out);

// The same for the sky's level and its noise at once (taps l and n), the noise kept at least
// noiseFloor: one pass over the weights for both.
void catmullRomSegmentPair(const float* w0, const float* w1, const float* w2, const float* w3, const float (&l)[4],
                           const float (&n)[4], float noiseFloor, int count, float* level, float* noise);

// Weighted sums along one row of a star's window: sum w v, sum w v dx and sum w v dx^2 over the n
// pixels, with dx = firstDx + i for pixel i. Four partial sums, added pairwise at the end.
struct RowSums {
    double s0 = 0.0, sx = 0.0, sxx = 0.0;
};
RowSums weightedRowSums(const float* values, const double* weights, int n, double firstDx);

}  // namespace nocturo::catalogue
