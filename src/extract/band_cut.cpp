// The enlargement shared between two threads: the centres are cut into bands of rows, and a
// centre below a cut that is joined to the band above through interacting centres goes with that
// band.
#include "extract/enlargement.h"
#include "extract/run_labels.h"

#include <algorithm>
#include <climits>

namespace nocturo::extract {

namespace {

using Bands = detail::EnlargementBands;

// The index of the first centre at or below row y.
std::size_t firstOfRow(const std::vector<StarPixel>& all, int y) {
    return static_cast<std::size_t>(std::lower_bound(all.begin(), all.end(), StarPixel{y, INT32_MIN}) - all.begin());
}

// Cuts at rows that share the centres evenly, each at least three rows below the last; every
// centre goes to the band of the last cut above it.
std::vector<int> evenCuts(const std::vector<StarPixel>& all, int wanted, Bands& out) {
    const std::size_t n = all.size();
    std::vector<int> cuts;
    for (int j = 1; j < wanted; ++j) {
        const int row = all[n * static_cast<std::size_t>(j) / static_cast<std::size_t>(wanted)].y;
        if (row > all.front().y + 2 && (cuts.empty() || row > cuts.back() + 2)) cuts.push_back(row);
    }
    for (std::size_t j = 0; j < cuts.size(); ++j)
        for (std::size_t i = firstOfRow(all, cuts[j]); i < n; ++i) out.band[i] = static_cast<int>(j + 1);
    const std::size_t count = cuts.size() + 1;
    out.first.assign(count, 0);
    out.last.assign(count, n);
    for (std::size_t j = 0; j < cuts.size(); ++j) out.first[j + 1] = firstOfRow(all, cuts[j]);
    for (std::size_t t = 0; t + 1 < count; ++t) out.last[t] = out.first[t + 1];
    return cuts;
}

// A union-find over the centres lo .. hi - 1 of band `prev` and below that joins interacting
// centres: for each, the earlier ones at rows y - 2 and y - 1, x - 2 .. x + 2, and the two before
// it in its own row.
void uniteInteracting(const std::vector<StarPixel>& all, std::size_t lo, std::size_t hi, int prev, const Bands& out,
                      std::vector<std::uint32_t>& parent) {
    parent.resize(hi - lo);
    for (std::size_t i = 0; i < hi - lo; ++i) parent[i] = static_cast<std::uint32_t>(i);
    for (std::size_t i = lo; i < hi; ++i) {
        if (out.band[i] < prev) continue;
        const StarPixel c = all[i];
        for (int d = 2; d >= 0; --d) {
            // The first centre at or after (y - d, x - 2).
            std::size_t k = static_cast<std::size_t>(
                std::lower_bound(all.begin() + static_cast<std::ptrdiff_t>(d == 0 && i - lo > 2 ? i - 2 : lo),
                                 all.begin() + static_cast<std::ptrdiff_t>(i), StarPixel{c.y - d, c.x - 2}) -
                all.begin());
            for (; k < i && all[k].y == c.y - d && all[k].x <= c.x + 2; ++k) {
                if (out.band[k] < prev) continue;
                const std::uint32_t a = findRoot(parent, static_cast<std::uint32_t>(k - lo));
                const std::uint32_t b = findRoot(parent, static_cast<std::uint32_t>(i - lo));
                if (a != b) parent[std::max(a, b)] = std::min(a, b);
            }
        }
    }
}

// Gives band `prev` the centres below the cut that interact with it, following them down a
// window of rows that grows until none reaches its end. Returns false when the window would have
// to grow beyond reason; deepest is the lowest row of a centre given to prev so far.
bool joinAcrossCut(const std::vector<StarPixel>& all, int cut, int prev, int& deepest, Bands& out) {
    const std::size_t n = all.size();
    std::vector<std::uint32_t> parent;
    std::vector<std::uint8_t> taken;
    for (int depth = 32; depth <= 512; depth *= 4) {
        const int endRow = std::max(cut + depth, deepest + 3);
        const std::size_t lo = firstOfRow(all, cut - 2), hi = firstOfRow(all, endRow);
        uniteInteracting(all, lo, hi, prev, out, parent);
        auto root = [&](std::size_t i) { return findRoot(parent, static_cast<std::uint32_t>(i - lo)); };
        taken.assign(hi - lo, 0);
        for (std::size_t i = lo; i < hi; ++i)
            if (out.band[i] == prev) taken[root(i)] = 1;
        bool escapes = false;
        for (std::size_t i = lo; i < hi && !escapes; ++i)
            escapes = out.band[i] > prev && taken[root(i)] && all[i].y >= endRow - 2;
        if (escapes && hi < n) continue;
        for (std::size_t i = lo; i < hi; ++i) {
            if (out.band[i] <= prev || !taken[root(i)]) continue;
            out.band[i] = prev;
            deepest = std::max(deepest, all[i].y);
            out.last[static_cast<std::size_t>(prev)] = std::max(out.last[static_cast<std::size_t>(prev)], i + 1);
        }
        return true;
    }
    return false;
}

}  // namespace

void cutBands(const std::vector<StarPixel>& all, int wanted, Bands& out) {
    const std::size_t n = all.size();
    out.band.assign(n, 0);
    out.first.assign(1, 0);
    out.last.assign(1, n);
    if (n < 256 || wanted < 2) return;
    const std::vector<int> cuts = evenCuts(all, wanted, out);
    int prev = 0;      // the band above the cut
    int deepest = -1;  // the lowest row of a centre that an earlier cut gave to band prev
    for (std::size_t j = 0; j < cuts.size(); ++j) {
        const int t = static_cast<int>(j) + 1;
        if (joinAcrossCut(all, cuts[j], prev, deepest, out)) {
            prev = t;
            deepest = -1;
            continue;
        }
        // A component too long to follow: the band below joins the one above.
        const std::size_t below = static_cast<std::size_t>(t), above = static_cast<std::size_t>(prev);
        for (std::size_t i = out.first[below]; i < n; ++i)
            if (out.band[i] == t) out.band[i] = prev;
        out.last[above] = out.last[below];
        out.first[below] = out.last[below] = 0;
    }
}

}  // namespace nocturo::extract

namespace nocturo::detail {

EnlargementBands CutEnlargementBands(const std::vector<std::pair<int, int>>& rowAndColumn, int wanted) {
    std::vector<extract::StarPixel> all;
    all.reserve(rowAndColumn.size());
    for (const auto& [y, x] : rowAndColumn) all.push_back(extract::StarPixel{y, x});
    EnlargementBands cut;
    extract::cutBands(all, wanted, cut);
    return cut;
}

}  // namespace nocturo::detail
