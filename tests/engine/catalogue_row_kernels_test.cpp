// The catalogue's row kernels against plain one-pixel-at-a-time sums, at every width that ends a
// row inside a register, between registers or before the filter's reach: the vector and the
// plain paths must give the very same numbers.
#include "catalogue/row_kernels.h"

#include "engine/catalogue_sky.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

using namespace nocturo::catalogue;

namespace {

// The widths sit one below, at and one above 8, 16, 32, 40 and 64, plus odd sizes; widths under 9
// are narrower than the nine-tap filter, so every pixel sees zeros past both ends.
const int kWidths[] = {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 39, 40, 41, 63, 64, 65, 100, 129};

// One row of input: interleaved B, G, R bytes (three per pixel) and a float level, noise and
// signal per pixel.
struct Rows {
    std::vector<std::uint8_t> bgr;
    std::vector<float> level, noise, signal;
};

Rows randomRows(int width, std::uint64_t seed) {
    nocturo::testing_support::sky_detail::Rng rng(seed);
    Rows r;
    for (int i = 0; i < 3 * width; ++i)
        r.bgr.push_back(static_cast<std::uint8_t>(rng.uniform() < 0.05 ? 255 : rng.uniform() * 120.0));
    for (int x = 0; x < width; ++x) {
        r.level.push_back(static_cast<float>(60.0 + 40.0 * rng.uniform()));
        r.noise.push_back(static_cast<float>(2.0 + 8.0 * rng.uniform()));
        // The signal is Gaussian with sigma 30, so negative values reach both the filter and the
        // threshold.
        r.signal.push_back(static_cast<float>(30.0 * rng.gauss()));
    }
    return r;
}

}  // namespace

TEST(CatalogueRowKernels, MatchPlainSumsAtEveryWidth) {
    // Nine taps summing to exactly 1.00, symmetric about the centre tap 0.24; r is the half-width,
    // so tap r + k pairs with pixels k away.
    const std::vector<float> kernel = {0.02f, 0.06f, 0.12f, 0.18f, 0.24f, 0.18f, 0.12f, 0.06f, 0.02f};
    const int r = 4;
    for (int width : kWidths) {
        SCOPED_TRACE(width);
        // Seeding with the width gives each width its own rows, reproducible from run to run.
        const Rows in = randomRows(width, static_cast<std::uint64_t>(width));
        const auto n = static_cast<std::size_t>(width);

        std::vector<std::uint16_t> lum(n);
        // A pixel with any channel at 255 is marked 766, one above the largest true sum of 765.
        luminanceRow(in.bgr.data(), width, 766, lum.data());
        std::vector<float> signal(n), filtered(n);
        // Sum minus level, zeroed below minus four noises: sum 50, level 80, noise 5 gives -30 <
        // -20, so 0; with noise 10 the -30 is kept.
        signalRow(in.bgr.data(), in.level.data(), in.noise.data(), width, 4.0f, signal.data());
        horizontalFilterRow(in.signal.data(), width, kernel.data(), r, filtered.data());
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* p = in.bgr.data() + 3 * x;
            const int sum = p[0] + p[1] + p[2];
            EXPECT_EQ(lum[static_cast<std::size_t>(x)], p[0] == 255 || p[1] == 255 || p[2] == 255 ? 766 : sum) << x;
            const float v = static_cast<float>(sum) - in.level[static_cast<std::size_t>(x)];
            EXPECT_EQ(signal[static_cast<std::size_t>(x)],
                      v < -4.0f * in.noise[static_cast<std::size_t>(x)] ? 0.0f : v);
            // The symmetric taps folded: the centre, then each pair of pixels k away (zero outside).
            auto at = [&](int i) { return i >= 0 && i < width ? in.signal[static_cast<std::size_t>(i)] : 0.0f; };
            float h = kernel[static_cast<std::size_t>(r)] * at(x);
            for (int k = 1; k <= r; ++k) h += kernel[static_cast<std::size_t>(r + k)] * (at(x - k) + at(x + k));
            // The check is exact, so the kernel must add in the same order: the centre first, then
            // each pair added before its tap multiplies it.
            EXPECT_EQ(filtered[static_cast<std::size_t>(x)], h) << x;
        }

        // The vertical pass over nine rows, and which columns pass the threshold.
        std::vector<std::vector<float>> rows;
        std::vector<const float*> pointers;
        // Nine rows seeded 1000 to 1008; the centre is row 4, so tap 4 + k weights rows 4 - k and
        // 4 + k.
        for (int k = 0; k < 9; ++k) rows.push_back(randomRows(width, 1000u + static_cast<std::uint64_t>(k)).signal);
        for (const auto& row : rows) pointers.push_back(row.data());
        std::vector<float> z(n);
        std::vector<std::uint8_t> above(n);
        significanceRow(pointers.data(), kernel.data(), r, in.noise.data(), 0.2f, 5.0f, width, z.data(), above.data());
        for (int x = 0; x < width; ++x) {
            auto row = [&](int k) { return rows[static_cast<std::size_t>(k)][static_cast<std::size_t>(x)]; };
            float v = kernel[4] * row(4);
            for (int k = 1; k <= 4; ++k) v += kernel[static_cast<std::size_t>(4 + k)] * (row(4 - k) + row(4 + k));
            // The filtered value over noise times 0.2 must pass 5; with noise 4 the sum needs to
            // exceed 4.
            const float expected = v / (in.noise[static_cast<std::size_t>(x)] * 0.2f);
            EXPECT_EQ(above[static_cast<std::size_t>(x)], expected > 5.0f ? 1 : 0) << x;
            if (expected > 5.0f) {
                EXPECT_EQ(z[static_cast<std::size_t>(x)], expected) << x;  // kept only there
            }
        }

        // The sky between box centres, and a star window's weighted sums.
        std::vector<float> sky(n);
        // A plain weighted sum of four rows with four weights in order; the level row goes in
        // first and fourth.
        catmullRomSegment(in.level.data(), in.noise.data(), in.signal.data(), in.level.data(), 1.5f, -2.0f, 0.25f, 3.0f,
                          width, sky.data());
        // Level and noise in one pass, the noise kept at its floor (here often below it).
        std::vector<float> level(n), noise(n);
        const float levelTaps[4] = {1.5f, -2.0f, 0.25f, 3.0f}, noiseTaps[4] = {0.5f, 0.1f, -0.3f, 0.2f};
        catmullRomSegmentPair(in.level.data(), in.noise.data(), in.signal.data(), in.level.data(), levelTaps, noiseTaps,
                              2.0f, width, level.data(), noise.data());
        std::vector<double> weights;
        double s0 = 0.0, sx = 0.0, sxx = 0.0;
        for (int x = 0; x < width; ++x) {
            const auto i = static_cast<std::size_t>(x);
            EXPECT_EQ(sky[i], in.level[i] * 1.5f + in.noise[i] * -2.0f + in.signal[i] * 0.25f + in.level[i] * 3.0f);
            EXPECT_EQ(level[i], sky[i]);
            EXPECT_EQ(
                noise[i],
                std::max(in.level[i] * 0.5f + in.noise[i] * 0.1f + in.signal[i] * -0.3f + in.level[i] * 0.2f, 2.0f));
            weights.push_back(0.5 + 0.01 * x);
            // Moments about -3.25, the origin passed to the kernel: s0, sx and sxx are the zeroth,
            // first and second weighted moments.
            const double dx = -3.25 + x, wv = weights.back() * in.signal[i];
            s0 += wv;
            sx += wv * dx;
            sxx += wv * dx * dx;
        }
        const RowSums sums = weightedRowSums(in.signal.data(), weights.data(), width, -3.25);
        // A relative tolerance of 1e-9 allows a different order of double additions, unlike the
        // exact float checks above.
        EXPECT_NEAR(sums.s0, s0, 1e-9 * (1.0 + std::abs(s0)));
        EXPECT_NEAR(sums.sx, sx, 1e-9 * (1.0 + std::abs(sx)));
        EXPECT_NEAR(sums.sxx, sxx, 1e-9 * (1.0 + std::abs(sxx)));
    }
}
