// Camera RAW through LibRaw: a DNG with a colour filter array, written here through libtiff with
// four flat colour patches of known linear values, comes out in the right colours at full and
// at half size; its own TIFF directories give the shooting data.
#include "engine/formats_fixture.h"
#include "formats/format_shot_data.h"

#include <gtest/gtest.h>

#include <QtEndian>

using namespace nocturo;
using namespace nocturo::formats;

namespace {

constexpr int kSide = 64;

// Linear RGB of the four quadrants: top-left red, top-right green, bottom-left blue,
// bottom-right grey.
constexpr double kPatches[4][3] = {{0.6, 0.05, 0.05}, {0.05, 0.6, 0.05}, {0.05, 0.05, 0.6}, {0.3, 0.3, 0.3}};

int quadrant(int x, int y) { return (y >= kSide / 2 ? 2 : 0) + (x >= kSide / 2 ? 1 : 0); }

// An RGGB mosaic of the patches. The camera's colour matrix is that of linear sRGB (XYZ to
// sRGB under D65) and its neutral is 1, 1, 1, so a correct development gives the patches back.
QByteArray writeDng(const QTemporaryDir& dir) {
    return fixture::writeTiff(dir, [](TIFF* t) {
        TIFFSetField(t, TIFFTAG_SUBFILETYPE, 0);
        fixture::setLayout(t, kSide, kSide, 1, 16, PHOTOMETRIC_CFA);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, kSide);
        TIFFSetField(t, TIFFTAG_MAKE, "Nocturo");
        TIFFSetField(t, TIFFTAG_MODEL, "Nocturo Test Camera");
        TIFFSetField(t, TIFFTAG_UNIQUECAMERAMODEL, "Nocturo Test Camera");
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
        std::vector<std::uint16_t> row(kSide);
        for (int y = 0; y < kSide; ++y) {
            for (int x = 0; x < kSide; ++x) {
                const int channel = (y % 2) * 2 + (x % 2);  // R G / G B
                const int rgb = channel == 0 ? 0 : channel == 3 ? 2 : 1;
                row[static_cast<std::size_t>(x)] =
                    static_cast<std::uint16_t>(std::lround(kPatches[quadrant(x, y)][rgb] * 65535));
            }
            TIFFWriteScanline(t, row.data(), static_cast<std::uint32_t>(y), 0);
        }
    });
}

void expectPatches(const WorkImage& image) {
    const int w = image.width(), h = image.height();
    for (int q = 0; q < 4; ++q) {
        SCOPED_TRACE(q);
        // The middle of the quadrant, away from the demosaicing at the patch edges.
        const fixture::Bgr c = fixture::at(image, (q % 2) * w / 2 + w / 4, (q / 2) * h / 2 + h / 4);
        const int rgb[3] = {c.r, c.g, c.b};
        if (q == 3) {
            EXPECT_LE(std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b}), 12) << c;  // grey stays grey
            EXPECT_GT(c.g, 100) << c;
        } else {
            for (int k = 0; k < 3; ++k) {
                if (k != q) {
                    EXPECT_GT(rgb[q], 2 * rgb[k] + 40) << c;  // the patch's own colour dominates
                }
            }
        }
    }
}

}  // namespace

TEST(FormatsRaw, CfaDngPatchesComeOutInTheirColours) {
    QTemporaryDir dir;
    const QByteArray dng = writeDng(dir);
    ASSERT_EQ(detectFormat(dng), PictureFormat::Raw);
    const DecodedPicture full = decodePicture(dng);
    EXPECT_EQ(full.format, PictureFormat::Raw);
    EXPECT_FALSE(full.halfSize);
    EXPECT_EQ(full.image.width(), kSide);
    EXPECT_EQ(full.image.height(), kSide);
    expectPatches(full.image);

    DecodeOptions half;
    half.wantedLongSide = kSide / 2;
    const DecodedPicture small = decodePicture(dng, half);
    EXPECT_TRUE(small.halfSize);
    EXPECT_EQ(small.image.width(), kSide / 2);
    expectPatches(small.image);

    half.wantedLongSide = kSide / 2 + 1;  // more than half the sensor: full size
    EXPECT_FALSE(decodePicture(dng, half).halfSize);
}

TEST(FormatsRaw, DngDirectoriesGiveTheShootingData) {
    QTemporaryDir dir;
    TExifInfo exif;
    const ShotData d = shotDataFromBytes(exif, writeDng(dir));
    EXPECT_EQ(d.ShotModel, QStringLiteral("Nocturo Test Camera"));
    EXPECT_EQ(d.ShotPixelWidth, QString::number(kSide));
}

TEST(FormatsRaw, CutDngIsAClearError) {
    // libtiff writes the directory after the pixels: a cut DNG has lost the tags that make it a
    // RAW and is refused as a broken TIFF; one whose strip offset points past its end is a RAW
    // that LibRaw refuses.
    QTemporaryDir dir;
    const QByteArray dng = writeDng(dir);
    for (const qsizetype keep : {qsizetype{16}, qsizetype{200}, dng.size() / 2}) {
        const std::string error = fixture::decodeError(dng.left(keep));
        EXPECT_EQ(error.rfind("TIFF: ", 0), 0u) << error;
    }
    QByteArray moved = dng;
    const qsizetype ifd = qFromLittleEndian<std::uint32_t>(moved.constData() + 4);
    const std::uint16_t count = qFromLittleEndian<std::uint16_t>(moved.constData() + ifd);
    for (int i = 0; i < count; ++i) {
        char* entry = moved.data() + ifd + 2 + 12 * i;
        if (qFromLittleEndian<std::uint16_t>(entry) == 273) qToLittleEndian<std::uint32_t>(0x7FFFFFF0, entry + 8);
    }
    const std::string error = fixture::decodeError(moved);
    EXPECT_EQ(error.rfind("RAW: ", 0), 0u) << error;
}
