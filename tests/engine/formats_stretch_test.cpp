// The stretch of linear data: the midtones transfer function's fixed points, the automatic
// parameters against hand-computed values, the 8-bit mapping of known samples.
#include "formats/astro_stretch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace nocturo::formats;

TEST(FormatsStretch, MidtonesTransferKnownValues) {
    struct Case {
        double m, x, expected;
    };
    const Case cases[] = {
        {0.25, 0.0, 0.0},  {0.25, 0.25, 0.5}, {0.25, 1.0, 1.0},  // fixed points
        {0.1, 0.1, 0.5},   {0.9, 0.9, 0.5},   {0.5, 0.3, 0.3},   // m -> 0.5; m = 0.5 is the identity
        {0.25, 0.5, 0.75}, {0.75, 0.5, 0.25},                    // by hand: (m-1)x / ((2m-1)x - m)
        {0.25, -0.2, 0.0}, {0.25, 1.7, 1.0},  {0.25, NAN, 0.0},  // clipped, a missing sample is black
    };
    for (const Case& c : cases) EXPECT_NEAR(midtonesTransfer(c.m, c.x), c.expected, 1e-12) << c.m << " " << c.x;
}

TEST(FormatsStretch, MidtonesTransferIsMonotonic) {
    for (const double m : {0.01, 0.25, 0.5, 0.8}) {
        double last = -1;
        for (int i = 0; i <= 1000; ++i) {
            const double y = midtonesTransfer(m, i / 1000.0);
            EXPECT_GT(y, last) << m << " " << i;
            last = y;
        }
    }
}

TEST(FormatsStretch, AutoParametersPutTheBackgroundAtTheTarget) {
    struct Case {
        double median, mad, shadows;
    };
    const Case cases[] = {
        {0.1, 0.01, 0.1 - 2.8 * 1.4826 * 0.01},  // 0.0584872
        {0.02, 0.001, 0.02 - 2.8 * 1.4826 * 0.001},
        {0.01, 0.05, 0.0},  // the clip would fall below zero
    };
    for (const Case& c : cases) {
        const StretchParams p = autoStretchParams(c.median, c.mad);
        EXPECT_NEAR(p.shadows, c.shadows, 1e-12);
        EXPECT_EQ(p.highlights, 1.0);
        EXPECT_NEAR(applyStretch(p, c.median), kTargetBackground, 1e-12) << c.median;
        EXPECT_EQ(applyStretch(p, c.shadows), 0.0);
        EXPECT_EQ(applyStretch(p, 1.0), 1.0);
    }
    // By hand for the first case: background (0.1 - 0.0584872) / (1 - 0.0584872) = 0.0440916,
    // balance MTF(0.25, 0.0440916) = 0.1215556.
    EXPECT_NEAR(autoStretchParams(0.1, 0.01).midtones, 0.1215556, 1e-7);
}

TEST(FormatsStretch, BackgroundStatisticsOfKnownSamples) {
    LinearImage image;
    image.width = 9;
    image.height = 1;
    image.samples = {9, 1, 8, 2, 7, 3, 6, 4, 5};
    const BackgroundStats st = backgroundStats(image, 0, 10);
    EXPECT_DOUBLE_EQ(st.median, 0.5);
    EXPECT_NEAR(st.mad, 0.2, 1e-7);  // deviations 4 3 2 1 0 1 2 3 4
    image.samples.push_back(NAN);    // missing samples are left out
    image.width = 10;
    EXPECT_DOUBLE_EQ(backgroundStats(image, 0, 10).median, 0.5);
}

TEST(FormatsStretch, LinearMappingOfKnownSamples) {
    struct Case {
        std::vector<float> samples;
        int channels;
        double lo, hi;
        std::vector<int> bgr;  // the 8-bit row, blue first
    };
    const Case cases[] = {
        {{0, 0.5f, 1}, 1, 0, 1, {0, 0, 0, 128, 128, 128, 255, 255, 255}},
        {{100, 400, 700}, 1, 0, 0, {0, 0, 0, 128, 128, 128, 255, 255, 255}},  // its own range
        {{-2, 7, NAN}, 1, 0, 0, {0, 0, 0, 255, 255, 255, 0, 0, 0}},           // missing: black
        {{1, 0, 0, 0, 0.2f, 1}, 3, 0, 1, {0, 0, 255, 255, 51, 0}},            // RGB to BGR
        {{70000, 30}, 1, 0, 65535, {255, 255, 255, 0, 0, 0}},                 // clipped to the range
    };
    for (const Case& c : cases) {
        LinearImage image;
        image.channels = c.channels;
        image.width = static_cast<int>(c.samples.size()) / c.channels;
        image.height = 1;
        image.samples = c.samples;
        image.lo = c.lo;
        image.hi = c.hi;
        std::vector<std::uint8_t> out(c.bgr.size());
        EXPECT_FALSE(toEightBit(image, ToneMapping::Linear, out.data(), out.size()));
        EXPECT_EQ(std::vector<int>(out.begin(), out.end()), c.bgr);
    }
}

TEST(FormatsStretch, StretchedSkyBackgroundLandsAtAQuarter) {
    // A dark noisy sky (2 % of full scale, noise 0.1 %) with a few saturated stars: the stretch
    // brings the sky to 0.25 x 255, keeps the stars white, sends the clipped shadows to black.
    LinearImage image;
    image.width = 200;
    image.height = 100;
    image.lo = 0;
    image.hi = 65535;
    std::mt19937 rng(7);
    std::normal_distribution<float> sky(0.02f * 65535, 0.001f * 65535);
    for (int i = 0; i < image.width * image.height; ++i) image.samples.push_back(std::max(0.0f, sky(rng)));
    for (int i = 0; i < 20; ++i) image.samples[static_cast<std::size_t>(i) * 997] = 65535;
    const BackgroundStats st = backgroundStats(image, 0, 65535);
    EXPECT_TRUE(looksLinear(st));
    std::vector<std::uint8_t> out(static_cast<std::size_t>(image.width) * image.height * 3);
    EXPECT_TRUE(toEightBit(image, ToneMapping::Stretch, out.data(), static_cast<std::size_t>(image.width) * 3));
    std::vector<std::uint8_t> grey;
    for (std::size_t i = 0; i < out.size(); i += 3) grey.push_back(out[i]);
    std::nth_element(grey.begin(), grey.begin() + static_cast<std::ptrdiff_t>(grey.size() / 2), grey.end());
    EXPECT_NEAR(grey[grey.size() / 2], 64, 1);
    EXPECT_EQ(out[0], 255);  // a star
    const auto darkest = *std::min_element(out.begin(), out.end());
    EXPECT_EQ(darkest, 0);
}
