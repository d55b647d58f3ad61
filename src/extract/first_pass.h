// The first pass: each row of the rectangle gets the star test against its background window;
// star pixels are brightened and marked, centres of the enlargement and runs listed. One row
// function per way (plain C++, AVX2), chosen once per draw in pickRowFunction.
#pragma once

#include "extract/avx2_support.h"
#include "extract/pass_types.h"

#include <cstdint>
#include <vector>

namespace nocturo::extract {

// The plain rows, for every mode.
RowFunction scalarRowFunction(bool backgroundOnly, bool specified);

#if defined(NOCTURO_AVX2_CODE)
bool cpuHasAvx2();
// The AVX2 rows outside background-only mode (Pass::avx2Rows).
RowFunction avx2RowFunction(bool specified);
#endif

// The row function of a draw.
RowFunction pickRowFunction(const Pass& P, bool backgroundOnly, bool specified);

// The Pass of a draw; with copyRows, the rows of the block copy outside the rectangle (the
// strip of a full-picture draw) are copied now, those inside are left to the rows.
void setUpPass(Pass& P, const WorkingImages& images, const ProcRect& rect, const ExtractionParams& params,
               bool copyRows);

// The rows of the rectangle on `threads` threads (1 or 2), chunk by chunk, their flags in
// rowFlags; progress from the calling thread only, for the rows it does itself. Returns the
// centres in scan order (lists.mine's or lists.merged).
const std::vector<StarPixel>& runFirstPass(const Pass& P, RowFunction rowFn, int threads, DrawLists& lists,
                                           std::vector<std::uint8_t>& rowFlags, const ProgressCallback& progress);

}  // namespace nocturo::extract
