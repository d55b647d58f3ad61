// The count of a full-picture draw, made while the rows are marked.
//
// The flood fills of the labelling scan make one star of each 4-connected group of runs that
// reaches row 1 or below, seeded at its first pixel in scan order. Here each row's runs join the
// runs of the row above within the same chunk of rows (a union-find whose root is the group's
// first run), and each run that starts a group has its seed marked green in the row being put
// together; when two groups meet, the later one's seed goes back to blue. The chunks are joined
// at their borders at the end (finishLabels), which gives the same stars as the fills.
#pragma once

#include "extract/pass_types.h"

#include <cstdint>
#include <vector>

namespace nocturo::extract {

// The rows that the first pass labels together, and that its threads take at a time.
constexpr int kChunkRows = 16;

// The root of i in a union-find, halving the path on the way.
inline std::uint32_t findRoot(std::vector<std::uint32_t>& parent, std::uint32_t i) {
    while (parent[i] != i) {
        parent[i] = parent[parent[i]];
        i = parent[i];
    }
    return i;
}

// Calls f(upper index, lower index) for every pair of runs that share a column: the runs `upper`
// of one row (in upperRuns) and `lower` of the row below (in lowerRuns), each in increasing x.
template <class F>
inline void forEachOverlap(const Run* upperRuns, RowRuns upper, const Run* lowerRuns, RowRuns lower, F&& f) {
    std::uint32_t i = upper.begin;
    const std::uint32_t endUp = upper.begin + upper.count, endDown = lower.begin + lower.count;
    for (std::uint32_t j = lower.begin; j < endDown && i < endUp; ++j) {
        const Run r = lowerRuns[j];
        while (i < endUp && upperRuns[i].x1 < r.x0) ++i;
        for (std::uint32_t t = i; t < endUp && upperRuns[t].x0 <= r.x1; ++t) f(t, j);
    }
}

// Star pixels of one row come in increasing x: each extends the row's last run or opens one.
[[gnu::always_inline]] inline void addRunPixel(std::vector<Run>& runs, std::size_t rowBegin, int x) {
    if (runs.size() > rowBegin && runs.back().x1 + 1 == x)
        runs.back().x1 = x;
    else
        runs.push_back({x, x});
}

// Labels the runs of row y (just listed in P.rowRuns) against the row above in the same chunk;
// markRow is where row y's marks are being put together.
void labelRow(const Pass& P, int y, RowSink& sink, std::uint8_t* markRow);

// Row y's runs, appended to the sink's from runsBegin on, listed in P.rowRuns and labelled.
inline void listAndLabelRow(const Pass& P, int y, RowSink& sink, std::size_t runsBegin, std::uint8_t* markRow) {
    P.rowRuns[y - P.rect.ProcTop] = {static_cast<std::uint32_t>(runsBegin),
                                     static_cast<std::uint32_t>(sink.runs.size() - runsBegin), sink.id};
    labelRow(P, y, sink, markRow);
}

// The count of a full-picture draw once the first pass has labelled each chunk of rows: the
// groups of consecutive chunks that touch across the border between them are joined (the later
// group's seed turns blue again). Returns the number of stars.
int finishLabels(const Pass& P, RowSink* const* sinks, int rows);

}  // namespace nocturo::extract
