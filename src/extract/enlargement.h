// The enlargement of bright stars: every centre (a star pixel whose brightened value went above
// 1) spreads its excess over its 3 x 3 neighbourhood in the processed image, in scan order, on
// one thread or cut into bands for two.
#pragma once

#include "extract/extraction.h"
#include "extract/pass_types.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace nocturo::extract {

// The most bands the centres of a two-thread draw are cut into.
constexpr int kMaxBands = 12;

// The centres of the listed rows (rowFlags: the first pass's flags of each row of the rectangle)
// on the calling thread, in scan order, with progress over the listed rows.
void enlargeListedRows(const Pass& P, const std::vector<StarPixel>& centres, const std::vector<std::uint8_t>& rowFlags,
                       std::int64_t listed, const ProgressCallback& progress);

// The same on two threads: the other core runs otherFirst (the rest of the count) and then takes
// bands from the bottom while this thread cuts them (up to `wanted`, at most kMaxBands) and takes
// them from the top. Rethrows a failure of either.
void enlargeInBands(const Pass& P, const std::vector<StarPixel>& centres, const std::vector<std::uint8_t>& rowFlags,
                    int wanted, const std::function<void()>& otherFirst, const ProgressCallback& progress);

// Cuts the centres (scan order) into up to `wanted` bands whose centres never touch a pixel of
// another band's (see detail::CutEnlargementBands).
void cutBands(const std::vector<StarPixel>& all, int wanted, detail::EnlargementBands& out);

}  // namespace nocturo::extract
