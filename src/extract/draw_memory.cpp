#include "extract/draw_memory.h"

namespace nocturo::extract {

namespace {

// Room for at least n elements; room that is new gets its pages from the kernel at once, in one
// call rather than a fault at each page that the draw's first writes reach.
template <class T>
void reserveReady(std::vector<T>& v, std::size_t n) {
    if (v.capacity() >= n) return;
    v.reserve(n);
    makePagesReady(v.data() + v.size(), (v.capacity() - v.size()) * sizeof(T));
}

}  // namespace

DrawLists& drawLists() {
    thread_local DrawLists lists;
    return lists;
}

void reserveLists(DrawLists& lists, std::size_t pixels, std::size_t rows) {
    for (RowSink* sink : {&lists.mine, &lists.theirs}) {
        reserveReady(sink->runs, pixels / 48);
        reserveReady(sink->labels.parent, pixels / 48);
        reserveReady(sink->centres, pixels / 256);
    }
    reserveReady(lists.rowRuns, rows);
}

}  // namespace nocturo::extract
