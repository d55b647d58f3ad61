// Pictures of known pixels for the format tests, written with the libraries themselves: FITS
// through cfitsio (and by hand where cfitsio would refuse to write the fault), TIFF and a CFA
// DNG through libtiff, 16-bit PNG through Qt.
#pragma once

#include "engine/test_files.h"
#include "formats/picture_decoder.h"
#include "support/dng_writer.h"

#include <fitsio.h>
#include <gtest/gtest.h>
#include <tiffio.h>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace fixture {

inline QString fixturePath(const char* name) { return QStringLiteral(NOCTURO_FIXTURES "/formats/") + name; }

// BGR of pixel (x, y) of a decoded picture.
struct Bgr {
    int b, g, r;
    bool operator==(const Bgr&) const = default;
};
inline Bgr at(const nocturo::WorkImage& image, int x, int y) {
    const std::uint8_t* p = image.row(y) + 3 * x;
    return {p[0], p[1], p[2]};
}
inline std::ostream& operator<<(std::ostream& os, const Bgr& c) {
    return os << "(b " << c.b << ", g " << c.g << ", r " << c.r << ")";
}

// One FITS header keyword written before the pixels.
struct FitsKey {
    FitsKey(std::string keyName, double value, std::string textValue = {})
        : name(std::move(keyName)), number(value), text(std::move(textValue)) {}
    std::string name;
    double number = 0;
    std::string text;  // written as a string when not empty
};

// A FITS file of `bitpix` with the raw (stored) values of each plane, rows in FITS order (row 1
// first), and the keys. Scaling keys are written but the raw values go in unscaled.
inline QByteArray writeFits(const QTemporaryDir& dir, int bitpix, int width, int height, int planes,
                            const std::vector<double>& raw, const std::vector<FitsKey>& keys = {}) {
    const std::string path = dir.filePath(QStringLiteral("t.fits")).toStdString();
    fitsfile* f = nullptr;
    int status = 0;
    fits_create_file(&f, ("!" + path).c_str(), &status);
    long naxes[3] = {width, height, planes};
    fits_create_img(f, bitpix, planes > 1 ? 3 : 2, naxes, &status);
    for (const FitsKey& k : keys) {
        if (!k.text.empty()) {
            fits_write_key(f, TSTRING, k.name.c_str(), const_cast<char*>(k.text.c_str()), nullptr, &status);
        } else {
            double v = k.number;
            fits_write_key(f, TDOUBLE, k.name.c_str(), &v, nullptr, &status);
        }
    }
    fits_set_bscale(f, 1.0, 0.0, &status);  // the values below are the stored ones
    std::vector<double> values = raw;
    fits_write_img(f, TDOUBLE, 1, static_cast<LONGLONG>(values.size()), values.data(), &status);
    fits_close_file(f, &status);
    EXPECT_EQ(status, 0) << "cfitsio could not write the fixture";
    return readAll(QString::fromStdString(path));
}

// A FITS file from header cards as they are (each padded to 80 columns, END added, the header
// padded to 2880 bytes), followed by `data`: for headers that cfitsio would refuse to write.
inline QByteArray fitsFromCards(const std::vector<std::string>& cards, const QByteArray& data = {}) {
    QByteArray bytes;
    for (std::string c : cards) {
        c.resize(80, ' ');
        bytes += QByteArray::fromStdString(c);
    }
    bytes += QByteArray("END").leftJustified(80, ' ');
    bytes = bytes.leftJustified((bytes.size() + 2879) / 2880 * 2880, ' ');
    return bytes + data;
}

// A TIFF through libtiff: `fill(tif)` sets the tags and writes the pixels.
inline QByteArray writeTiff(const QTemporaryDir& dir, const std::function<void(TIFF*)>& fill) {
    const QString path = dir.filePath(QStringLiteral("t.tif"));
    TIFF* tif = TIFFOpen(path.toUtf8().constData(), "w");
    EXPECT_NE(tif, nullptr);
    if (!tif) return {};
    fill(tif);
    TIFFClose(tif);
    return readAll(path);
}

using nocturo::testing::setTiffLayout;

// A strip TIFF of w x h pixels with `spp` samples of type T, rows from the top.
template <typename T>
QByteArray writeTiffSamples(const QTemporaryDir& dir, int w, int h, int spp, const std::vector<T>& samples,
                            int sampleFormat = SAMPLEFORMAT_UINT) {
    return writeTiff(dir, [&](TIFF* tif) {
        setTiffLayout(tif, w, h, spp, static_cast<int>(8 * sizeof(T)),
                      spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK);
        TIFFSetField(tif, TIFFTAG_SAMPLEFORMAT, sampleFormat);
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
        for (int y = 0; y < h; ++y) {
            std::vector<T> row(samples.begin() + y * w * spp, samples.begin() + (y + 1) * w * spp);
            TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
        }
    });
}

// A PNG of the image as Qt writes it (16 bits a sample for Grayscale16 and RGBX64).
inline QByteArray pngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(image.save(&buffer, "PNG"));
    return bytes;
}

inline nocturo::formats::DecodeOptions linearTone() {
    nocturo::formats::DecodeOptions o;
    o.tone = nocturo::formats::ToneMapping::Linear;
    return o;
}

// decodePicture's FormatError text, or "" when it decoded.
inline std::string decodeError(const QByteArray& bytes) {
    try {
        nocturo::formats::decodePicture(bytes);
    } catch (const nocturo::formats::FormatError& e) {
        return e.what();
    }
    return {};
}

}  // namespace fixture
