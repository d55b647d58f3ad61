// The block copy and the clearing of the marks, row by row. Rows of a full-picture draw write far
// more than the caches hold and are not read again soon: streaming stores skip reading the old
// contents first. Short rows (a range draw) use the ordinary calls.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nocturo::extract {

void copyBytes(std::uint8_t* dst, const std::uint8_t* src, std::size_t n);
void zeroBytes(std::uint8_t* dst, std::size_t n);

// Streaming stores are weakly ordered: make them visible before another thread reads the rows.
void publishStores();

}  // namespace nocturo::extract
