// The star catalogue on synthetic skies with known stars: a 6000 x 4000 one (about 12,000 stars)
// and a 1286 x 820 one, each encoded as a JPEG and decoded as a load would. The time is set
// against a bare libjpeg-turbo decode of the same file measured in the same run; precision,
// recall and the brightest quarter's recall against the true stars are printed as counters.
// Target: the catalogue <= 2 x the bare decode of a 24 MP picture.
//
//   build/bench/catalogue_bench --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
#include "bench_support.h"

#include "../tests/engine/catalogue_sky.h"
#include "catalogue/catalogue.h"
#include "common/jpeg_codec.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>

namespace {

using nocturo::testing_support::SkySpec;

constexpr int kQuality = 92;

struct Picture {
    std::vector<std::uint8_t> jpeg;
    nocturo::WorkImage image;
    std::vector<nocturo::testing_support::TrueStar> truth;
};

SkySpec specFor(int width, int height) {
    SkySpec s;
    s.width = width;
    s.height = height;
    s.seed = 7;
    // The test skies' density of stars: 600 singles, 24 pairs and 8 saturated per 1024 x 768.
    const double scale = static_cast<double>(width) * height / (1024.0 * 768.0);
    s.stars = static_cast<int>(600 * scale);
    s.pairs = static_cast<int>(24 * scale);
    s.saturated = static_cast<int>(8 * scale);
    s.bandWidth = 90.0 * std::sqrt(scale);
    return s;
}

Picture& picture(int width, int height) {
    static std::map<std::pair<int, int>, Picture> pictures;
    auto it = pictures.find({width, height});
    if (it != pictures.end()) return it->second;
    nocturo::testing_support::SyntheticSky sky = nocturo::testing_support::renderSky(specFor(width, height));
    Picture p;
    const QByteArray jpeg = nocturo::jpeg::encode(sky.image, kQuality);
    p.jpeg.assign(jpeg.begin(), jpeg.end());
    p.image = nocturo::jpeg::decodeMemory(p.jpeg.data(), p.jpeg.size());
    p.truth = std::move(sky.stars);
    return pictures.emplace(std::make_pair(width, height), std::move(p)).first->second;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// Each iteration decodes the file bare, then catalogues the decoded picture; the counters carry
// both times and their ratio (the smallest of the iterations, least disturbed by others).
void BM_Catalogue(benchmark::State& state) {
    Picture& p = picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    double bestDecode = 1e30, bestCatalogue = 1e30;
    std::vector<nocturo::catalogue::CatalogueStar> stars;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        bareDecode(p.jpeg);
        const auto t1 = std::chrono::steady_clock::now();
        stars = nocturo::catalogue::FindStars(p.image);
        const auto t2 = std::chrono::steady_clock::now();
        bestDecode = std::min(bestDecode, seconds(t1 - t0));
        bestCatalogue = std::min(bestCatalogue, seconds(t2 - t1));
        benchmark::DoNotOptimize(stars.data());
    }
    const std::vector<int> match = nocturo::testing_support::matchStars(stars, p.truth);
    const long hits = std::count_if(match.begin(), match.end(), [](int m) { return m >= 0; });
    state.counters["decode_ms"] = 1000.0 * bestDecode;
    state.counters["catalogue_ms"] = 1000.0 * bestCatalogue;
    state.counters["x_decode"] = bestCatalogue / bestDecode;
    state.counters["true"] = static_cast<double>(p.truth.size());
    state.counters["found"] = static_cast<double>(stars.size());
    state.counters["precision"] = stars.empty() ? 1.0 : static_cast<double>(hits) / static_cast<double>(stars.size());
    state.counters["recall"] = static_cast<double>(hits) / static_cast<double>(p.truth.size());
    state.counters["quarter_recall"] = nocturo::testing_support::brightQuarterRecall(p.truth, match);
}

}  // namespace

BENCHMARK(BM_Catalogue)->Args({6000, 4000})->Args({1286, 820})->Unit(benchmark::kMillisecond)->UseRealTime();
