// The star pixel's colour round trip: to hue, saturation and value, brightened and saturated by
// the steps, and back, with the exact arithmetic of the colour model. Plain C++ for one pixel and
// AVX2 for eight at a time; both give the same bytes.
#pragma once

#include "extract/avx2_support.h"
#include "extract/colour_memo.h"

#include <cstdint>

namespace nocturo::extract {

// a + b evaluated in double and stored as a float, as the colour model adds.
inline float addStored(float a, float b) { return static_cast<float>(static_cast<double>(a) + static_cast<double>(b)); }

// A byte / 255 as RgbToHsv stores it (a float), widened back to double: the table gives the
// same value as the division.
const double* byteOver255();

// The pixel of source bytes B, G, R brightened and saturated, written to px (B, G, R). Returns
// true when its brightened value went above 1 (its row overflows).
bool brightenStar(const ColourSteps& steps, std::uint8_t* px, std::uint8_t B, std::uint8_t G, std::uint8_t R);

#if defined(NOCTURO_AVX2_CODE)
// The star pixels xs[0..n) of a source row (xs has room for eight more): brightened into row
// `out` eight at a time, and remembered in the memo, which was prepared for the steps.
// Only on a processor with AVX2.
void brightenAndRememberAvx2(const ColourSteps& steps, ColourMemo& memo, const std::uint8_t* row, int* xs, int n,
                             std::uint8_t* out);
#endif

}  // namespace nocturo::extract
