// The catalogue against synthetic skies whose true stars are known: precision, recall and the
// measurement errors per class of star, and skies without stars that must stay empty.
#include "catalogue/catalogue.h"

#include "engine/catalogue_sky.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace nocturo;
using namespace nocturo::catalogue;
using nocturo::testing_support::brightQuarterRecall;
using nocturo::testing_support::matchStars;
using nocturo::testing_support::renderSky;
using nocturo::testing_support::SkySpec;
using nocturo::testing_support::SyntheticSky;
using nocturo::testing_support::TrueStar;

namespace {

struct Judged {
    SyntheticSky sky;
    Catalogue catalogue;
    std::vector<int> match;  // per found star, its true star or -1
    std::vector<int> foundAs;  // per true star, its found star or -1
};

Judged judge(const SkySpec& spec, const CatalogueParams& params = {}) {
    Judged j{renderSky(spec), {}, {}, {}};
    j.catalogue = BuildCatalogue(j.sky.image, params);
    j.match = matchStars(j.catalogue.stars, j.sky.stars);
    j.foundAs.assign(j.sky.stars.size(), -1);
    for (std::size_t k = 0; k < j.match.size(); ++k)
        if (j.match[k] >= 0) j.foundAs[static_cast<std::size_t>(j.match[k])] = static_cast<int>(k);
    return j;
}

double precision(const Judged& j) {
    if (j.catalogue.stars.empty()) return 1.0;
    int hits = 0;
    for (int m : j.match) hits += m >= 0;
    return static_cast<double>(hits) / static_cast<double>(j.catalogue.stars.size());
}

// Other true stars with a tenth of its light within three FWHM. None is what "alone" means to a
// measurement (closer, fainter neighbours are a blend no finder can undo); a pair has one.
int neighbours(const std::vector<TrueStar>& truth, const TrueStar& t) {
    int n = 0;
    for (const TrueStar& o : truth) {
        if (&o == &t) continue;
        const double d = std::hypot(o.x - t.x, o.y - t.y);
        n += d < 3.0 * t.fwhm && o.flux >= 0.1 * t.flux;
    }
    return n;
}
bool alone(const std::vector<TrueStar>& truth, const TrueStar& t) { return neighbours(truth, t) == 0; }

struct ClassFigures {
    int stars = 0;
    int found = 0;
    int flagged = 0;  // found with the flag asked for
    double centroidRms = 0.0;
    double fwhmRms = 0.0;  // relative
    double fluxRms = 0.0;  // relative
    double recall() const { return stars ? static_cast<double>(found) / stars : 1.0; }
};

ClassFigures figures(const Judged& j, const std::function<bool(const TrueStar&)>& inClass, std::uint32_t flag = 0) {
    ClassFigures f;
    double c2 = 0.0, w2 = 0.0, f2 = 0.0;
    for (std::size_t t = 0; t < j.sky.stars.size(); ++t) {
        const TrueStar& truth = j.sky.stars[t];
        if (!inClass(truth)) continue;
        ++f.stars;
        if (j.foundAs[t] < 0) continue;
        const CatalogueStar& s = j.catalogue.stars[static_cast<std::size_t>(j.foundAs[t])];
        ++f.found;
        f.flagged += flag != 0 && (s.flags & flag) == flag;
        c2 += (s.x - truth.x) * (s.x - truth.x) + (s.y - truth.y) * (s.y - truth.y);
        w2 += (s.fwhm / truth.fwhm - 1.0) * (s.fwhm / truth.fwhm - 1.0);
        f2 += (s.flux / truth.flux - 1.0) * (s.flux / truth.flux - 1.0);
    }
    if (f.found) {
        f.centroidRms = std::sqrt(c2 / f.found);
        f.fwhmRms = std::sqrt(w2 / f.found);
        f.fluxRms = std::sqrt(f2 / f.found);
    }
    return f;
}

void print(const char* sky, const char* name, const ClassFigures& f) {
    std::printf("  %-10s %-22s stars %4d recall %.3f centroid %.3f px fwhm %.3f flux %.3f\n", sky, name, f.stars,
                f.recall(), f.centroidRms, f.fwhmRms, f.fluxRms);
}

bool measurable(const TrueStar& t) { return t.snr >= 20.0 && !t.saturated && !t.pair && !t.nearBorder; }

SkySpec defaultSky(std::uint64_t seed) {
    SkySpec s;
    s.seed = seed;
    return s;
}

// A flat sky without ground or random stars, of `rows` rows of `columns` places 40 pixels apart
// (a row's centre at y = 40 (row + 1)), for stars placed by the test, all of one FWHM.
constexpr int kPlaceSpacing = 40;
SkySpec placedSky(std::uint64_t seed, int columns, int rows, double fwhm) {
    SkySpec s = defaultSky(seed);
    s.stars = s.pairs = s.saturated = s.groundStars = s.borderStars = 0;
    s.gradient = s.band = 0.0;
    s.ground = false;
    s.fwhmLeft = s.fwhmRight = fwhm;
    s.width = kPlaceSpacing * columns;
    s.height = kPlaceSpacing * (rows + 1);
    return s;
}

}  // namespace

// Whole skies of different kinds: what matters to a photographer (almost nothing false, every
// bright star) and the measurement of the stars bright enough to be measured well.
TEST(CatalogueSky, FindsAndMeasuresTheStarsOfEveryKindOfSky) {
    // The FWHM error allowed at SNR >= 20: the bright sky's photon noise leaves its stars of SNR
    // 20..30 a little less well measured.
    struct Case {
        const char* name;
        SkySpec spec;
        double fwhmLimit = 0.05;
    };
    auto sky = [](std::uint64_t seed, const std::function<void(SkySpec&)>& change) {
        SkySpec s = defaultSky(seed);
        change(s);
        return s;
    };
    const std::vector<Case> cases = {
        {"full", defaultSky(1)},
        {"flat", sky(2, [](SkySpec& s) { s.gradient = s.band = 0.0, s.ground = false; })},
        {"noisy", sky(3, [](SkySpec& s) { s.readNoise = 4.0, s.gain = 0.5, s.fluxMin = 250.0, s.fluxMax = 25000.0; })},
        {"soft-focus", sky(4, [](SkySpec& s) { s.fwhmLeft = 4.0, s.fwhmRight = 5.0, s.fluxMin = 200.0; })},
        {"bright-sky", sky(5, [](SkySpec& s) { s.sky = 45.0, s.gradient = 30.0, s.band = 35.0, s.bandWidth = 60.0; }),
         0.06},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Judged j = judge(c.spec);
        const double p = precision(j), quarter = brightQuarterRecall(j.sky.stars, j.match);
        std::printf("%-10s true %zu found %zu precision %.4f bright-quarter recall %.4f\n", c.name, j.sky.stars.size(),
                    j.catalogue.stars.size(), p, quarter);
        EXPECT_GE(p, 0.98);
        EXPECT_GE(quarter, 0.97);
        const ClassFigures bright =
            figures(j, [&](const TrueStar& t) { return measurable(t) && !t.nearGround && alone(j.sky.stars, t); });
        print(c.name, "alone, SNR >= 20", bright);
        EXPECT_GE(bright.recall(), 0.97);
        EXPECT_LE(bright.centroidRms, 0.1);
        EXPECT_LE(bright.fwhmRms, c.fwhmLimit);
        const ClassFigures brighter = figures(j, [&](const TrueStar& t) {
            return measurable(t) && t.snr >= 50.0 && !t.nearGround && alone(j.sky.stars, t);
        });
        print(c.name, "alone, SNR >= 50", brighter);
        if (brighter.found >= 10) {  // the noisy sky has too few such stars for an RMS
            EXPECT_LE(brighter.centroidRms, 0.06);  // about sigma / SNR, the soft-focus stars the widest
            EXPECT_LE(brighter.fwhmRms, 0.03);
            // The aperture (1.7 FWHM) holds all of a Gaussian's light and more noise than the
            // matched filter: its flux is good to a few percent at SNR 50.
            EXPECT_LE(brighter.fluxRms, 0.08);
        }
    }
}

// The classes of the full sky, over two seeds so that each class has enough stars.
TEST(CatalogueSky, EachClassOfStarIsFoundMeasuredAndFlagged) {
    for (std::uint64_t seed : {11u, 12u}) {
        SCOPED_TRACE(seed);
        const Judged j = judge(defaultSky(seed));
        const auto& truth = j.sky.stars;

        const ClassFigures faint = figures(j, [](const TrueStar& t) { return t.snr >= 8.0 && t.snr < 20.0; });
        print("full", "faint, SNR 8..20", faint);
        EXPECT_GE(faint.recall(), 0.8);
        EXPECT_LE(faint.centroidRms, 0.35);

        const ClassFigures saturated = figures(j, [](const TrueStar& t) { return t.saturated; }, kStarSaturated);
        print("full", "saturated", saturated);
        EXPECT_GE(saturated.recall(), 0.95);
        EXPECT_EQ(saturated.flagged, saturated.found);
        EXPECT_LE(saturated.centroidRms, 0.3);

        const ClassFigures pairs = figures(
            j, [&](const TrueStar& t) { return t.pair && !t.saturated && neighbours(truth, t) == 1; }, kStarBlended);
        print("full", "pair members", pairs);
        EXPECT_GE(pairs.recall(), 0.95);
        const ClassFigures border = figures(
            j, [](const TrueStar& t) { return t.nearBorder && t.snr >= 20.0; });
        print("full", "within 4 px of border", border);
        EXPECT_GE(border.recall(), 0.9);
        EXPECT_LE(border.centroidRms, 0.3);  // a star cut by the border loses part of its profile
        // Every found star whose aperture must reach past the border says so.
        const ClassFigures touching = figures(
            j,
            [&](const TrueStar& t) {
                return std::min({t.x, t.y, j.sky.image.width() - 1 - t.x, j.sky.image.height() - 1 - t.y}) < 3.0;
            },
            kStarEdge);
        EXPECT_EQ(touching.flagged, touching.found);

        const ClassFigures ground =
            figures(j, [&](const TrueStar& t) { return t.nearGround && measurable(t) && alone(truth, t); });
        print("full", "near the ground", ground);
        EXPECT_GE(ground.recall(), 0.9);
        EXPECT_LE(ground.centroidRms, 0.2);
        EXPECT_LE(ground.fluxRms, 0.15);  // a sky sagging along the ground's edge makes them too bright

        // The summary describes the frame: typical FWHM between the two edges' 2.6 and 3.4.
        EXPECT_NEAR(j.catalogue.summary.medianFwhm, 3.0, 0.15);
        EXPECT_GT(j.catalogue.summary.medianRoundness, 0.85);
        EXPECT_EQ(j.catalogue.summary.count, static_cast<int>(j.catalogue.stars.size()));
        for (std::size_t k = 1; k < j.catalogue.stars.size(); ++k)
            ASSERT_GE(j.catalogue.stars[k - 1].flux, j.catalogue.stars[k].flux) << "brightest first";
    }
}

// Noise, gradient, band and ground alone must give nothing at the default threshold.
TEST(CatalogueSky, ASkyWithoutStarsGivesNoDetections) {
    for (std::uint64_t seed : {21u, 22u, 23u}) {
        for (bool ground : {false, true}) {
            SkySpec s = defaultSky(seed);
            s.stars = s.pairs = s.saturated = s.groundStars = s.borderStars = 0;
            s.ground = ground;
            s.readNoise = seed == 23u ? 5.0 : 2.0;
            const Judged j = judge(s);
            EXPECT_TRUE(j.catalogue.stars.empty())
                << "seed " << seed << " ground " << ground << ": " << j.catalogue.stars.size()
                << " detections, the first at " << (j.catalogue.stars.empty() ? 0.0 : j.catalogue.stars[0].x) << ", "
                << (j.catalogue.stars.empty() ? 0.0 : j.catalogue.stars[0].y);
            EXPECT_GT(j.catalogue.summary.noise, 0.0);
        }
    }
}

// The work is split in bands of rows on two threads only for large pictures; the catalogue must
// be the same star for star, bit for bit, whichever way it ran.
TEST(CatalogueSky, TheCatalogueDoesNotDependOnTheThreads) {
    for (const auto& [width, height] : {std::pair{1286, 820}, std::pair{2100, 1400}}) {
        SkySpec s = defaultSky(31);
        s.width = width;
        s.height = height;
        s.stars = 600 * width * height / (1024 * 768);
        const SyntheticSky sky = renderSky(s);
        CatalogueParams one;
        one.useBothCores = false;
        const Catalogue a = BuildCatalogue(sky.image), b = BuildCatalogue(sky.image, one);
        ASSERT_EQ(a.stars.size(), b.stars.size()) << width << " x " << height;
        ASSERT_GT(a.stars.size(), 500u);
        for (std::size_t k = 0; k < a.stars.size(); ++k) {
            const CatalogueStar &p = a.stars[k], &q = b.stars[k];
            ASSERT_TRUE(p.x == q.x && p.y == q.y && p.flux == q.flux && p.peak == q.peak && p.fwhm == q.fwhm &&
                        p.roundness == q.roundness && p.angle == q.angle && p.snr == q.snr &&
                        p.background == q.background && p.pixels == q.pixels && p.flags == q.flags)
                << width << " x " << height << ", star " << k << " at " << p.x << ", " << p.y;
        }
        EXPECT_EQ(a.summary.medianFwhm, b.summary.medianFwhm);
        EXPECT_EQ(a.summary.background, b.summary.background);
        EXPECT_EQ(a.summary.noise, b.summary.noise);
    }
}

// The weighted centroid of an undersampled star can lean towards the pixel centre it sits nearest
// to; across the sub-pixel positions of lone, unencoded stars its mean error must stay near zero.
TEST(CatalogueSky, TheCentroidHasNoPixelPhaseBias) {
    double sum[4] = {}, sum2[4] = {};
    int n[4] = {};
    for (std::uint64_t seed : {41u, 42u, 43u}) {
        SkySpec s = defaultSky(seed);
        s.width = 1286;
        s.height = 820;
        const Judged j = judge(s);
        for (std::size_t k = 0; k < j.match.size(); ++k) {
            if (j.match[k] < 0) continue;
            const TrueStar& t = j.sky.stars[static_cast<std::size_t>(j.match[k])];
            if (!measurable(t) || t.nearGround || !alone(j.sky.stars, t)) continue;
            const double phase = t.x - std::floor(t.x + 0.5);  // from -0.5 to 0.5 of the nearest pixel centre
            const int bin = std::min(3, static_cast<int>((phase + 0.5) * 4.0));
            const double dx = j.catalogue.stars[k].x - t.x;
            sum[bin] += dx;
            sum2[bin] += dx * dx;
            ++n[bin];
        }
    }
    for (int bin = 0; bin < 4; ++bin) {
        std::printf("  phase %+.3f .. %+.3f: %3d stars, mean x error %+.4f px, RMS %.4f px\n", -0.5 + 0.25 * bin,
                    -0.25 + 0.25 * bin, n[bin], sum[bin] / n[bin], std::sqrt(sum2[bin] / n[bin]));
        ASSERT_GE(n[bin], 80);
        EXPECT_LE(std::abs(sum[bin] / n[bin]), 0.02) << "phase bin " << bin;
    }
}

// Pairs at known separations and flux ratios on a flat sky: each member must be measured about as
// well as a lone star of its flux in the same sky, its centroid and flux not taking the other's
// light. The fainter of an unequal pair sits on the wing of the brighter, outside its pixels.
TEST(CatalogueSky, StarsBesideABrightNeighbourAreMeasuredAsWellAsLoneStars) {
    struct Case {
        double apart;  // in FWHM; 0 for lone stars
        double ratio;  // the brighter's flux over the fainter's
    };
    // 2 FWHM at 1:5 is left out: the fainter rises too little above the brighter's wing to be a
    // second peak of the filtered picture.
    const std::vector<Case> cases = {{0.0, 1.0}, {0.0, 5.0}, {4.0, 1.0}, {4.0, 5.0},
                                     {3.0, 1.0}, {3.0, 5.0}, {2.0, 1.0}, {2.5, 5.0}};
    constexpr int kPairs = 100, kSpacing = kPlaceSpacing;
    constexpr double kFwhm = 3.0, kBright = 4000.0;  // unsaturated
    SkySpec s = placedSky(51, kPairs, static_cast<int>(cases.size()), kFwhm);
    nocturo::testing_support::sky_detail::Rng rng(52);
    for (std::size_t c = 0; c < cases.size(); ++c)
        for (int i = 0; i < kPairs; ++i) {
            const double x = kSpacing * (i + 0.5) + rng.uniform(), y = kSpacing * (c + 1.0) + rng.uniform();
            const double angle = 6.283185307179586 * rng.uniform(), apart = cases[c].apart * kFwhm;
            // A lone star of each flux: the brighter's when the ratio is 1, else the fainter's.
            s.placed.push_back({x, y, kBright / (apart > 0.0 ? 1.0 : cases[c].ratio), kFwhm});
            if (apart > 0.0)
                s.placed.push_back(
                    {x + apart * std::cos(angle), y + apart * std::sin(angle), kBright / cases[c].ratio, kFwhm});
        }
    const Judged j = judge(s);
    ASSERT_EQ(j.sky.stars.size(), s.placed.size());
    std::size_t first = 0;
    ClassFigures lone[2];  // of the brighter's flux and of the fainter's
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const Case& k = cases[c];
        const std::size_t members = k.apart > 0.0 ? 2 : 1, stars = members * kPairs;
        for (std::size_t member = 0; member < members; ++member) {
            const ClassFigures f = figures(j, [&](const TrueStar& t) {
                const auto n = static_cast<std::size_t>(&t - j.sky.stars.data());
                return n >= first && n < first + stars && (n - first) % members == member;
            });
            const bool fainter = member == 1 || (members == 1 && k.ratio > 1.0);
            std::printf("  %.1f FWHM apart, 1:%.0f, %-8s recall %.3f centroid %.3f px flux %.3f\n", k.apart, k.ratio,
                        fainter ? "fainter" : "brighter", f.recall(), f.centroidRms, f.fluxRms);
            SCOPED_TRACE(std::to_string(k.apart) + " FWHM apart, 1:" + std::to_string(k.ratio) +
                         (fainter ? ", fainter" : ", brighter"));
            EXPECT_GE(f.recall(), 0.95);
            if (members == 1) {
                lone[fainter ? 1 : 0] = f;
                continue;
            }
            // A neighbour may add a little: its model's light is taken off, not its noise, and the
            // aperture (1.7 FWHM) holds more of that noise than the centre's Gaussian weight.
            const ClassFigures& alone = lone[fainter && k.ratio > 1.0 ? 1 : 0];
            EXPECT_LE(f.centroidRms, 1.15 * alone.centroidRms + 0.005);
            EXPECT_LE(f.fluxRms, 1.5 * alone.fluxRms + 0.005);
        }
        first += stars;
    }
}

// Two stars closer than the matched filter can part make one detection; when its length stands
// out of the noise it is fitted as two stars. The lone stars between the pairs (two thirds of the
// sky's stars: the frame's typical star is a lone one, as in a real frame) must never be split.
TEST(CatalogueSky, StarsTooCloseToDetectApartAreSplitInTwo) {
    struct Case {
        double apart;          // in FWHM
        double ratio;          // the brighter's flux over the fainter's
        double recall;         // of the fainter
        double centroidLimit;  // px, RMS of the found members
    };
    const std::vector<Case> cases = {{0.8, 1.0, 0.95, 0.15}, {1.0, 1.0, 0.95, 0.15}, {1.0, 2.0, 0.95, 0.2},
                                     {1.2, 1.0, 0.95, 0.1},  {1.2, 2.0, 0.95, 0.2}};
    constexpr int kColumns = 100, kSpacing = kPlaceSpacing;
    constexpr double kFwhm = 3.0, kBright = 2500.0;  // SNR 40, a pair unsaturated
    SkySpec s = placedSky(61, kColumns, static_cast<int>(cases.size()), kFwhm);
    nocturo::testing_support::sky_detail::Rng rng(62);
    std::vector<int> kind;  // per placed star: -1 lone, else 2 * case + member (0 the brighter)
    for (std::size_t c = 0; c < cases.size(); ++c)
        for (int i = 0; i < kColumns; ++i) {
            const double x = kSpacing * (i + 0.5) + rng.uniform(), y = kSpacing * (c + 1.0) + rng.uniform();
            const double angle = 6.283185307179586 * rng.uniform(), apart = cases[c].apart * kFwhm;
            s.placed.push_back({x, y, kBright, kFwhm});
            if (i % 3 != 1) {
                kind.push_back(-1);
                continue;
            }
            kind.push_back(static_cast<int>(2 * c));
            s.placed.push_back(
                {x + apart * std::cos(angle), y + apart * std::sin(angle), kBright / cases[c].ratio, kFwhm});
            kind.push_back(static_cast<int>(2 * c + 1));
        }
    const Judged j = judge(s);
    auto ofKind = [&](int k) {
        return figures(j, [&](const TrueStar& t) {
            return kind[static_cast<std::size_t>(&t - j.sky.stars.data())] == k;
        });
    };
    // Lone stars: each found once, where it is; nothing found that is not a star.
    const ClassFigures lone = ofKind(-1);
    std::printf("  lone: recall %.3f centroid %.3f px, precision %.4f\n", lone.recall(), lone.centroidRms,
                precision(j));
    EXPECT_EQ(lone.recall(), 1.0);
    EXPECT_LE(lone.centroidRms, 0.07);
    EXPECT_EQ(precision(j), 1.0);
    for (std::size_t c = 0; c < cases.size(); ++c) {
        const Case& k = cases[c];
        const ClassFigures brighter = ofKind(static_cast<int>(2 * c)), fainter = ofKind(static_cast<int>(2 * c + 1));
        std::printf("  %.1f FWHM apart, 1:%.0f: brighter recall %.3f centroid %.3f px, fainter recall %.3f centroid "
                    "%.3f px\n",
                    k.apart, k.ratio, brighter.recall(), brighter.centroidRms, fainter.recall(), fainter.centroidRms);
        SCOPED_TRACE(std::to_string(k.apart) + " FWHM apart, 1:" + std::to_string(k.ratio));
        EXPECT_GE(brighter.recall(), 0.95);
        EXPECT_GE(fainter.recall(), k.recall);
        EXPECT_LE(brighter.centroidRms, k.centroidLimit);
        EXPECT_LE(fainter.centroidRms, k.centroidLimit);
    }
}
