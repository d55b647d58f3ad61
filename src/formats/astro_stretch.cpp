/*
 * Maps linear floating-point samples to 8 bits. dataRange picks the range to normalise by; with
 * Stretch, backgroundStats (or countedStats for counted values) gives the background median and
 * MAD, autoStretchParams turns them into shadows and midtones, and applyStretch applies them.
 * EightBitScale tabulates that stretch once, so toEightBit maps each sample with a lookup, writing
 * BGR rows.
 */
#include "formats/astro_stretch.h"

#include <algorithm>
#include <cmath>

namespace nocturo::formats {

double midtonesTransfer(double m, double x) {
    // The negated comparison also sends NaN and negative values to 0.
    if (!(x > 0)) return 0;  // NaN too
    if (x >= 1) return 1;
    if (m == x) return 0.5;  // exact, where the rational form would round
    // m = 0.25, x = 0.5 gives (-0.75 x 0.5) / (-0.5 x 0.5 - 0.25) = 0.75.
    return (m - 1) * x / ((2 * m - 1) * x - m);
}

StretchParams autoStretchParams(double median, double mad, double targetBackground) {
    StretchParams p;
    const double sigma = kMadToSigma * mad;
    // Median 0.1, MAD 0.01: sigma 0.014826, shadows 0.1 - 2.8 x 0.014826 = 0.0585.
    p.shadows = std::clamp(median + kShadowsClipSigmas * sigma, 0.0, 1.0);
    p.highlights = 1;
    // The background lands where the shadows clip has moved it; the balance that sends that point
    // to the target is the MTF with the roles of balance and value exchanged.
    const double span = p.highlights - p.shadows;
    const double background = span > 0 ? (median - p.shadows) / span : 0;
    // Continuing: span 0.9415, background 0.0441, midtones MTF(0.25, 0.0441) = 0.1216, and
    // MTF(0.1216, 0.0441) returns 0.25. A median at or below the shadows keeps the identity
    // balance 0.5.
    p.midtones = background > 0 ? midtonesTransfer(targetBackground, background) : 0.5;
    return p;
}

double applyStretch(const StretchParams& p, double x) {
    const double span = p.highlights - p.shadows;
    // A zero, negative or NaN span becomes a step at the highlights.
    if (!(span > 0)) return x >= p.highlights ? 1 : 0;
    return midtonesTransfer(p.midtones, (std::clamp(x, p.shadows, p.highlights) - p.shadows) / span);
}

void dataRange(const LinearImage& image, double& lo, double& hi) {
    if (image.lo < image.hi) {
        lo = image.lo;
        hi = image.hi;
        return;
    }
    lo = HUGE_VAL;
    hi = -HUGE_VAL;
    for (const float v : image.samples) {
        if (!std::isfinite(v)) continue;
        lo = std::min<double>(lo, v);
        hi = std::max<double>(hi, v);
    }
    // lo still above hi means no finite sample was seen.
    if (lo > hi) lo = hi = 0;  // nothing finite
}

std::size_t backgroundSampleStep(std::size_t n) {
    constexpr std::size_t kMaxSamples = 1 << 20;
    // Three million samples give step 2, so 1.5 million are looked at.
    return std::max<std::size_t>(1, n / kMaxSamples);
}

BackgroundStats backgroundStats(const LinearImage& image, double lo, double hi) {
    const std::size_t n = image.samples.size();
    const std::size_t step = backgroundSampleStep(n);
    // An empty range scales every sample to 0.
    const double scale = hi > lo ? 1.0 / (hi - lo) : 0.0;
    std::vector<float> v;
    v.reserve(n / step + 1);
    for (std::size_t i = 0; i < n; i += step) {
        const float s = image.samples[i];
        if (std::isfinite(s)) v.push_back(static_cast<float>(std::clamp((s - lo) * scale, 0.0, 1.0)));
    }
    BackgroundStats st;
    if (v.empty()) return st;
    const auto middle = [](std::vector<float>& x) {
        const std::size_t k = x.size() / 2;
        std::nth_element(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(k), x.end());
        double m = x[k];
        // After nth_element the elements before k are all at most x[k], so their maximum is the
        // (k-1)-th smallest.
        if (x.size() % 2 == 0) m = (m + *std::max_element(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(k))) / 2;
        return m;
    };
    st.median = middle(v);
    // The MAD reuses the buffer in place; the median has already been taken.
    for (float& s : v) s = static_cast<float>(std::fabs(s - st.median));
    st.mad = middle(v);
    return st;
}

BackgroundStats countedStats(std::vector<std::pair<float, std::uint64_t>> counted) {
    std::uint64_t total = 0;
    for (const auto& c : counted) total += c.second;
    BackgroundStats st;
    if (total == 0) return st;
    // The k-th smallest (from 0) of the sorted counted values, and the median as backgroundStats
    // takes it: the upper middle one, averaged with the lower for an even count.
    const auto middle = [total](std::vector<std::pair<float, std::uint64_t>>& x) {
        std::sort(x.begin(), x.end());
        const auto kth = [&x](std::uint64_t k) {
            for (const auto& c : x) {
                // Counts 3 of 0.1 and 1 of 0.2: total 4, kth(2) and kth(1) are both 0.1, median
                // 0.1; deviations 0 (three) and 0.1 (one) give MAD 0.
                if (k < c.second) return c.first;
                k -= c.second;
            }
            return x.back().first;
        };
        double m = kth(total / 2);
        if (total % 2 == 0) m = (m + kth(total / 2 - 1)) / 2;
        return m;
    };
    st.median = middle(counted);
    // Different values can map to the same deviation; the second middle sorts again and sums their
    // counts.
    for (auto& c : counted) c.first = static_cast<float>(std::fabs(c.first - st.median));
    st.mad = middle(counted);
    return st;
}

bool looksLinear(const BackgroundStats& stats) { return stats.median < 0.1; }

bool toEightBit(const LinearImage& image, ToneMapping tone, std::uint8_t* dst, std::size_t stride) {
    double lo = 0, hi = 0;
    dataRange(image, lo, hi);
    const bool stretch = tone == ToneMapping::Stretch;
    StretchParams p;
    if (stretch) {
        const BackgroundStats st = backgroundStats(image, lo, hi);
        p = autoStretchParams(st.median, st.mad);
    }
    // Stats are computed only for Stretch; Linear passes no params, so no table is built.
    const EightBitScale eight(lo, hi, stretch ? &p : nullptr);
    const int c = image.channels;
    for (int y = 0; y < image.height; ++y) {
        const float* src = image.samples.data() + static_cast<std::size_t>(y) * image.width * c;
        std::uint8_t* out = dst + stride * static_cast<std::size_t>(y);
        for (int x = 0; x < image.width; ++x, out += 3, src += c) {
            if (c == 1) {
                out[0] = out[1] = out[2] = eight(src[0]);
            } else {
                // The third channel goes to out[0], giving BGR order.
                out[0] = eight(src[2]);
                out[1] = eight(src[1]);
                out[2] = eight(src[0]);
            }
        }
    }
    return stretch;
}

EightBitScale::EightBitScale(double lo, double hi, const StretchParams* params)
    : lo_(lo), scale_(hi > lo ? 1.0 / (hi - lo) : 0.0) {
    if (!params) return;
    // kSteps + 1 entries, since lround(x x 65535) for x in [0, 1] runs from 0 to 65535 inclusive.
    table_.resize(kSteps + 1);
    for (int i = 0; i <= kSteps; ++i)
        table_[static_cast<std::size_t>(i)] =
            static_cast<std::uint8_t>(std::lround(applyStretch(*params, i / double(kSteps)) * 255));
}

}  // namespace nocturo::formats
