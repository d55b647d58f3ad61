#include "extract/enlargement.h"

#include "common/other_core.h"
#include "extract/colour_model.h"
#include "extract/colour_round_trip.h"
#include "extract/colour_rounding.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>

namespace nocturo::extract {

namespace {

// A centre with its source bytes.
StarPixel centreAt(const Pass& P, int x, int y) {
    const std::uint8_t* sp = P.source->row(y) + 3 * static_cast<std::ptrdiff_t>(x);
    return {y, x, sp[0], sp[1], sp[2]};
}

// How many centres ahead the neighbourhoods are asked for.
constexpr std::size_t kPrefetchAhead = 8;

// The processed pixels of a centre's neighbourhood asked for ahead of their turn: the first pass
// wrote them out past the cache, and the enlargement waits on every miss otherwise.
inline void prefetchNeighbourhood(const Pass& P, const StarPixel& c) {
    const std::ptrdiff_t at = 3 * static_cast<std::ptrdiff_t>(std::max(c.x - 1, 0));
    for (int r = std::max(c.y - 1, P.rect.ProcTop); r <= std::min(c.y + 1, P.rect.ProcBottom); ++r)
        __builtin_prefetch(P.processed->row(r) + at, 1);
}

// Spreads the excess of a centre over its 3 x 3 neighbourhood inside the rectangle, columns outer
// and rows inner, each neighbour taking the centre's hue and saturation.
void enlargeCentre(const Pass& P, const StarPixel& centre) {
    const int x = centre.x, y = centre.y;
    PixelRegister reg;
    reg.PixelRed = centre.R;
    reg.PixelGreen = centre.G;
    reg.PixelBlue = centre.B;
    reg.RgbToHsv();
    reg.PixelValue = addStored(reg.PixelValue, P.steps.brightness);
    const float hue = reg.PixelHue;
    const float excess = static_cast<float>(static_cast<double>(reg.PixelValue) - 1.0);
    float saturation = addStored(reg.PixelSaturation, P.steps.saturation);
    if (saturation > 1.0f) saturation = 1.0f;
    if (saturation < 0.0f) saturation = 0.0f;
    if (!(excess > 0.0f)) return;

    // HsvToRgb of every neighbour has the centre's hue and saturation: its sector, f and the
    // factors of p, q and t (each the same double as the conversion computes) are taken once.
    // The hue lies in 0..360, so the sector in 0..5.
    const double sectorReal = static_cast<double>(hue) / 60.0;
    const std::int64_t sector = static_cast<std::int64_t>(std::trunc(sectorReal)) % 6;
    const double fd = static_cast<double>(static_cast<float>(sectorReal - static_cast<double>(sector)));
    const double sd = static_cast<double>(saturation);
    const double pFactor = 1.0 - sd, qFactor = 1.0 - fd * sd, tFactor = 1.0 - (1.0 - fd) * sd;
    const double direct = static_cast<double>(excess) * 0.5, diagonal = static_cast<double>(excess) * 0.35;
    const double bStep = static_cast<double>(P.steps.brightness);
    const double* over255 = byteOver255();
    // The values lie within 0..1 here, well inside the range of the rounding.
    auto channel = [](double v) {
        return static_cast<std::uint8_t>(static_cast<std::int32_t>(colour_rounding::roundHalfEven(v * 255.0)));
    };

    const int left = std::max(x - 1, P.rect.ProcLeft), right = std::min(x + 1, P.rect.ProcRight);
    const int top = std::max(y - 1, P.rect.ProcTop), bottom = std::min(y + 1, P.rect.ProcBottom);
    for (int c = left; c <= right; ++c) {
        for (int r = top; r <= bottom; ++r) {
            std::uint8_t* px = P.processed->row(r) + 3 * static_cast<std::ptrdiff_t>(c);
            // Only the value of the neighbour is kept: the largest channel / 255, which is what
            // RgbToHsv stores (the division is monotonic, so the largest float is its float).
            float value = static_cast<float>(over255[std::max({px[0], px[1], px[2]})] + bStep +
                                             ((c == x || r == y) ? direct : diagonal));
            if (value > 1.0f) value = 1.0f;
            const double v = static_cast<double>(value);
            const std::uint8_t pi = channel(static_cast<double>(static_cast<float>(pFactor * v)));
            const std::uint8_t qi = channel(static_cast<double>(static_cast<float>(qFactor * v)));
            const std::uint8_t ti = channel(static_cast<double>(static_cast<float>(tFactor * v)));
            const std::uint8_t vi = channel(v);
            std::uint8_t R = 0, G = 0, B = 0;
            colour_rounding::sectorChannels(sector, vi, pi, qi, ti, R, G, B);
            px[0] = B;
            px[1] = G;
            px[2] = R;
        }
    }
}

// The centres of the listed rows in scan order, the rectangle's last column included.
void listCentres(const Pass& P, const std::vector<StarPixel>& centres, const std::vector<std::uint8_t>& rowFlags,
                 std::vector<StarPixel>& all) {
    all.clear();
    all.reserve(centres.size() + rowFlags.size());
    std::size_t next = 0;
    for (std::size_t r = 0; r < rowFlags.size(); ++r) {
        const int y = P.rect.ProcTop + static_cast<int>(r);
        const std::size_t from = next;
        while (next < centres.size() && centres[next].y == y) ++next;
        if (!(rowFlags[r] & kRowOverflow)) continue;
        all.insert(all.end(), centres.begin() + static_cast<std::ptrdiff_t>(from),
                   centres.begin() + static_cast<std::ptrdiff_t>(next));
        if (rowFlags[r] & kRightCentre) all.push_back(centreAt(P, P.rect.ProcRight, y));
    }
}

}  // namespace

void enlargeListedRows(const Pass& P, const std::vector<StarPixel>& centres, const std::vector<std::uint8_t>& rowFlags,
                       std::int64_t listed, const ProgressCallback& progress) {
    const int top = P.rect.ProcTop, bottom = P.rect.ProcBottom;
    std::int64_t position = 0;
    std::size_t next = 0;
    int lastProgress = -1;
    for (int y = top; y <= bottom && listed > 0; ++y) {
        const std::uint8_t f = rowFlags[static_cast<std::size_t>(y - top)];
        while (next < centres.size() && centres[next].y < y) ++next;
        if (!(f & kRowOverflow)) continue;
        ++position;
        if (progress) {
            const int value = progressPercent(position, listed);
            if (value != lastProgress) {
                lastProgress = value;
                progress(value);
            }
        }
        for (; next < centres.size() && centres[next].y == y; ++next) {
            if (next + kPrefetchAhead < centres.size()) prefetchNeighbourhood(P, centres[next + kPrefetchAhead]);
            enlargeCentre(P, centres[next]);
        }
        if (f & kRightCentre) enlargeCentre(P, centreAt(P, P.rect.ProcRight, y));
    }
}

// Two centres interact when their 3 x 3 neighbourhoods share a pixel: |dx| <= 2 and |dy| <= 2.
// Centres that do not interact touch different pixels, so their order does not matter: bands
// that touch different pixels may run on either thread, each band's centres in scan order, and
// the pixels come out as from one pass in scan order.
void enlargeInBands(const Pass& P, const std::vector<StarPixel>& centres, const std::vector<std::uint8_t>& rowFlags,
                    int wanted, const std::function<void()>& otherFirst, const ProgressCallback& progress) {
    thread_local std::vector<StarPixel> allCentres;
    thread_local detail::EnlargementBands bandsOf;
    std::vector<StarPixel>& all = allCentres;
    detail::EnlargementBands& bands = bandsOf;
    // Each band once, the calling thread from the top, the other (once its first task is done)
    // from the bottom. The bands are cut while that task runs.
    std::vector<std::atomic<bool>> claimed(kMaxBands);
    for (auto& c : claimed) c.store(false, std::memory_order_relaxed);
    std::atomic<int> bandsDone{0};
    std::atomic<bool> bandsReady{false};
    auto bandCount = [&] { return static_cast<int>(bands.first.size()); };
    auto runBand = [&](int b) {
        if (claimed[static_cast<std::size_t>(b)].exchange(true, std::memory_order_relaxed)) return;
        const std::size_t from = bands.first[static_cast<std::size_t>(b)], to = bands.last[static_cast<std::size_t>(b)];
        for (std::size_t i = from; i < to; ++i) {
            if (i + kPrefetchAhead < to) prefetchNeighbourhood(P, all[i + kPrefetchAhead]);
            if (bands.band[i] == b) enlargeCentre(P, all[i]);
        }
        bandsDone.fetch_add(1, std::memory_order_relaxed);
    };
    OtherCore worker([&] {
        otherFirst();
        while (!bandsReady.load(std::memory_order_acquire)) std::this_thread::yield();
        for (int b = bandCount() - 1; b >= 0; --b) runBand(b);
    });
    try {
        listCentres(P, centres, rowFlags, all);
        cutBands(all, std::clamp(wanted, 1, kMaxBands), bands);
    } catch (...) {
        bands.first.clear();  // the other thread has nothing to wait for
        bands.last.clear();
        bandsReady.store(true, std::memory_order_release);
        throw;
    }
    bandsReady.store(true, std::memory_order_release);
    // The enlargement starts its own climb from 0 here: the other thread may run every band
    // before this one reports the first, and the bar would never show the second phase.
    int lastProgress = 0;
    if (progress) progress(0);
    for (int b = 0; b < bandCount(); ++b) {
        runBand(b);
        const int value = progressPercent(bandsDone.load(std::memory_order_relaxed), bandCount());
        if (progress && value > lastProgress) {
            lastProgress = value;
            progress(value);
        }
    }
    worker.join();
    if (progress && lastProgress != 100) progress(100);
}

}  // namespace nocturo::extract
