// The star pixels' colour round trips remembered by source colour. The round trip's bytes depend
// on nothing but the source colour and the two steps, and dense skies repeat their star colours
// (about nine in ten star pixels at 5 % and more): each thread of the first pass keeps the last
// result per slot of a direct-mapped table of 2^14 entries, 128 KB, that stays in the core's
// cache (entry: the colour with a valid bit above bit 32, the B, G, R result below).
#pragma once

#include <cstdint>
#include <vector>

namespace nocturo::extract {

// What the round trip adds to a star pixel's value and saturation (percent / 100, as floats).
struct ColourSteps {
    float brightness = 0.0f;
    float saturation = 0.0f;
};

// The colour of the B, G, R bytes at bgr as one number (blue in the low byte).
inline std::uint32_t colourAt(const std::uint8_t* bgr) {
    return bgr[0] | (static_cast<std::uint32_t>(bgr[1]) << 8) | (static_cast<std::uint32_t>(bgr[2]) << 16);
}

class ColourMemo {
public:
    static constexpr int kBits = 14;

    // The table for these steps: steps that differ from the last ones (compared as bits) make
    // every entry stale. Returns the entries, indexed by slot().
    const std::uint64_t* prepare(const ColourSteps& steps);

    static std::uint32_t slot(std::uint32_t colour) { return (colour * 0x9E3779B1u) >> (32 - kBits); }
    // Whether the entry holds this colour's result. The low three bytes of an entry are B, G, R
    // of some result (zero in an empty slot) whether it does or not.
    static bool holds(std::uint64_t entry, std::uint32_t colour) { return (entry >> 32) == (colour | kValid); }
    // Keeps bgr (colourAt of the result's bytes) as colour's result, in place of the slot's last.
    void remember(std::uint32_t colour, std::uint32_t bgr) {
        table_[slot(colour)] = (static_cast<std::uint64_t>(colour | kValid) << 32) | bgr;
    }

private:
    static constexpr std::uint64_t kValid = 1u << 24;
    std::vector<std::uint64_t> table_;
    ColourSteps steps_;
};

}  // namespace nocturo::extract
