// The sky model under the catalogue: the clipped estimate of one box and the mesh over a picture
// with a gradient and dark ground.
#include "catalogue/sky_background.h"

#include "engine/catalogue_sky.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <vector>

using namespace nocturo;
using namespace nocturo::catalogue;
using nocturo::testing_support::renderSky;
using nocturo::testing_support::SkySpec;

namespace {

// A histogram of normal noise of the given mean and sigma (n values, rounded), plus `extra`
// values of `outlier` (stars, or ground).
std::vector<std::uint32_t> histogram(double mean, double sigma, int n, double outlier, int extra, std::uint64_t seed) {
    std::vector<std::uint32_t> h(766, 0);
    nocturo::testing_support::sky_detail::Rng rng(seed);
    for (int i = 0; i < n; ++i) {
        const long v = std::lround(mean + sigma * rng.gauss());
        ++h[static_cast<std::size_t>(std::clamp(v, 0l, 765l))];
    }
    h[static_cast<std::size_t>(outlier)] += static_cast<std::uint32_t>(extra);
    return h;
}

}  // namespace

// The estimate keeps to the sky's level and noise whatever else shares the box: bright stars above
// it, dark ground below it (up to about a third of the box; beyond, the mesh's second look at
// the boxes along the ground's edge takes over), or nothing else.
TEST(CatalogueBackground, ClippedEstimateIgnoresWhatIsNotSky) {
    struct Case {
        const char* name;
        double mean, sigma, outlier;
        int extra;
    };
    const Case cases[] = {
        {"plain", 80.0, 8.0, 0.0, 0},
        {"narrow noise", 40.5, 1.2, 0.0, 0},
        {"stars above", 80.0, 8.0, 700.0, 600},
        {"ground below, a third", 90.0, 10.0, 12.0, 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::uint32_t> h = histogram(c.mean, c.sigma, 4096, c.outlier, c.extra, 5);
        const BoxEstimate e = clippedEstimate(h.data(), static_cast<int>(h.size()));
        EXPECT_NEAR(e.level, c.mean, 0.25 * c.sigma);
        EXPECT_NEAR(e.sigma, c.sigma, 0.12 * c.sigma);
        EXPECT_GT(e.count, 3500);
    }
    const std::vector<std::uint32_t> empty(766, 0);
    EXPECT_EQ(clippedEstimate(empty.data(), 766).count, 0);
}

// Over a whole sky without stars the mesh follows the gradient and the band, and the ground's boxes
// are replaced, so the interpolated sky just above the ground's edge is the sky's.
TEST(CatalogueBackground, MeshFollowsTheSkyAndStepsOverTheGround) {
    SkySpec spec;
    spec.stars = spec.pairs = spec.saturated = 0;
    const auto sky = renderSky(spec);
    const SkyMesh mesh(sky.image, CatalogueParams{});
    const double sigma = mesh.medianNoise();
    // Luminance sigma of the sky: photon noise of about 3 x 25 plus three read noises of 2.
    EXPECT_NEAR(sigma, std::sqrt(3 * 25.0 + 3 * 4.0), 1.5);
    int groundBoxes = 0;
    for (std::uint8_t g : mesh.ground()) groundBoxes += g;
    EXPECT_GT(groundBoxes, 0);

    // The true sky (the generator's tints sum to 3) at points above the ground.
    auto trueSky = [&](double x, double y) {
        const double d = (x - 0.3 * spec.width) * 0.8 - (y - 0.5 * spec.height) * 0.6;
        return 3.0 * (spec.sky + spec.gradient * y / spec.height +
                      spec.band * std::exp(-0.5 * d * d / (spec.bandWidth * spec.bandWidth)));
    };
    std::vector<float> row(static_cast<std::size_t>(spec.width));
    double worst = 0.0;
    for (int y = 10; y < spec.height; y += 37) {
        mesh.levelRow(y, row.data());
        for (int x = 5; x < spec.width; x += 23) {
            if (y > nocturo::testing_support::groundEdge(spec, x) - 8.0) continue;
            worst = std::max(worst, std::abs(row[static_cast<std::size_t>(x)] - trueSky(x, y)));
            EXPECT_NEAR(mesh.levelAt(x, y), row[static_cast<std::size_t>(x)], 1e-3);
        }
    }
    EXPECT_LT(worst, 0.5 * sigma) << "the sky model strays from the true sky by " << worst;
}
