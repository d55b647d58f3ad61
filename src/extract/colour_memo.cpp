#include "extract/colour_memo.h"

#include "common/work_image.h"

#include <cstring>

namespace nocturo::extract {

const std::uint64_t* ColourMemo::prepare(const ColourSteps& steps) {
    if (table_.empty() || std::memcmp(&steps_.brightness, &steps.brightness, sizeof(float)) != 0 ||
        std::memcmp(&steps_.saturation, &steps.saturation, sizeof(float)) != 0) {
        // Its pages from the kernel in one call: the draw's first look-ups would fault at each.
        if (table_.empty()) {
            table_.reserve(std::size_t{1} << kBits);
            makePagesReady(table_.data(), table_.capacity() * sizeof(std::uint64_t));
        }
        table_.assign(std::size_t{1} << kBits, 0);
        steps_ = steps;
    }
    return table_.data();
}

}  // namespace nocturo::extract
