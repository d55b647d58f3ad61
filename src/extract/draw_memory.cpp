/*
 * Keeps one set of draw lists per thread and sizes their vectors up front from the picture's pixel
 * and row counts.
 */
#include "extract/draw_memory.h"

namespace nocturo::extract {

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
