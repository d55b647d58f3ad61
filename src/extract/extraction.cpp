// A draw from the clearing of the marks on: the first pass, the enlargement and the count, on
// one thread or two. The pieces live in files of their own; this is their order.
#include "extract/extraction.h"

#include "common/other_core.h"
#include "extract/draw_memory.h"
#include "extract/enlargement.h"
#include "extract/first_pass.h"
#include "extract/region_count.h"
#include "extract/run_labels.h"

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

namespace nocturo {

namespace {

using namespace extract;
using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void checkImages(const WorkingImages& images, const ProcRect& r) {
    const WorkImage& src = images.SourceImage;
    const WorkImage& proc = images.ProcessedImage;
    const WorkImage& marks = images.MarkImage;
    auto fail = [](const char* why) { throw std::invalid_argument(std::string("ExtractStars: ") + why); };
    if (src.isNull() || proc.isNull() || marks.isNull()) fail("an image is missing");
    if (src.width() != proc.width() || src.height() != proc.height())
        fail("the source and processed images differ in size");
    if (marks.width() != images.WorkWidth || marks.height() != images.WorkHeight || images.WorkWidth != proc.width() ||
        images.WorkHeight > proc.height())
        fail("the mark image does not match the picture");
    if (r.ProcLeft < 0 || r.ProcLeft > r.ProcRight || r.ProcRight >= images.WorkWidth || r.ProcTop < 0 ||
        r.ProcTop > r.ProcBottom || r.ProcBottom >= images.WorkHeight)
        fail("the processing rectangle is not inside the picture");
}

std::int64_t pixelsOf(const ProcRect& rect) {
    return static_cast<std::int64_t>(rect.ProcBottom - rect.ProcTop + 1) * (rect.ProcRight - rect.ProcLeft + 1);
}

// Threads of the first pass: two when the machine has them, unless asked, from a rectangle of
// about 400 x 300 on (the other core's thread waits parked, so a hand-over costs microseconds;
// below that the rows are too few to share).
int passThreads(const ExtractionParams& params, const ProcRect& rect) {
    int threads = params.threads;
    if (threads <= 0)
        threads = (pixelsOf(rect) >= (1 << 17) && rect.ProcBottom - rect.ProcTop + 1 >= 64 &&
                   std::thread::hardware_concurrency() >= 2)
                      ? 2
                      : 1;
    return std::clamp(threads, 1, 2);
}

int run(const WorkingImages& images, const ProcRect& rect, const ExtractionParams& params,
        const ProgressCallback& progress, PhaseTimes* times, bool copyRows, StarCollector* stars) {
    checkImages(images, rect);
    checkCollector(stars, images.WorkWidth, images.WorkHeight);
    const Clock::time_point start = Clock::now();
    Pass P;
    setUpPass(P, images, rect, params, copyRows);
    const bool backgroundOnly = params.BackgroundOnlyMode != 0;
    const int rows = rect.ProcBottom - rect.ProcTop + 1;
    const RowFunction rowFn = pickRowFunction(P, backgroundOnly, params.SpecifiedColourMode);
    std::vector<std::uint8_t> rowFlags(static_cast<std::size_t>(rows), 0);
    DrawLists& lists = drawLists();
    lists.mine.clear();
    lists.theirs.clear();
    lists.mine.id = 0;
    lists.theirs.id = 1;
    lists.merged.clear();
    reserveLists(lists, static_cast<std::size_t>(rows) * static_cast<std::size_t>(rect.ProcRight - rect.ProcLeft + 1),
                 static_cast<std::size_t>(rows));
    // When the rectangle covers the whole mark image, the runs just marked are its only pixels
    // that are not black: labelling them is the whole count. A star list needs each star's
    // pixels, which the fills of the scanning count report.
    const bool whole = !stars && rect.ProcLeft == 0 && rect.ProcTop == 0 && rect.ProcRight == images.WorkWidth - 1 &&
                       rect.ProcBottom == images.WorkHeight - 1 && &images.MarkImage != &images.ProcessedImage;
    if (whole) {
        lists.rowRuns.assign(static_cast<std::size_t>(rows), RowRuns{});
        P.wholeMarks = true;
        P.rowRuns = lists.rowRuns.data();
    }
    const int threads = passThreads(params, rect);
    const std::vector<StarPixel>& centres = runFirstPass(P, rowFn, threads, lists, rowFlags, progress);
    if (times) times->extractMs += msSince(start);

    // The count reads and writes only the mark image, the enlargement only the processed one:
    // with two threads the count runs beside the enlargement. A full-picture draw's count was made
    // by the first pass but for the borders of its chunks.
    RowSink* const sinks[2] = {&lists.mine, &lists.theirs};
    int count = 0;
    std::int64_t listed = 0;
    if (P.recordCentres)
        for (std::uint8_t f : rowFlags) listed += (f & kRowOverflow) ? 1 : 0;
    // Below two million pixels the cutting into many bands costs more than it evens out: two.
    if (whole && threads == 2 && listed > 0) {
        const Clock::time_point enlargeStart = Clock::now();
        enlargeInBands(
            P, centres, rowFlags, pixelsOf(rect) >= kOtherCorePixels ? kMaxBands : 2,
            [&] { count = finishLabels(P, sinks, rows); }, progress);
        if (times) times->enlargeMs += msSince(enlargeStart);
        return count;
    }
    if (whole) {
        const Clock::time_point countStart = Clock::now();
        count = finishLabels(P, sinks, rows);
        if (times) times->countMs += msSince(countStart);
    }
    auto countNow = [&] { return CountStars(images.MarkImage, images.WorkWidth, images.WorkHeight, stars); };
    std::optional<OtherCore> counter;
    if (!whole && threads == 2 && listed > 0 && &images.MarkImage != &images.ProcessedImage)
        counter.emplace([&] { count = countNow(); });

    const Clock::time_point enlargeStart = Clock::now();
    enlargeListedRows(P, centres, rowFlags, listed, progress);
    if (times) times->enlargeMs += msSince(enlargeStart);

    // The count's time is what it adds after the enlargement.
    const Clock::time_point countStart = Clock::now();
    if (counter)
        counter->join();
    else if (!whole)
        count = countNow();
    if (times) times->countMs += msSince(countStart);
    return count;
}

}  // namespace

int ExtractStars(const WorkingImages& images, const ProcRect& rect, const ExtractionParams& params,
                 const ProgressCallback& progress, PhaseTimes* times, StarCollector* stars) {
    return run(images, rect, params, progress, times, false, stars);
}

namespace detail {
int extractWithCopy(const WorkingImages& images, const ProcRect& rect, const ExtractionParams& params,
                    const ProgressCallback& progress, PhaseTimes* times, StarCollector* stars) {
    return run(images, rect, params, progress, times, true, stars);
}
}  // namespace detail

}  // namespace nocturo
