// The block copy and the clearing of the marks, row by row. Rows of a full-picture draw write far
// more than the caches hold and are not read again soon: streaming stores skip reading the old
// contents first. Short rows (a range draw) use the ordinary calls.
#pragma once

#include <cstddef>
#include <cstdint>

namespace nocturo::extract {

// Rows of at least this many bytes are written with streaming stores; shorter ones stay in the
// cache, where writing them in place costs less than putting them together elsewhere first.
constexpr std::size_t kStreamingMinBytes = 4096;

void copyBytes(std::uint8_t* dst, const std::uint8_t* src, std::size_t n);
void zeroBytes(std::uint8_t* dst, std::size_t n);

// Streaming stores are weakly ordered: make them visible before another thread reads the rows.
void publishStores();

}  // namespace nocturo::extract
