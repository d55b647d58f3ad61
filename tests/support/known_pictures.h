// Pictures of the formats beyond JPEG with known contents, written by the tests themselves: PNG
// through Qt, TIFF and a camera DNG through libtiff, a 16-bit FITS of a dark sky by hand; and the
// checks that a loaded picture is what was written.
#pragma once

#include "common/work_image.h"
#include "support/dng_writer.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QtEndian>

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace nocturo::testing {

// The colour a test picture has at (x, y): neighbours differ in every channel.
inline ColorValue knownColour(int x, int y) {
    return makeColor((x * 29) & 255, (y * 43) & 255, ((2 * x + y) * 13) & 255);
}

inline bool picturePixelsAreKnown(const WorkImage& image, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (image.pixel(x, y) != knownColour(x, y)) return false;
    return true;
}

// An 8-bit RGB PNG of knownColour.
inline QString writePng(const QString& path, int w, int h) {
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const ColorValue c = knownColour(x, y);
            image.setPixel(x, y, qRgb(colorRed(c), colorGreen(c), colorBlue(c)));
        }
    if (!image.save(path, "PNG")) qFatal("cannot write %s", qPrintable(path));
    return path;
}

// An 8-bit RGB strip TIFF of knownColour.
inline QString writeTiff(const QString& path, int w, int h) {
    TIFF* tif = TIFFOpen(path.toUtf8().constData(), "w");
    if (!tif) qFatal("cannot write %s", qPrintable(path));
    setTiffLayout(tif, w, h, 3, 8, PHOTOMETRIC_RGB);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const ColorValue c = knownColour(x, y);
            row[3 * x] = static_cast<std::uint8_t>(colorRed(c));
            row[3 * x + 1] = static_cast<std::uint8_t>(colorGreen(c));
            row[3 * x + 2] = static_cast<std::uint8_t>(colorBlue(c));
        }
        TIFFWriteScanline(tif, row.data(), static_cast<std::uint32_t>(y), 0);
    }
    TIFFClose(tif);
    return path;
}

// A 16-bit FITS of a dark sky: a background of 100..119 and a square of 10000 in the middle
// (the same read from the top or the bottom). `cards` are header cards written before END, as
// an observatory's software adds them.
constexpr int kFitsSide = 64;
inline bool inFitsSquare(int x, int y) { return x >= 24 && x < 40 && y >= 24 && y < 40; }
inline QString writeFits(const QString& path, const QStringList& cards = {}) {
    QByteArray header;
    QStringList all = {
        QStringLiteral("SIMPLE  =                    T"), QStringLiteral("BITPIX  =                   16"),
        QStringLiteral("NAXIS   =                    2"), QStringLiteral("NAXIS1  = %1").arg(kFitsSide, 20),
        QStringLiteral("NAXIS2  = %1").arg(kFitsSide, 20)};
    all << cards << QStringLiteral("END");
    for (const QString& card : all) header += card.toLatin1().leftJustified(80, ' ');
    header = header.leftJustified((header.size() + 2879) / 2880 * 2880, ' ');
    QByteArray data;
    for (int y = 0; y < kFitsSide; ++y)
        for (int x = 0; x < kFitsSide; ++x) {
            const std::int16_t v = inFitsSquare(x, y) ? 10000 : static_cast<std::int16_t>(100 + (x * 7 + y * 3) % 20);
            const std::uint16_t be = qToBigEndian(static_cast<std::uint16_t>(v));
            data.append(reinterpret_cast<const char*>(&be), 2);
        }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) qFatal("cannot write %s", qPrintable(path));
    f.write(header + data.leftJustified((data.size() + 2879) / 2880 * 2880, '\0'));
    return path;
}

inline double meanGreyOfFitsBackground(const WorkImage& image) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < kFitsSide; ++y)
        for (int x = 0; x < kFitsSide; ++x)
            if (!inFitsSquare(x, y)) {
                sum += colorGreen(image.pixel(x, y));
                ++n;
            }
    return sum / n;
}

// A camera DNG of w x h photosites in four flat quadrants of linear colour: top-left red,
// top-right green, bottom-left blue, bottom-right grey.
constexpr int kDngWidth = 240, kDngHeight = 160;
inline QString writePatchDng(const QString& path, int w = kDngWidth, int h = kDngHeight) {
    static constexpr double patches[4][3] = {{0.6, 0.05, 0.05}, {0.05, 0.6, 0.05}, {0.05, 0.05, 0.6}, {0.3, 0.3, 0.3}};
    const auto sample = [w, h](int x, int y) {
        const int quadrant = (y >= h / 2 ? 2 : 0) + (x >= w / 2 ? 1 : 0);
        return std::lround(patches[quadrant][rggbColour(x, y)] * 65535);
    };
    if (!writeCfaDng(path.toStdString(), w, h, sample)) qFatal("cannot write %s", qPrintable(path));
    return path;
}

// What is wrong with a development of writePatchDng at any scale, or "" when nothing is: in the
// middle of each quadrant (away from the demosaicing at the edges) its own channel dominates, and
// the grey one is grey and lit.
inline QString dngPatchFault(const WorkImage& image) {
    const int w = image.width(), h = image.height();
    for (int q = 0; q < 4; ++q) {
        const ColorValue c = image.pixel((q % 2) * w / 2 + w / 4, (q / 2) * h / 2 + h / 4);
        const int rgb[3] = {colorRed(c), colorGreen(c), colorBlue(c)};
        bool right = true;
        if (q == 3)
            right = *std::max_element(rgb, rgb + 3) - *std::min_element(rgb, rgb + 3) <= 12 && rgb[1] > 100;
        else
            for (int k = 0; k < 3; ++k) right = right && (k == q || rgb[q] > 2 * rgb[k] + 40);
        if (!right) return QStringLiteral("quadrant %1 is r %2, g %3, b %4").arg(q).arg(rgb[0]).arg(rgb[1]).arg(rgb[2]);
    }
    return {};
}

// The iPhone's HEIC of the test fixtures copied into folder (3024 x 4032 upright, with EXIF).
inline QString copyIphoneHeic(const QString& folder) {
    const QString path = folder + QStringLiteral("/iphone.HEIC");
    QFile::remove(path);
    if (!QFile::copy(QStringLiteral(NOCTURO_FIXTURES "/formats/iphone_13_pro_max.HEIC"), path)) qFatal("no HEIC");
    return path;
}

// Pixels darker than mid-grey in rows [top, bottom): the shooting-data strip's black ground.
inline int darkPixelsInRows(const WorkImage& image, int top, int bottom) {
    int dark = 0;
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < image.width(); ++x) dark += colorRed(image.pixel(x, y)) < 128 ? 1 : 0;
    return dark;
}

}  // namespace nocturo::testing
