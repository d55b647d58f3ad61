// The set-up of the first pass and its rows on one or two threads.
#include "extract/first_pass.h"

#include "common/other_core.h"
#include "extract/colour_round_trip.h"
#include "extract/run_labels.h"
#include "extract/streaming_memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <iterator>

namespace nocturo::extract {

namespace {

// The block copy of ProcessRectangle: the rows of the block outside the rectangle at once.
void setUpCopy(Pass& P, const WorkingImages& images, const ProcRect& rect) {
    // The block's right and bottom are exclusive ends: start plus size, clamped to the image and
    // summed in 64 bits. For example, ProcLeft 10 with ProcWidth 100 on an 80-pixel-wide image
    // gives right = 80.
    const WorkImage& src = images.SourceImage;
    RowCopy& c = P.copy;
    c.on = true;
    c.left = std::max(rect.ProcLeft, 0);
    c.right = static_cast<int>(
        std::min<std::int64_t>(static_cast<std::int64_t>(rect.ProcLeft) + rect.ProcWidth, src.width()));
    c.top = std::max(rect.ProcTop, 0);
    c.bottom = static_cast<int>(
        std::min<std::int64_t>(static_cast<std::int64_t>(rect.ProcTop) + rect.ProcHeight, src.height()));
    // With an empty block no rows are copied, but c.on stays set with these bounds.
    if (c.right <= c.left) return;
    const std::size_t bytes = 3 * static_cast<std::size_t>(c.right - c.left);
    for (int y = c.top; y < c.bottom; ++y) {
        // Rows of the rectangle are skipped here; a row function copies a covered row itself just
        // before writing it.
        if (y >= rect.ProcTop && y <= rect.ProcBottom) continue;
        std::memcpy(images.ProcessedImage.row(y) + 3 * static_cast<std::ptrdiff_t>(c.left),
                    src.row(y) + 3 * static_cast<std::ptrdiff_t>(c.left), bytes);
    }
}

}  // namespace

void setUpPass(Pass& P, const WorkingImages& images, const ProcRect& rect, const ExtractionParams& params,
               bool copyRows) {
    P.source = &images.SourceImage;
    P.processed = &images.ProcessedImage;
    P.marks = &images.MarkImage;
    P.rect = rect;
    P.width = images.ProcessedImage.width();
    P.halfWindow = P.width / kWindowWidthDivisor;
    // The last window start: a window of 2k + 1 pixels starting there ends at column width - 2 or
    // before, and it is 0 on rows too narrow for one.
    P.maxWindowStart = std::max(P.width - 2 - 2 * P.halfWindow, 0);
    P.steps.brightness = static_cast<float>(static_cast<double>(params.BrightnessPercent) / 100.0);
    P.steps.saturation = static_cast<float>(static_cast<double>(params.SaturationPercent) / 100.0);
    // Walks down from 255 and stops at the first byte that no longer goes above 1, so overflowFrom
    // is the lowest overflowing byte. With brightness 50%, 128 gives about 1.002 and 127 about
    // 0.998, so it is 128.
    for (int v = 255; v >= 0 && addStored(static_cast<float>(byteOver255()[v]), P.steps.brightness) > 1.0f; --v)
        P.overflowFrom = v;
    // Stored blue, green, red, the byte order of a pixel in the rows.
    P.specifiedColour = {static_cast<std::uint8_t>(colorBlue(params.ExtractionColor)),
                         static_cast<std::uint8_t>(colorGreen(params.ExtractionColor)),
                         static_cast<std::uint8_t>(colorRed(params.ExtractionColor))};
    P.recordCentres = params.EnlargeBrightStars && params.BackgroundOnlyMode == 0;
    const std::int64_t d = 2 * static_cast<std::int64_t>(P.halfWindow) + 1;
    const std::int64_t T = params.StarThreshold;
    P.threshold = params.StarThreshold;
#if defined(NOCTURO_AVX2_CODE)
    // The vector lanes are 32 bits: (v - T) x d and the window sums must fit.
    P.avx2Rows = params.vectorised && cpuHasAvx2() && (std::abs(T) + 256) * d < (std::int64_t{1} << 30) &&
                 P.width >= 64 && rect.ProcRight - rect.ProcLeft >= 16;
#endif
    // A window sum S of d pixels passes when S < (v - T) d, i.e. its mean is below v - T, with no
    // division. For example, T = 20 and d = 5 give brighter[100] = 400.
    for (int v = 0; v < 256; ++v) {
        P.brighter[v] = (v - T) * d;
        P.darker[v] = (v + T + 1) * d;
    }
    if (copyRows) setUpCopy(P, images, rect);
}

const std::vector<StarPixel>& runFirstPass(const Pass& P, RowFunction rowFn, int threads, DrawLists& lists,
                                           std::vector<std::uint8_t>& rowFlags, const ProgressCallback& progress) {
    const int top = P.rect.ProcTop, bottom = P.rect.ProcBottom;
    const int rows = bottom - top + 1;
    int lastProgress = -1;
    auto report = [&](int y) {
        if (!progress) return;
        const int value = progressPercent(y - top, bottom - top);
        if (value > lastProgress) {
            lastProgress = value;
            progress(value);
        }
    };
    // A single row, or one thread, runs in order on the calling thread, and the centres stay in
    // lists.mine.
    if (threads == 1 || rows < 2) {
        for (int y = top; y <= bottom; ++y) {
            report(y);
            rowFlags[static_cast<std::size_t>(y - top)] = rowFn(P, y, lists.mine);
        }
        publishStores();
        return lists.mine.centres;
    }
    std::atomic<int> nextChunk{0};
    auto work = [&](RowSink& out, bool reporting) {
        for (;;) {
            // Each fetch_add hands out a distinct chunk; the rows are independent, so relaxed
            // order is enough, and join() orders the results before they are read.
            const int chunk = nextChunk.fetch_add(1, std::memory_order_relaxed);
            const int first = top + chunk * kChunkRows;
            if (first > bottom) break;
            const int last = std::min(bottom, first + kChunkRows - 1);
            for (int y = first; y <= last; ++y) {
                if (reporting) report(y);
                rowFlags[static_cast<std::size_t>(y - top)] = rowFn(P, y, out);
            }
        }
        publishStores();
    };
    // Pushes the counter past every chunk, so both loops end after their current chunk; it is used
    // when either side fails.
    auto stop = [&] { nextChunk.store(rows, std::memory_order_relaxed); };
    // The first row's value whichever thread takes it, so that the bar starts at 0.
    report(top);
    OtherCore worker([&] { work(lists.theirs, false); }, stop);
    try {
        work(lists.mine, true);
    } catch (...) {
        stop();
        throw;
    }
    worker.join();
    // Reports the last row once both threads are done, so the bar ends at 100.
    report(bottom);
    // Each thread took its rows in increasing order, so both lists are sorted already.
    std::vector<StarPixel>& merged = lists.merged;
    merged.reserve(lists.mine.centres.size() + lists.theirs.centres.size());
    // Each row belongs to one chunk and one thread, so merging the two sorted lists keeps scan
    // order.
    std::merge(lists.mine.centres.begin(), lists.mine.centres.end(), lists.theirs.centres.begin(),
               lists.theirs.centres.end(), std::back_inserter(merged));
    return merged;
}

}  // namespace nocturo::extract
