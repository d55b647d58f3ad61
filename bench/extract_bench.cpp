// The full-picture draw (block copy and clearing, first pass, enlargement, count) on 6000 x 4000
// night skies at the standard settings, against a bare libjpeg-turbo decode of the same file in
// the same iteration. The skies range from sparse (faint noise, few stars: almost no pixel passes
// the threshold) to dense ones with 2, 5 and 12 % star pixels, as real photographs have; the share
// of star pixels is measured on the draw's own mark image and printed beside each figure.
// Targets: draw <= 0.5 x decode at 5 %, <= 0.8 x at 12 %. An 800 x 600 sky with 12 % star pixels
// keeps the same bound: the draw's fixed costs (its lists' room, the second thread, first touches)
// scale with the picture (BM_SmallDrawOverDecode: its first draw in the process and the later ones).
//
//   build/bench/extract_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true
#include "bench_support.h"

#include "common/jpeg_codec.h"
#include "extract/extraction.h"
#include "extract/processing.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <numeric>
#include <vector>

namespace {

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;
constexpr int kQuality = 90;
constexpr std::uint32_t kSeed = 1;


// The small picture: the large 12 % sky shrunk to 800 x 600 (its glow patches as much narrower as
// its background window), 12.0 % star pixels.
constexpr int kSmallWidth = 800, kSmallHeight = 600;
constexpr nocturo_bench_detail::SkyStyle kSmallDenseSky{1.2, 800, 1335, 28.0, 800.0 / 6000.0};
constexpr int kSmallSky = -1;

struct Picture {
    std::vector<std::uint8_t> jpeg;
    nocturo::WorkImage source, processed, marks;
};

// The working images exist before a draw runs (a load made them), so they are made and touched
// once here.
Picture& picture(int sky) {
    static std::map<int, Picture> pictures;
    auto it = pictures.find(sky);
    if (it != pictures.end()) return it->second;
    Picture q;
    q.jpeg = sky == kSmallSky ? makeNightSkyJpeg(kSmallWidth, kSmallHeight, kQuality, kSeed, kSmallDenseSky)
                              : makeNightSkyJpeg(kWidth, kHeight, kQuality, kSeed, kBenchSkies[sky]);
    q.source = nocturo::jpeg::decodeMemory(q.jpeg.data(), q.jpeg.size());
    q.processed = q.source.clone();
    q.marks = nocturo::WorkImage(q.source.width(), q.source.height());
    q.marks.fill(nocturo::kBlack);
    return pictures.emplace(sky, std::move(q)).first->second;
}

// Pixels that the first pass brightened: every pixel the draw marked (red, blue or green).
double starShare(const Picture& p) {
    std::int64_t marked = 0;
    for (int y = 0; y < p.marks.height(); ++y) {
        const std::uint8_t* row = p.marks.row(y);
        for (int x = 0; x < p.marks.width(); ++x)
            marked += (row[3 * x] | row[3 * x + 1] | row[3 * x + 2]) != 0 ? 1 : 0;
    }
    return 100.0 * static_cast<double>(marked) / (static_cast<double>(p.marks.width()) * p.marks.height());
}

// On a shared machine the smallest of the repetitions is the figure least disturbed by others.
double smallest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }

nocturo::ExtractionParams standardSettings(int threads) {
    nocturo::ExtractionParams params;  // threshold 10, brightness 30, saturation 0, enlarge on
    params.threads = threads;
    return params;
}

int fullDraw(Picture& p, int threads, nocturo::PhaseTimes* times) {
    nocturo::WorkingImages images{p.source, p.processed, p.marks, p.source.width(), p.source.height()};
    return nocturo::ProcessRectangle(
        images, nocturo::fullPictureRect(p.source, 0), standardSettings(threads), [](int) {}, times);
}

void BM_BareDecode(benchmark::State& state) {
    Picture& p = picture(0);
    for (auto _ : state) bareDecode(p.jpeg);
    state.SetLabel("6000x4000 q90");
}
BENCHMARK(BM_BareDecode)->Unit(benchmark::kMillisecond)->ComputeStatistics("min", smallest);

// Decode and draw in the same iteration, so that the ratio is taken under the same machine load;
// the argument picks the sky.
void BM_DrawOverDecode(benchmark::State& state) {
    const int sky = static_cast<int>(state.range(0));
    Picture& p = picture(sky);
    double decodeMs = 0, drawMs = 0;
    nocturo::PhaseTimes times;
    int stars = 0;
    using Clock = std::chrono::steady_clock;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        bareDecode(p.jpeg);
        const auto t1 = Clock::now();
        stars = fullDraw(p, 0, &times);
        const auto t2 = Clock::now();
        decodeMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        drawMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["star_pixels_pct"] = starShare(p);
    state.counters["stars"] = stars;
    state.counters["decode_ms"] = decodeMs / n;
    state.counters["draw_ms"] = drawMs / n;
    state.counters["extract_ms"] = times.extractMs / n;
    state.counters["enlarge_ms"] = times.enlargeMs / n;
    state.counters["count_ms"] = times.countMs / n;
    state.counters["draw_over_decode"] = drawMs / decodeMs;
    state.SetLabel(kBenchSkyNames[sky]);
}
BENCHMARK(BM_DrawOverDecode)
    ->DenseRange(0, 3)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", smallest);

// Processor time of the whole process (every thread), in ms: on a machine shared with other work
// it shows what the draw costs where the wall clock shows mostly the waiting for a core.
double processCpuMs() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const auto ms = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e3 + t.tv_usec / 1e3; };
    return ms(u.ru_utime) + ms(u.ru_stime);
}

// Processor time of the calling thread alone, in ms.
double threadCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// The 800 x 600 sky with 12 % star pixels: its bare decode and its draw in the same iteration, the
// draw as it chooses its threads (two cores) or on the calling thread alone (one core). The first iteration is the process's first draw (its lists' memory is new, its
// other core's thread not yet started); it is reported apart, the ratios are those of the medians
// of the later ones in wall time, and of the sums in processor time (both cores').
void BM_SmallDrawOverDecode(benchmark::State& state) {
    Picture& p = picture(kSmallSky);
    struct Pair {
        std::vector<double> decode, draw, decodeCpu, drawCpu;
    } both, one;
    double firstDrawMs = -1, firstDecodeMs = 0;
    using Clock = std::chrono::steady_clock;
    auto measure = [&](int threads, Pair& into, bool first) {
        // The decode runs on this thread alone; the draw's processor time is the rest of the
        // pair's, so the other core's share of the draw counts even where it falls in the decode.
        const double c0 = processCpuMs(), d0 = threadCpuMs();
        const auto t0 = Clock::now();
        bareDecode(p.jpeg);
        const double d1 = threadCpuMs();
        const auto t1 = Clock::now();
        fullDraw(p, threads, nullptr);
        const auto t2 = Clock::now();
        const double c2 = processCpuMs();
        const double decodeMs = std::chrono::duration<double, std::milli>(t1 - t0).count();
        const double drawMs = std::chrono::duration<double, std::milli>(t2 - t1).count();
        if (first) {
            firstDrawMs = drawMs;
            firstDecodeMs = decodeMs;
            return;
        }
        into.decode.push_back(decodeMs);
        into.draw.push_back(drawMs);
        into.decodeCpu.push_back(d1 - d0);
        into.drawCpu.push_back(c2 - c0 - (d1 - d0));
    };
    // Blocks of ten of each kind in turn: the kernel adds the other thread's processor time to the
    // process's figure only now and then, so a block's first pair may take some of the last
    // block's.
    int pair = 0;
    for (auto _ : state) {
        if (pair / 10 % 2 == 0)
            measure(0, both, pair == 0);
        else
            measure(1, one, false);
        ++pair;
    }
    auto sum = [](const std::vector<double>& v) { return std::accumulate(v.begin(), v.end(), 0.0); };
    state.counters["star_pixels_pct"] = starShare(p);
    state.counters["decode_ms"] = median(both.decode);
    state.counters["draw_ms"] = median(both.draw);
    state.counters["draw_over_decode"] = median(both.draw) / median(both.decode);
    state.counters["draw_over_decode_cpu"] = sum(both.drawCpu) / sum(both.decodeCpu);
    state.counters["one_core_over_decode"] = median(one.draw) / median(one.decode);
    state.counters["one_core_over_decode_cpu"] = sum(one.drawCpu) / sum(one.decodeCpu);
    state.counters["first_draw_over_decode"] = firstDrawMs / firstDecodeMs;
    state.SetLabel("800x600 dense-12%");
}
BENCHMARK(BM_SmallDrawOverDecode)->Unit(benchmark::kMillisecond)->Iterations(121);

// The phases of the draw on each sky on the calling thread alone (threads 1) and on two
// (threads 0): what each costs, and what the second core gives back.
void BM_DrawPhases(benchmark::State& state) {
    const int sky = static_cast<int>(state.range(0));
    Picture& p = picture(sky);
    nocturo::PhaseTimes times;
    int stars = 0;
    for (auto _ : state) stars = fullDraw(p, static_cast<int>(state.range(1)), &times);
    const double n = static_cast<double>(state.iterations());
    state.counters["stars"] = stars;
    state.counters["extract_ms"] = times.extractMs / n;
    state.counters["enlarge_ms"] = times.enlargeMs / n;
    state.counters["count_ms"] = times.countMs / n;
    state.SetLabel(sky == kSmallSky ? "800x600 dense-12%" : kBenchSkyNames[sky]);
}
BENCHMARK(BM_DrawPhases)
    ->ArgsProduct({{kSmallSky, 0, 2, 3}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", smallest);

}  // namespace
