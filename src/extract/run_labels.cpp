#include "extract/run_labels.h"

#include "extract/draw_memory.h"
#include "extract/streaming_memory.h"

#include <algorithm>
#include <utility>

namespace nocturo::extract {

namespace {

std::uint8_t* markAt(std::uint8_t* row, int x) { return row + 3 * static_cast<std::ptrdiff_t>(x); }

// The row of run `index` of `sink`, looked up among the rows first .. last (one chunk).
int rowOfRun(const Pass& P, std::uint8_t owner, std::uint32_t index, int first, int last) {
    for (int r = last; r >= first; --r) {
        const RowRuns& rr = P.rowRuns[r - P.rect.ProcTop];
        if (rr.owner == owner && rr.count > 0 && rr.begin <= index && index < rr.begin + rr.count) return r;
    }
    return -1;
}

// A seed marked earlier that lost its group to an earlier one turns blue again. Its row has been
// written out with streaming stores already: fence them first.
void unmarkSeed(const Pass& P, const RowSink& sink, std::uint32_t index, int first, int last) {
    const int r = rowOfRun(P, sink.id, index, first, last);
    if (r < 0) return;
    publishStores();
    putPixel(markAt(P.marks->row(r), sink.runs[index].x0), kMarkBlue);
}

// Joins the runs of row y (b .. e - 1) to those of the row above in the same chunk, whose first
// row is chunkFirst (its runs end before firstEnd).
void joinRowAbove(const Pass& P, int y, RowSink& sink, int chunkFirst, std::uint32_t firstEnd) {
    const int top = P.rect.ProcTop;
    const RowRuns cur = P.rowRuns[y - top];
    std::vector<std::uint32_t>& parent = sink.labels.parent;
    const std::uint32_t b = cur.begin;
    const std::vector<Run>& runs = sink.runs;
    auto unite = [&](std::uint32_t a, std::uint32_t c) {
        a = findRoot(parent, a);
        c = findRoot(parent, c);
        if (a == c) return;
        if (c < a) std::swap(a, c);
        parent[c] = a;
        // Two groups of earlier rows meet: the later one's seed is no seed (a group of the
        // chunk's first row has none yet).
        if (c < b) {
            if (c >= firstEnd) unmarkSeed(P, sink, c, chunkFirst, y - 1);
            --sink.labels.groups;
        }
    };
    forEachOverlap(runs.data(), P.rowRuns[y - 1 - top], runs.data(), cur, [&](std::uint32_t t, std::uint32_t j) {
        // A row-0 run joins the first run below it that touches it, and links the others.
        if (y == 1 && parent[t] == t) {
            parent[t] = findRoot(parent, j);
            publishStores();
            for (int x = runs[t].x0; x <= runs[t].x1; ++x) putPixel(markAt(P.marks->row(0), x), kMarkBlue);
        } else {
            unite(t, j);
        }
    });
}

}  // namespace

void labelRow(const Pass& P, int y, RowSink& sink, std::uint8_t* markRow) {
    const int top = P.rect.ProcTop;
    const RowRuns cur = P.rowRuns[y - top];
    std::vector<std::uint32_t>& parent = sink.labels.parent;
    const std::uint32_t b = cur.begin, e = cur.begin + cur.count;
    if (parent.size() < e) parent.resize(e);
    for (std::uint32_t i = b; i < e; ++i) parent[i] = i;
    // Row 0 is never scanned: its runs stay red unless a star below takes them in.
    if (cur.count == 0 || y == 0) return;
    const std::vector<Run>& runs = sink.runs;
    const int chunkFirst = top + (y - top) / kChunkRows * kChunkRows;
    const RowRuns& firstRow = P.rowRuns[chunkFirst - top];
    const std::uint32_t firstEnd = firstRow.begin + firstRow.count;
    if (y > chunkFirst) joinRowAbove(P, y, sink, chunkFirst, firstEnd);
    // The groups of a chunk's first row may belong to a star of the chunk above: their seeds are
    // marked when the chunks are joined.
    for (std::uint32_t j = b; j < e; ++j) {
        if (parent[j] != j) continue;
        if (y > chunkFirst) putPixel(markAt(markRow, runs[j].x0), kMarkGreen);
        ++sink.labels.groups;
    }
    // The chunk's last row: its first and last rows point straight at their roots while the
    // union-find is in the cache, for the join of the borders.
    if ((y - top) % kChunkRows == kChunkRows - 1 || y == P.rect.ProcBottom) {
        for (std::uint32_t j = firstRow.begin; j < firstEnd; ++j) parent[j] = findRoot(parent, j);
        for (std::uint32_t j = b; j < e; ++j) parent[j] = findRoot(parent, j);
    }
}

// The groups' roots are joined in a union-find keyed by chunk and run, which is their order in
// the scan. A root's link lives at its run's index in its sink (a chunk's rows are one sink's):
// no key needs hashing, and the arrays keep their memory from one draw to the next.
int finishLabels(const Pass& P, RowSink* const* sinks, int rows) {
    std::int64_t count = 0;
    for (int i = 0; i < 2; ++i) count += sinks[i]->labels.groups;
    constexpr std::uint64_t kNone = ~std::uint64_t{0};
    thread_local std::vector<std::uint64_t> links[2];
    for (int i = 0; i < 2; ++i) {
        reserveReady(links[i], sinks[i]->runs.size());
        links[i].assign(sinks[i]->runs.size(), kNone);
    }
    auto key = [](int chunk, std::uint32_t root) { return (static_cast<std::uint64_t>(chunk) << 32) | root; };
    auto link = [&](std::uint64_t k) -> std::uint64_t& {
        const int chunk = static_cast<int>(k >> 32);
        return links[P.rowRuns[chunk * kChunkRows].owner][static_cast<std::uint32_t>(k)];
    };
    auto find = [&](std::uint64_t k) {
        for (std::uint64_t next = link(k); next != kNone; next = link(k)) k = next;
        return k;
    };
    const int top = P.rect.ProcTop;
    for (int first = kChunkRows; first < rows; first += kChunkRows) {
        const RowRuns up = P.rowRuns[first - 1], down = P.rowRuns[first];
        if (up.count == 0 || down.count == 0) continue;
        const RowSink& su = *sinks[up.owner];
        const RowSink& sd = *sinks[down.owner];
        const int cu = (first - 1) / kChunkRows, cd = first / kChunkRows;
        forEachOverlap(su.runs.data(), up, sd.runs.data(), down, [&](std::uint32_t t, std::uint32_t j) {
            // The chunks' border rows point at their roots already (labelRow).
            std::uint64_t a = find(key(cu, su.labels.parent[t]));
            std::uint64_t c = find(key(cd, sd.labels.parent[j]));
            if (a == c) return;
            if (c < a) std::swap(a, c);
            link(c) = a;
            --count;
            const int chunk = static_cast<int>(c >> 32);
            const int chunkFirst = top + chunk * kChunkRows;
            const RowRuns& firstRow = P.rowRuns[chunkFirst - top];
            const std::uint32_t index = static_cast<std::uint32_t>(c);
            if (index >= firstRow.begin + firstRow.count) {
                const int chunkLast = std::min(top + rows - 1, chunkFirst + kChunkRows - 1);
                unmarkSeed(P, *sinks[firstRow.owner], index, chunkFirst, chunkLast);
            }
        });
    }
    // The seeds of the groups of each chunk's first row that no group above took in.
    for (int first = kChunkRows; first < rows; first += kChunkRows) {
        const RowRuns& rr = P.rowRuns[first];
        const RowSink& sink = *sinks[rr.owner];
        std::uint8_t* row = P.marks->row(top + first);
        for (std::uint32_t j = rr.begin; j < rr.begin + rr.count; ++j) {
            if (sink.labels.parent[j] != j || link(key(first / kChunkRows, j)) != kNone) continue;
            putPixel(markAt(row, sink.runs[j].x0), kMarkGreen);
        }
    }
    return static_cast<int>(count);
}

}  // namespace nocturo::extract
