// The star catalogue on synthetic skies with known stars: a 6000 x 4000 one (about 20,000 stars)
// and a 1286 x 820 one, each encoded as a JPEG and decoded as a load would. Each iteration runs a
// bare libjpeg-turbo decode of the same file, the catalogue and, when it is installed,
// source-extractor on the luminance as FITS (its usual settings, see catalogue_sextractor.h), one
// after the other; the counters are the medians' ratios and, against the true stars: precision,
// recall (ours and source-extractor's), the brightest quarter's recall, the centroid RMS and the
// relative FWHM error (RMS) of the unsaturated single stars of SNR >= 20 (no other star of a tenth
// of their light within one FWHM), also of those without a neighbour within three, and of both on
// the sky before its encoding; one_core_ms is the catalogue on one thread.
// Targets: the catalogue <= 2 x the bare decode of a 24 MP picture, and >= 10 x faster than
// source-extractor.
//
//   build/bench/catalogue_bench
#include "bench_support.h"

#include "../tests/engine/catalogue_sextractor.h"
#include "../tests/engine/catalogue_sky.h"
#include "catalogue/catalogue.h"
#include "common/jpeg_codec.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <string>

namespace {

using nocturo::testing_support::SkySpec;

constexpr int kQuality = 92;

struct Picture {
    std::vector<std::uint8_t> jpeg;
    nocturo::WorkImage image;
    nocturo::WorkImage raw;  // the same sky before the JPEG encoding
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
    p.raw = std::move(sky.image);
    p.truth = std::move(sky.stars);
    return pictures.emplace(std::make_pair(width, height), std::move(p)).first->second;
}

double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Other true stars with a tenth of its light within three FWHM (a blend no finder can undo).
bool alone(const std::vector<nocturo::testing_support::TrueStar>& truth, const nocturo::testing_support::TrueStar& t) {
    for (const auto& o : truth)
        if (&o != &t && std::hypot(o.x - t.x, o.y - t.y) < 3.0 * t.fwhm && o.flux >= 0.1 * t.flux) return false;
    return true;
}

// Another true star with a tenth of its light closer than one FWHM: the two make one blob in the
// picture, whose centre is neither's. The generator's pairs (2.2 to 3 FWHM apart) are left out of the
// measured class; a chance neighbour that close is even less a single star.
bool unresolved(const std::vector<nocturo::testing_support::TrueStar>& truth,
                const nocturo::testing_support::TrueStar& t) {
    for (const auto& o : truth)
        if (&o != &t && std::hypot(o.x - t.x, o.y - t.y) < t.fwhm && o.flux >= 0.1 * t.flux) return true;
    return false;
}

// The measurement errors of the matched stars that can be measured well: single, unsaturated,
// away from the border and the ground, SNR >= 20; "alone_" also without a neighbour.
void measurementCounters(benchmark::State& state, const std::string& prefix,
                         const std::vector<nocturo::catalogue::CatalogueStar>& stars,
                         const std::vector<nocturo::testing_support::TrueStar>& truth) {
    const std::vector<int> match = nocturo::testing_support::matchStars(stars, truth);
    double c2[2] = {0.0, 0.0}, w2 = 0.0;
    int n[2] = {0, 0};
    for (std::size_t k = 0; k < stars.size(); ++k) {
        if (match[k] < 0) continue;
        const auto& t = truth[static_cast<std::size_t>(match[k])];
        if (t.snr < 20.0 || t.saturated || t.pair || t.nearBorder || t.nearGround || unresolved(truth, t)) continue;
        const double e2 = (stars[k].x - t.x) * (stars[k].x - t.x) + (stars[k].y - t.y) * (stars[k].y - t.y);
        c2[0] += e2;
        w2 += (stars[k].fwhm / t.fwhm - 1.0) * (stars[k].fwhm / t.fwhm - 1.0);
        ++n[0];
        if (alone(truth, t)) {
            c2[1] += e2;
            ++n[1];
        }
    }
    state.counters[prefix + "centroid_rms_px"] = n[0] ? std::sqrt(c2[0] / n[0]) : 0.0;
    state.counters[prefix + "alone_centroid_rms_px"] = n[1] ? std::sqrt(c2[1] / n[1]) : 0.0;
    state.counters[prefix + "fwhm_error"] = n[0] ? std::sqrt(w2 / n[0]) : 0.0;
}

template <class Found>
void matchCounters(benchmark::State& state, const char* prefix, const std::vector<Found>& found,
                   const std::vector<nocturo::testing_support::TrueStar>& truth) {
    const std::vector<int> match = nocturo::testing_support::matchStars(found, truth);
    const long hits = std::count_if(match.begin(), match.end(), [](int m) { return m >= 0; });
    const std::string p(prefix);
    state.counters[p + "found"] = static_cast<double>(found.size());
    state.counters[p + "precision"] =
        found.empty() ? 1.0 : static_cast<double>(hits) / static_cast<double>(found.size());
    state.counters[p + "recall"] = static_cast<double>(hits) / static_cast<double>(truth.size());
}

void BM_Catalogue(benchmark::State& state) {
    Picture& p = picture(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    const std::string program = nocturo::testing_support::sextractorProgram();
    std::unique_ptr<nocturo::testing_support::SextractorRun> judge;
    if (!program.empty()) judge = std::make_unique<nocturo::testing_support::SextractorRun>(p.image);
    nocturo::catalogue::CatalogueParams oneCore;
    oneCore.useBothCores = false;
    std::vector<double> decodes, catalogues, oneCores, judges;
    std::vector<nocturo::catalogue::CatalogueStar> stars;
    for (auto _ : state) {
        const auto t0 = std::chrono::steady_clock::now();
        bareDecode(p.jpeg);
        const auto t1 = std::chrono::steady_clock::now();
        stars = nocturo::catalogue::FindStars(p.image);
        const auto t2 = std::chrono::steady_clock::now();
        if (judge) judge->run(program);
        const auto t3 = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(nocturo::catalogue::FindStars(p.image, oneCore).data());
        const auto t4 = std::chrono::steady_clock::now();
        decodes.push_back(seconds(t1 - t0));
        catalogues.push_back(seconds(t2 - t1));
        if (judge) judges.push_back(seconds(t3 - t2));
        oneCores.push_back(seconds(t4 - t3));
        benchmark::DoNotOptimize(stars.data());
    }
    const std::vector<int> match = nocturo::testing_support::matchStars(stars, p.truth);
    state.counters["one_core_ms"] = 1000.0 * median(oneCores);
    state.counters["decode_ms"] = 1000.0 * median(decodes);
    state.counters["catalogue_ms"] = 1000.0 * median(catalogues);
    state.counters["x_decode"] = median(catalogues) / median(decodes);
    state.counters["true"] = static_cast<double>(p.truth.size());
    matchCounters(state, "", stars, p.truth);
    state.counters["quarter_recall"] = nocturo::testing_support::brightQuarterRecall(p.truth, match);
    measurementCounters(state, "", stars, p.truth);
    // The same sky before its JPEG encoding: what the compression costs the measurement.
    measurementCounters(state, "raw_", nocturo::catalogue::FindStars(p.raw), p.truth);
    if (judge) {
        state.counters["sx_ms"] = 1000.0 * median(judges);
        state.counters["sx_over_catalogue"] = median(judges) / median(catalogues);
        matchCounters(state, "sx_", judge->sources(), p.truth);
    } else {
        state.SetLabel("source-extractor is not installed");
    }
}

}  // namespace

BENCHMARK(BM_Catalogue)
    ->Args({6000, 4000})
    ->Args({1286, 820})
    ->Iterations(7)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
