/*
 * Runs one star pixel through the colour model with the steps added between the conversions, and
 * builds the byte / 255 table that the AVX2 loads read, so both start from the same floats.
 */
#include "extract/colour_round_trip.h"

#include "extract/colour_model.h"

#include <array>

namespace nocturo::extract {

const double* byteOver255() {
    static const auto table = [] {
        std::array<double, 256> t{};
        // The cast to float matches RgbToHsv's stored channels, so table and division agree.
        for (int v = 0; v < 256; ++v)
            t[static_cast<std::size_t>(v)] = static_cast<float>(static_cast<double>(v) / 255.0);
        return t;
    }();
    return table.data();
}

bool brightenStar(const ColourSteps& steps, std::uint8_t* px, std::uint8_t B, std::uint8_t G, std::uint8_t R) {
    PixelRegister reg;
    reg.PixelRed = R;
    reg.PixelGreen = G;
    reg.PixelBlue = B;
    reg.RgbToHsv();
    reg.PixelValue = addStored(reg.PixelValue, steps.brightness);
    bool overflow = false;
    // Only the value going above 1 is reported; saturation is clamped at both ends without a flag.
    if (reg.PixelValue > 1.0f) {
        reg.PixelValue = 1.0f;
        overflow = true;
    }
    reg.PixelSaturation = addStored(reg.PixelSaturation, steps.saturation);
    if (reg.PixelSaturation > 1.0f) reg.PixelSaturation = 1.0f;
    if (reg.PixelSaturation < 0.0f) reg.PixelSaturation = 0.0f;
    reg.HsvToRgb();
    px[0] = ClampToByte(reg.PixelBlue);
    px[1] = ClampToByte(reg.PixelGreen);
    px[2] = ClampToByte(reg.PixelRed);
    return overflow;
}

}  // namespace nocturo::extract
