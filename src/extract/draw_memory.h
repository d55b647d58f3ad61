// The lists of a draw on the calling thread, kept from one draw to the next.
#pragma once

#include "common/work_image.h"
#include "extract/pass_types.h"

#include <cstddef>
#include <vector>

namespace nocturo::extract {

DrawLists& drawLists();

// Room for at least n elements; room that is new gets its pages from the kernel at once, in one
// call rather than a fault at each page that the draw's first writes reach.
template <class T>
void reserveReady(std::vector<T>& v, std::size_t n) {
    if (v.capacity() >= n) return;
    v.reserve(n);
    makePagesReady(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(T));
}

// Room for a dense sky's runs and centres at once, with its pages present: growing by doubling
// would touch about twice the memory, and on a process's first draw every fresh page would cost
// a fault.
void reserveLists(DrawLists& lists, std::size_t pixels, std::size_t rows);

}  // namespace nocturo::extract
