// The pieces of the conversion from hue, saturation and value to channels that the colour model
// and the extraction's own round trips share, so that both give the same bytes.
#pragma once

#include <cstdint>

namespace nocturo::colour_rounding {

// Adding and taking away 1.5 x 2^52 leaves v rounded to an integer, to nearest, ties to even
// (the default rounding mode), as std::nearbyint does, without a library call. For |v| < 2^51.
inline double roundHalfEven(double v) { return (v + 0x1.8p52) - 0x1.8p52; }

// The red, green and blue channels of hue sector 0..5 from the value v and from p, q and t.
// Returns false, leaving the channels alone, for any other sector.
template <class T>
inline bool sectorChannels(std::int64_t sector, T v, T p, T q, T t, T& red, T& green, T& blue) {
    switch (sector) {
    case 0:
        red = v;
        green = t;
        blue = p;
        return true;
    case 1:
        red = q;
        green = v;
        blue = p;
        return true;
    case 2:
        red = p;
        green = v;
        blue = t;
        return true;
    case 3:
        red = p;
        green = q;
        blue = v;
        return true;
    case 4:
        red = t;
        green = p;
        blue = v;
        return true;
    case 5:
        red = v;
        green = p;
        blue = q;
        return true;
    default: return false;
    }
}

}  // namespace nocturo::colour_rounding
