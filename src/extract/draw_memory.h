// The lists of a draw on the calling thread, kept from one draw to the next.
#pragma once

#include "extract/pass_types.h"

#include <cstddef>

namespace nocturo::extract {

DrawLists& drawLists();

// Room for a dense sky's runs and centres at once, with its pages present: growing by doubling
// would touch about twice the memory, and on a process's first draw every fresh page would cost
// a fault.
void reserveLists(DrawLists& lists, std::size_t pixels, std::size_t rows);

}  // namespace nocturo::extract
