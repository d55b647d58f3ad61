// A camera RAW as the tests and benchmarks write it, since no RAW file may be copied in: a DNG of
// one 16-bit RGGB colour filter array, written through libtiff, which LibRaw develops. The
// camera's colour matrix is that of linear sRGB (XYZ to sRGB under D65) and its neutral is 1, 1, 1,
// so a correct development gives the linear values of the mosaic back. Also the layout tags every
// TIFF of the tests sets.
#pragma once

#include <tiffio.h>

#include <cstdint>
#include <string>
#include <vector>

namespace nocturo::testing {

// The camera as its own directory names it.
struct DngCamera {
    std::string make = "Nocturo";
    std::string model = "Nocturo Test Camera";
};

// The colour of the filter over photosite (x, y): 0 red, 1 green, 2 blue (R G / G B).
constexpr int rggbColour(int x, int y) {
    const int site = (y % 2) * 2 + (x % 2);
    return site == 0 ? 0 : site == 3 ? 2 : 1;
}

// The tags every picture the tests write through libtiff sets: size, samples, bits, photometry.
inline void setTiffLayout(TIFF* t, int w, int h, int samples, int bits, int photometric) {
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, bits);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
}

// Writes w x h photosites of sample(x, y) (a value of 0..65535 under the filter rggbColour(x, y))
// to path. False when libtiff could not write it.
template <class Sample>
[[nodiscard]] bool writeCfaDng(const std::string& path, int w, int h, Sample&& sample, const DngCamera& camera = {}) {
    TIFF* t = TIFFOpen(path.c_str(), "w");
    if (!t) return false;
    TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0);
    setTiffLayout(t, w, h, 1, 16, PHOTOMETRIC_CFA);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 64);
    TIFFSetField(t, TIFFTAG_MAKE, camera.make.c_str());
    TIFFSetField(t, TIFFTAG_MODEL, camera.model.c_str());
    TIFFSetField(t, TIFFTAG_UNIQUECAMERAMODEL, camera.model.c_str());
    const std::uint8_t version[4] = {1, 4, 0, 0}, backward[4] = {1, 1, 0, 0};
    TIFFSetField(t, TIFFTAG_DNGVERSION, version);
    TIFFSetField(t, TIFFTAG_DNGBACKWARDVERSION, backward);
    const std::uint16_t dim[2] = {2, 2};
    TIFFSetField(t, TIFFTAG_CFAREPEATPATTERNDIM, dim);
    const std::uint8_t pattern[4] = {0, 1, 1, 2};
    TIFFSetField(t, TIFFTAG_CFAPATTERN, 4, pattern);
    const float matrix[9] = {3.2406f, -1.5372f, -0.4986f, -0.9689f, 1.8758f, 0.0415f, 0.0557f, -0.2040f, 1.0570f};
    TIFFSetField(t, TIFFTAG_COLORMATRIX1, 9, matrix);
    TIFFSetField(t, TIFFTAG_CALIBRATIONILLUMINANT1, 21);  // D65
    const float neutral[3] = {1, 1, 1};
    TIFFSetField(t, TIFFTAG_ASSHOTNEUTRAL, 3, neutral);
    const std::uint32_t white = 65535;
    TIFFSetField(t, TIFFTAG_WHITELEVEL, 1, &white);
    bool ok = true;
    std::vector<std::uint16_t> row(static_cast<std::size_t>(w));
    for (int y = 0; y < h && ok; ++y) {
        for (int x = 0; x < w; ++x) row[static_cast<std::size_t>(x)] = static_cast<std::uint16_t>(sample(x, y));
        ok = TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0) == 1;
    }
    TIFFClose(t);
    return ok;
}

}  // namespace nocturo::testing
