// Linear data (sensor counts, stacked sums, floating-point results) made visible in 8 bits: the
// automatic screen transfer function that astronomy programs use, or a plain linear scale.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace nocturo::formats {

// The midtones transfer function: 0 -> 0, m -> 0.5, 1 -> 1, monotonic for 0 < m < 1; x is
// clipped to [0, 1]. m = 0.5 is the identity.
double midtonesTransfer(double m, double x);

// Shadows clip, midtones balance and highlights clip of a screen transfer.
struct StretchParams {
    double shadows = 0;
    double midtones = 0.5;
    double highlights = 1;
};

// The usual automatic stretch of data normalised to [0, 1] from the background's median and
// median absolute deviation: shadows at median - 2.8 x MAD x 1.4826 (clipped to [0, 1]), the
// midtones balance that puts the median at targetBackground.
constexpr double kShadowsClipSigmas = -2.8;
constexpr double kTargetBackground = 0.25;
constexpr double kMadToSigma = 1.4826;
StretchParams autoStretchParams(double median, double mad, double targetBackground = kTargetBackground);

// x in [0, 1] through a screen transfer: clip to [shadows, highlights], rescale, MTF.
double applyStretch(const StretchParams& p, double x);

// A picture of floating-point samples, interleaved (1 or 3 channels), rows from the top.
struct LinearImage {
    int width = 0;
    int height = 0;
    int channels = 1;
    std::vector<float> samples;  // width * height * channels; NaN marks a missing sample
    // The nominal range of the data (the type's range for integer pictures); for data without
    // one (FITS, floating point) lo >= hi and the data's own range is taken.
    double lo = 0;
    double hi = 0;
};

enum class ToneMapping {
    Auto,     // the stretch for data that looks linear (a dark background), linear otherwise
    Stretch,  // the automatic screen transfer
    Linear,   // a plain scale of the range onto 0..255
};

// Median and MAD of the samples normalised by the range [lo, hi] (at most about a million
// samples are looked at, evenly spread; missing samples are skipped).
struct BackgroundStats {
    double median = 0;
    double mad = 0;
};
BackgroundStats backgroundStats(const LinearImage& image, double lo, double hi);

// backgroundStats looks at samples 0, step, 2 x step, ... of the n interleaved samples.
std::size_t backgroundSampleStep(std::size_t n);

// The same median and MAD from the looked-at samples counted by value instead of listed: each pair
// is a normalised value and how many samples have it (for integer data, whose values are few).
BackgroundStats countedStats(std::vector<std::pair<float, std::uint64_t>> counted);

// The range that a linear scale and the stretch normalise by: [lo, hi] when the image has one,
// else the finite minimum and maximum of its samples.
void dataRange(const LinearImage& image, double& lo, double& hi);

// The choice Auto makes: the stretch when the normalised background median is below 0.1.
bool looksLinear(const BackgroundStats& stats);

// Writes the image as 8-bit BGR rows into dst (stride bytes per row, width x 3 used): grey
// pictures fill all three channels. A missing sample becomes 0. The tone is Stretch or Linear
// (Auto is resolved by the caller). Returns whether the stretch was used.
bool toEightBit(const LinearImage& image, ToneMapping tone, std::uint8_t* dst, std::size_t stride);

// One sample to 8 bits the way toEightBit maps it: the range [lo, hi] normalised, then the
// stretch of `params` (when given) or the plain scale; a missing sample is 0.
class EightBitScale {
public:
    EightBitScale(double lo, double hi, const StretchParams* params);
    std::uint8_t operator()(float s) const {
        if (!std::isfinite(s)) return 0;
        const double x = std::clamp((s - lo_) * scale_, 0.0, 1.0);
        if (!table_.empty()) return table_[static_cast<std::size_t>(std::lround(x * kSteps))];
        return static_cast<std::uint8_t>(std::lround(x * 255));
    }

private:
    // A table of 65536 steps of the normalised value keeps the MTF off the per-sample path.
    static constexpr int kSteps = 65535;
    double lo_;
    double scale_;
    std::vector<std::uint8_t> table_;
};

}  // namespace nocturo::formats
