// The picture decoders of other formats on pictures of a camera's size:
//   build/bench/formats_bench --benchmark_filter=RawHalfVsFull    half-size RAW development against
//                                                                 full size, in one run (>= 3 x)
//   build/bench/formats_bench --benchmark_filter=RawVsDcrawEmu    our 24 MP DNG development against
//                                                                 LibRaw's own dcraw_emu (<= 1.5 x)
//   build/bench/formats_bench --benchmark_filter=FitsStretchVsLinear  the automatic stretch against a
//                                                                 linear scale of the same FITS
//   build/bench/formats_bench --benchmark_filter=FitsVsJpeg       a 24 MP 16-bit FITS, stretched,
//                                                                 against a bare JPEG decode (<= 1.5 x)
//   build/bench/formats_bench --benchmark_filter=HeicVsLibheif    the 12 MP iPhone HEIC into the
//                                                                 working image against libheif's
//                                                                 decode alone (<= 1.2 x)
// Both figures of a pair are taken in every iteration, one after the other, and the counters are
// the medians of the iterations and their ratio. RawVsDcrawEmu runs LibRaw's dcraw_emu as a
// separate process (`sudo apt install libraw-bin`) and is skipped without it.
#include "bench_support.h"
#include "formats/picture_decoder.h"
#include "support/dng_writer.h"

#include <benchmark/benchmark.h>
#include <fitsio.h>
#include <libheif/heif.h>

#include <QFile>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kW = 6000, kH = 4000;  // a 24-megapixel sensor

std::string scratch(const char* name) {
    std::filesystem::create_directories("/tmp/nocturo-bench");
    return std::string("/tmp/nocturo-bench/") + name;
}

// A dark noisy sky with stars as a 16-bit sample plane (the mosaic of a RAW, or a FITS frame).
std::vector<std::uint16_t> skySamples() {
    std::vector<std::uint16_t> v(static_cast<std::size_t>(kW) * kH);
    std::mt19937 rng(3);
    std::normal_distribution<float> sky(2000, 60);
    for (auto& s : v) s = static_cast<std::uint16_t>(std::clamp(sky(rng), 0.0f, 65535.0f));
    for (std::size_t i = 0; i < v.size(); i += 7919) v[i] = 60000;
    return v;
}

QByteArray rawDng() {
    const std::string path = scratch("sky.dng");
    if (!std::filesystem::exists(path)) {
        const std::vector<std::uint16_t> samples = skySamples();
        if (!nocturo::testing::writeCfaDng(path, kW, kH,
                                           [&](int x, int y) { return samples[static_cast<std::size_t>(y) * kW + x]; }))
            throw std::runtime_error("cannot write " + path);
    }
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

QByteArray skyFits() {
    const std::string path = scratch("sky.fits");
    if (!std::filesystem::exists(path)) {
        std::vector<std::uint16_t> samples = skySamples();
        fitsfile* f = nullptr;
        int status = 0;
        long naxes[2] = {kW, kH};
        fits_create_file(&f, ("!" + path).c_str(), &status);
        fits_create_img(f, USHORT_IMG, 2, naxes, &status);
        fits_write_img(f, TUSHORT, 1, static_cast<LONGLONG>(samples.size()), samples.data(), &status);
        fits_close_file(f, &status);
    }
    QFile f(QString::fromStdString(path));
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Times `base` and `other` alternately in every iteration; reports both medians and their ratio.
void pair(benchmark::State& state, const char* baseName, const char* otherName, const std::function<void()>& base,
          const std::function<void()>& other) {
    std::vector<double> a, b;
    for (auto _ : state) {
        for (int k = 0; k < 2; ++k) {
            const auto t0 = std::chrono::steady_clock::now();
            (k == 0 ? base : other)();
            const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            (k == 0 ? a : b).push_back(ms);
        }
    }
    state.counters[baseName] = median(a);
    state.counters[otherName] = median(b);
    state.counters["ratio"] = median(b) / median(a);
}

void BM_RawHalfVsFull(benchmark::State& state) {
    const QByteArray dng = rawDng();
    nocturo::formats::DecodeOptions full, half;
    half.wantedLongSide = 2000;
    pair(
        state, "full_ms", "half_ms", [&] { benchmark::DoNotOptimize(nocturo::formats::decodePicture(dng, full)); },
        [&] { benchmark::DoNotOptimize(nocturo::formats::decodePicture(dng, half)); });
}
BENCHMARK(BM_RawHalfVsFull)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FitsStretchVsLinear(benchmark::State& state) {
    const QByteArray fits = skyFits();
    nocturo::formats::DecodeOptions linear, stretch;
    linear.tone = nocturo::formats::ToneMapping::Linear;
    stretch.tone = nocturo::formats::ToneMapping::Stretch;
    pair(
        state, "linear_ms", "stretch_ms",
        [&] { benchmark::DoNotOptimize(nocturo::formats::decodePicture(fits, linear)); },
        [&] { benchmark::DoNotOptimize(nocturo::formats::decodePicture(fits, stretch)); });
}
BENCHMARK(BM_FitsStretchVsLinear)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FitsVsJpeg(benchmark::State& state) {
    const QByteArray fits = skyFits();
    const std::vector<std::uint8_t> jpeg = makeNightSkyJpeg(kW, kH, 90, 1);
    nocturo::formats::DecodeOptions stretch;
    stretch.tone = nocturo::formats::ToneMapping::Stretch;
    pair(
        state, "jpeg_ms", "fits_stretch_ms", [&] { bareDecode(jpeg); },
        [&] { benchmark::DoNotOptimize(nocturo::formats::decodePicture(fits, stretch)); });
}
BENCHMARK(BM_FitsVsJpeg)->Unit(benchmark::kMillisecond)->Iterations(7);

// LibRaw's dcraw_emu with the output our development makes: camera white balance (-w), sRGB
// (-o 1), 8 bits (no -4/-6), AHD interpolation (-q 3, LibRaw's default as ours), written as a TIFF
// (-T, beside the DNG) that is then not read.
void BM_RawVsDcrawEmu(benchmark::State& state) {
    if (std::system("command -v dcraw_emu >/dev/null 2>&1") != 0) {
        state.SkipWithError("dcraw_emu not installed (sudo apt install libraw-bin)");
        return;
    }
    const QByteArray dng = rawDng();
    const std::string path = scratch("sky.dng");
    const std::string command = "dcraw_emu -w -o 1 -q 3 -T " + path;
    pair(
        state, "dcraw_emu_ms", "ours_ms",
        [&] {
            if (std::system(command.c_str()) != 0) throw std::runtime_error("dcraw_emu failed");
        },
        [&] { benchmark::DoNotOptimize(nocturo::formats::decodePictureFile(QString::fromStdString(path))); });
}
BENCHMARK(BM_RawVsDcrawEmu)->Unit(benchmark::kMillisecond)->Iterations(5);

// libheif's own decode of the primary picture to interleaved RGB, from the same bytes in memory.
void heifDecodeAlone(const QByteArray& bytes) {
    heif_context* context = heif_context_alloc();
    heif_context_read_from_memory_without_copy(context, bytes.constData(), static_cast<std::size_t>(bytes.size()),
                                               nullptr);
    heif_image_handle* handle = nullptr;
    heif_context_get_primary_image_handle(context, &handle);
    heif_image* image = nullptr;
    const heif_error e = heif_decode_image(handle, &image, heif_colorspace_RGB, heif_chroma_interleaved_RGB, nullptr);
    if (e.code != heif_error_Ok) throw std::runtime_error(e.message);
    heif_image_release(image);
    heif_image_handle_release(handle);
    heif_context_free(context);
}

void BM_HeicVsLibheif(benchmark::State& state) {
    // The source tree from this file's name (relative to where it was compiled) or from the
    // program's place in build/bench.
    const std::filesystem::path fixture = "tests/fixtures/formats/iphone_13_pro_max.HEIC";
    QFile f(QString::fromStdString((std::filesystem::path(__FILE__).parent_path().parent_path() / fixture).string()));
    if (!f.exists())
        f.setFileName(QString::fromStdString(
            (std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path().parent_path() / fixture)
                .string()));
    if (!f.open(QIODevice::ReadOnly)) {
        state.SkipWithError("the iPhone HEIC fixture is missing");
        return;
    }
    const QByteArray heic = f.readAll();
    pair(
        state, "libheif_ms", "ours_ms", [&] { heifDecodeAlone(heic); },
        [&] { benchmark::DoNotOptimize(nocturo::formats::decodePicture(heic)); });
}
BENCHMARK(BM_HeicVsLibheif)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
