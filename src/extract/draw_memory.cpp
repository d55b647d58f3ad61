#include "extract/draw_memory.h"

#include <new>

namespace nocturo::extract {

namespace {

// The pages of a vector's reserved room mapped now. The room holds no elements yet: the bytes
// written are overwritten by the elements that come.
template <class T>
void touchReserved(std::vector<T>& v) {
    touchPages(reinterpret_cast<std::uint8_t*>(v.data() + v.size()), (v.capacity() - v.size()) * sizeof(T));
}

}  // namespace

DrawLists& drawLists() {
    thread_local DrawLists lists;
    return lists;
}

void reserveLists(DrawLists& lists, std::size_t pixels, std::size_t rows) {
    for (RowSink* sink : {&lists.mine, &lists.theirs}) {
        if (sink->runs.capacity() < pixels / 48) sink->runs.reserve(pixels / 48);
        if (sink->labels.parent.capacity() < pixels / 48) sink->labels.parent.reserve(pixels / 48);
        if (sink->centres.capacity() < pixels / 256) sink->centres.reserve(pixels / 256);
    }
    if (lists.rowRuns.capacity() < rows) lists.rowRuns.reserve(rows);
}

}  // namespace nocturo::extract

namespace nocturo {

std::function<void()> PrepareDrawMemory(int width, int height) {
    if (width <= 0 || height <= 0) return {};
    extract::DrawLists& lists = extract::drawLists();
    try {
        extract::reserveLists(lists, static_cast<std::size_t>(width) * static_cast<std::size_t>(height),
                              static_cast<std::size_t>(height));
    } catch (const std::bad_alloc&) {
        return {};  // the draw reserves again and says so if it cannot
    }
    return [&lists] {
        for (extract::RowSink* sink : {&lists.mine, &lists.theirs}) {
            extract::touchReserved(sink->runs);
            extract::touchReserved(sink->labels.parent);
            extract::touchReserved(sink->centres);
        }
        extract::touchReserved(lists.rowRuns);
    };
}

}  // namespace nocturo
