// Saving a 24-megapixel picture with a camera's EXIF, plain and inverted, against the former path
// in the same run: a whole inverted copy of the picture, and a thumbnail from Qt's smooth scaling.
//
//   build/bench/saving_bench --benchmark_min_time=1

#include "exif/exif_info.h"
#include "exif/thumbnail_codec.h"
#include "extract/saving.h"

#include "bench_support.h"

#include <benchmark/benchmark.h>

#include <QImage>

#include <filesystem>
#include <memory>

using namespace nocturo;

namespace {

const WorkImage& picture() {
    static const WorkImage image = [] {
        const std::vector<std::uint8_t> jpeg = makeNightSkyJpeg(6000, 4000, 90, 1);
        return jpeg::decodeMemory(jpeg.data(), jpeg.size());
    }();
    return image;
}

const TExifInfo& camera() {
    static const std::unique_ptr<TExifInfo> info = [] {
        auto i = std::make_unique<TExifInfo>();
        // __FILE__ is relative to the folder of the build where the executable lies.
        const std::filesystem::path source = std::filesystem::canonical("/proc/self/exe").parent_path() / __FILE__;
        const std::filesystem::path canon = source.parent_path().parent_path() / "tests/fixtures/exif/Canon_40D.jpg";
        i->setImageFileName(QString::fromStdString(canon.string()));
        return i;
    }();
    return *info;
}

// The former SavedJpegBytes: the inverted copy, and the thumbnail scaled by Qt from it.
QByteArray copyPath(const WorkImage& processed, bool invert, const SaveExif& exif) {
    const WorkImage inverted = invert ? SavedPicture(processed, true) : WorkImage();
    const WorkImage& saved = invert ? inverted : processed;
    const QByteArray bare = jpeg::encode(saved, 90);
    const std::unique_ptr<TExifInfo> info = SavedExifInfo(exif, saved.width(), saved.height());
    const QImage thumb = saved.wrap().scaled(160, 106, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return info->InsertExif(bare, encodeThumbnailJpeg(thumb));
}

// Mean seconds per save of the former path, by invert, for the ratio of the new one.
double copyPathSeconds[2] = {0, 0};

void BM_SaveFormerPath(benchmark::State& state) {
    const bool invert = state.range(0) != 0;
    if (camera().Entrys().Count() == 0) {
        state.SkipWithError("Canon_40D.jpg fixture not found");
        return;
    }
    SaveExif exif;
    exif.source = &camera();
    copyPathSeconds[invert] =
        meanWallSeconds(state, [&] { benchmark::DoNotOptimize(copyPath(picture(), invert, exif).constData()); });
}
BENCHMARK(BM_SaveFormerPath)->ArgName("invert")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// SavedJpegBytes; "times_faster" is against the former path above.
void BM_SavedJpegBytes(benchmark::State& state) {
    const bool invert = state.range(0) != 0;
    SaveExif exif;
    exif.source = &camera();
    const double seconds = meanWallSeconds(
        state, [&] { benchmark::DoNotOptimize(SavedJpegBytes(picture(), invert, 90, exif).constData()); });
    if (copyPathSeconds[invert] > 0) state.counters["times_faster"] = copyPathSeconds[invert] / seconds;
}
BENCHMARK(BM_SavedJpegBytes)->ArgName("invert")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
