// source-extractor as a second judge: on synthetic skies with known stars our catalogue must be
// as clean and find more of the true stars than it does at its usual settings; on photographs
// it must find what the program finds cleanly (FLAGS = 0).
#include "catalogue/catalogue.h"

#include "common/jpeg_codec.h"
#include "engine/catalogue_sextractor.h"
#include "engine/catalogue_sky.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace nocturo;
using namespace nocturo::catalogue;
using namespace nocturo::testing_support;

namespace {

// The program must be there under ./test.sh, which installs it; elsewhere the judge stands aside.
#define REQUIRE_SEXTRACTOR(program)                                                                  \
    const std::string program = sextractorProgram();                                                 \
    if (program.empty())                                                                             \
    GTEST_SKIP() << "source-extractor is not installed (Debian package source-extractor; ./test.sh " \
                    "installs it)"

template <class Found>
double recallOf(const std::vector<Found>& found, const std::vector<TrueStar>& truth, double* precision) {
    const std::vector<int> match = matchStars(found, truth);
    long hits = 0;
    for (int m : match) hits += m >= 0;
    *precision = found.empty() ? 1.0 : static_cast<double>(hits) / static_cast<double>(found.size());
    return truth.empty() ? 1.0 : static_cast<double>(hits) / static_cast<double>(truth.size());
}

}  // namespace

// The same skies for both: our precision stays high and our recall is clearly above the other's.
TEST(CatalogueSextractor, FindsMoreOfTheTrueStarsThanSourceExtractor) {
    REQUIRE_SEXTRACTOR(program);
    struct Case {
        const char* name;
        std::function<void(SkySpec&)> change;
    };
    const std::vector<Case> cases = {
        {"full", [](SkySpec&) {}},
        {"flat", [](SkySpec& s) { s.gradient = s.band = 0.0, s.ground = false; }},
        {"noisy", [](SkySpec& s) { s.readNoise = 4.0, s.gain = 0.5, s.fluxMin = 250.0, s.fluxMax = 25000.0; }},
        {"soft-focus", [](SkySpec& s) { s.fwhmLeft = 4.0, s.fwhmRight = 5.0, s.fluxMin = 200.0; }},
        {"bright-sky", [](SkySpec& s) { s.sky = 45.0, s.gradient = 30.0, s.band = 35.0, s.bandWidth = 60.0; }},
    };
    std::uint64_t seed = 41;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SkySpec spec;
        spec.seed = seed++;
        c.change(spec);
        const SyntheticSky sky = renderSky(spec);
        const std::vector<CatalogueStar> ours = FindStars(sky.image);
        SextractorRun judge(sky.image);
        judge.run(program);
        const std::vector<SextractorSource> theirs = judge.sources();
        double ourPrecision = 0.0, theirPrecision = 0.0;
        const double ourRecall = recallOf(ours, sky.stars, &ourPrecision);
        const double theirRecall = recallOf(theirs, sky.stars, &theirPrecision);
        std::printf(
            "%-10s true %zu | ours %zu precision %.4f recall %.4f | source-extractor %zu precision %.4f "
            "recall %.4f\n",
            c.name, sky.stars.size(), ours.size(), ourPrecision, ourRecall, theirs.size(), theirPrecision, theirRecall);
        EXPECT_GE(ourPrecision, 0.98);
        EXPECT_GE(ourRecall, theirRecall + 0.05);
    }
}

// Photographs without a truth: nine in ten of the sources the program finds cleanly are ours too.
TEST(CatalogueSextractor, FindsWhatSourceExtractorFindsCleanlyOnPhotographs) {
    REQUIRE_SEXTRACTOR(program);
    const std::string files[] = {NOCTURO_RESOURCES "/sample.jpg", NOCTURO_FIXTURES "/extract/sky_plain.jpg"};
    for (const std::string& file : files) {
        SCOPED_TRACE(file);
        const WorkImage image = jpeg::decodeFile(QString::fromStdString(file));
        const std::vector<CatalogueStar> ours = FindStars(image);
        SextractorRun judge(image);
        judge.run(program);
        int clean = 0, agreed = 0;
        for (const SextractorSource& s : judge.sources()) {
            if (s.flags != 0) continue;
            ++clean;
            for (const CatalogueStar& o : ours)
                if ((o.x - s.x) * (o.x - s.x) + (o.y - s.y) * (o.y - s.y) <= 1.5 * 1.5) {
                    ++agreed;
                    break;
                }
        }
        std::printf("%s: ours %zu, source-extractor FLAGS 0: %d, of which ours within 1.5 px: %d (%.3f)\n",
                    file.c_str(), ours.size(), clean, agreed, clean ? static_cast<double>(agreed) / clean : 1.0);
        EXPECT_GT(clean, 10);
        EXPECT_GE(agreed, 0.9 * clean);
    }
}
