#include "extract/colour_memo.h"

#include <cstring>

namespace nocturo::extract {

const std::uint64_t* ColourMemo::prepare(const ColourSteps& steps) {
    if (table_.empty() || std::memcmp(&steps_.brightness, &steps.brightness, sizeof(float)) != 0 ||
        std::memcmp(&steps_.saturation, &steps.saturation, sizeof(float)) != 0) {
        table_.assign(std::size_t{1} << kBits, 0);
        steps_ = steps;
    }
    return table_.data();
}

}  // namespace nocturo::extract
