// TIFF and PNG of known pixels at 8, 16 and 32 bits (integer and floating point, grey and RGB,
// strips, tiles and separate planes), the sample TIFFs, and a TIFF's own tags as shooting data.
#include "engine/formats_fixture.h"
#include "formats/format_shot_data.h"

#include <gtest/gtest.h>

using namespace nocturo;
using namespace nocturo::formats;
using fixture::Bgr;

namespace {

// One TIFF case: the lambda writes the file into the given folder and returns its bytes, and the
// remaining fields are what the decode must report, with the expected top-row pixels in blue,
// green, red order.
struct PixelCase {
    const char* name;
    std::function<QByteArray(const QTemporaryDir&)> write;
    int bits;
    bool linear;
    std::vector<Bgr> firstRow;  // the expected leftmost pixels of the top row
};

}  // namespace

// Each case is decoded with the fixture's linear tone, so the expected bytes are plain
// proportional scaling to 0..255. For example, 21845 of 65535 gives exactly 85.
TEST(FormatsTiff, KnownPixelsAtEveryDepth) {
    using fixture::writeTiffSamples;
    const PixelCase cases[] = {
        {"8-bit RGB",
         [](auto& d) {
             // An 8-bit file is not linear: its bytes come through unchanged, only reordered from
             // RGB to BGR, so 10, 20, 30 reads back as 30, 20, 10.
             return writeTiffSamples<std::uint8_t>(d, 2, 1, 3, {255, 0, 0, 10, 20, 30});
         },
         8,
         false,
         {{0, 0, 255}, {30, 20, 10}}},
        {"16-bit grey",
         [](auto& d) {
             return writeTiffSamples<std::uint16_t>(d, 3, 1, 1, {0, 21845, 65535});
         },
         16,
         true,
         {{0, 0, 0}, {85, 85, 85}, {255, 255, 255}}},
        {"16-bit RGB",
         [](auto& d) {
             return writeTiffSamples<std::uint16_t>(d, 2, 1, 3, {65535, 0, 0, 0, 21845, 65535});
         },
         16,
         true,
         {{0, 0, 255}, {255, 85, 0}}},
        {"16-bit RGBA (alpha left out)",
         [](auto& d) {
             // Four samples per pixel, the fourth marked as unassociated alpha. The alpha of 0
             // does not darken the pixel: green 65535 and blue 21845 come out as 255 and 85.
             return fixture::writeTiff(d, [](TIFF* t) {
                 fixture::setTiffLayout(t, 1, 1, 4, 16, PHOTOMETRIC_RGB);
                 const std::uint16_t extra = EXTRASAMPLE_UNASSALPHA;
                 TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, &extra);
                 std::uint16_t px[] = {0, 65535, 21845, 0};
                 TIFFWriteScanline(t, px, 0, 0);
             });
         },
         16,
         true,
         {{85, 255, 0}}},
        {"16-bit signed",
         [](auto& d) {
             // Signed samples are shifted by 32768 before scaling, so -32768 gives 0, 0 gives
             // 127.5 (rounded to 128) and 32767 gives 255.
             return writeTiffSamples<std::int16_t>(d, 3, 1, 1, {-32768, 0, 32767}, SAMPLEFORMAT_INT);
         },
         16,
         true,
         {{0, 0, 0}, {128, 128, 128}, {255, 255, 255}}},
        {"32-bit float in [0, 1]",
         [](auto& d) {
             return writeTiffSamples<float>(d, 3, 1, 1, {0.0f, 0.5f, 1.0f}, SAMPLEFORMAT_IEEEFP);
         },
         32,
         true,
         {{0, 0, 0}, {128, 128, 128}, {255, 255, 255}}},
        {"32-bit float, own range",
         [](auto& d) {
             // These floats run outside [0, 1], so the file's own -1..3 range is stretched over
             // 0..255. The 0 sits a quarter of the way up: 63.75, rounded to 64.
             return writeTiffSamples<float>(d, 3, 1, 1, {-1.0f, 0.0f, 3.0f}, SAMPLEFORMAT_IEEEFP);
         },
         32,
         true,
         {{0, 0, 0}, {64, 64, 64}, {255, 255, 255}}},
        {"64-bit float",
         [](auto& d) {
             // Both samples lie inside [0, 1], so that scale holds and 0.25 gives 64. If the
             // samples' own range were used instead, 0.25 would come out as 0.
             return writeTiffSamples<double>(d, 2, 1, 1, {0.25, 1.0}, SAMPLEFORMAT_IEEEFP);
         },
         64,
         true,
         {{64, 64, 64}, {255, 255, 255}}},
        {"16-bit min-is-white",
         [](auto& d) {
             // Min-is-white inverts the scale: 0 decodes to white and 65535 to black.
             return fixture::writeTiff(d, [](TIFF* t) {
                 fixture::setTiffLayout(t, 2, 1, 1, 16, PHOTOMETRIC_MINISWHITE);
                 std::uint16_t px[] = {0, 65535};
                 TIFFWriteScanline(t, px, 0, 0);
             });
         },
         16,
         true,
         {{255, 255, 255}, {0, 0, 0}}},
        {"16-bit RGB in separate planes",
         [](auto& d) {
             // With separate planes, the last argument of TIFFWriteScanline is the plane. The row
             // is written once per colour: red, then green, then blue.
             return fixture::writeTiff(d, [](TIFF* t) {
                 fixture::setTiffLayout(t, 2, 1, 3, 16, PHOTOMETRIC_RGB);
                 TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_SEPARATE);
                 std::uint16_t r[] = {65535, 0}, g[] = {0, 0}, b[] = {0, 65535};
                 TIFFWriteScanline(t, r, 0, 0);
                 TIFFWriteScanline(t, g, 0, 1);
                 TIFFWriteScanline(t, b, 0, 2);
             });
         },
         16,
         true,
         {{0, 0, 255}, {255, 0, 0}}},
    };
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const DecodedPicture p = decodePicture(c.write(dir), fixture::linearTone());
        EXPECT_EQ(p.format, PictureFormat::Tiff);
        EXPECT_EQ(p.bitsPerSample, c.bits);
        EXPECT_EQ(p.linear, c.linear);
        // This stops the case before the loop below reads past a too-narrow image.
        ASSERT_GE(p.image.width(), static_cast<int>(c.firstRow.size()));
        for (std::size_t x = 0; x < c.firstRow.size(); ++x)
            EXPECT_EQ(fixture::at(p.image, static_cast<int>(x), 0), c.firstRow[x]) << "x " << x;
    }
}

TEST(FormatsTiff, TiledPictureIsWholeAcrossTileEdges) {
    // Deflate-compressed 16 x 16 tiles over a 20 x 20 picture, checked everywhere against the same
    // samples in strips: the last, partial tiles land in place.
    QTemporaryDir dir;
    // Red grows with the column and green with the row, 3000 per step. The largest value, 19 ×
    // 3000 = 57000, still fits in 16 bits.
    std::vector<std::uint16_t> samples;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x)
            samples.insert(samples.end(), {std::uint16_t(x * 3000), std::uint16_t(y * 3000), 0});
    const QByteArray strips = fixture::writeTiffSamples<std::uint16_t>(dir, 20, 20, 3, samples);
    const QByteArray tiled = fixture::writeTiff(dir, [&](TIFF* t) {
        fixture::setTiffLayout(t, 20, 20, 3, 16, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
        TIFFSetField(t, TIFFTAG_TILEWIDTH, 16);
        TIFFSetField(t, TIFFTAG_TILELENGTH, 16);
        // One tile buffer is reused for every tile. Positions beyond the 20 × 20 picture are
        // filled with 0: the right and bottom tiles hold only 4 real columns or rows.
        std::vector<std::uint16_t> tile(16 * 16 * 3);
        for (int ty = 0; ty < 20; ty += 16)
            for (int tx = 0; tx < 20; tx += 16) {
                for (int y = 0; y < 16; ++y)
                    for (int x = 0; x < 16; ++x)
                        for (int c = 0; c < 3; ++c)
                            tile[static_cast<std::size_t>(y * 16 + x) * 3 + c] =
                                ty + y < 20 && tx + x < 20
                                    ? samples[static_cast<std::size_t>((ty + y) * 20 + tx + x) * 3 + c]
                                    : 0;
                // Each tile is addressed by the pixel coordinates of its top-left corner, 0 or 16
                // on each axis.
                TIFFWriteTile(t, tile.data(), static_cast<std::uint32_t>(tx), static_cast<std::uint32_t>(ty), 0, 0);
            }
    });
    const DecodedPicture a = decodePicture(strips, fixture::linearTone());
    const DecodedPicture b = decodePicture(tiled, fixture::linearTone());
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            ASSERT_EQ(fixture::at(b.image, x, y), fixture::at(a.image, x, y)) << x << "," << y;
            // This checks the strip decode independently. At x = 19, 57000 × 255 / 65535 = 221.8,
            // which rounds to 222.
            ASSERT_EQ(fixture::at(a.image, x, y).r, static_cast<int>(std::lround(x * 3000 * 255.0 / 65535))) << x;
        }
}

TEST(FormatsTiff, SixteenBitPng) {
    QImage grey(3, 1, QImage::Format_Grayscale16);
    const std::uint16_t g[] = {0, 21845, 65535};
    // Format_Grayscale16 holds native 16-bit samples, so the array is copied straight into the
    // row.
    std::memcpy(grey.scanLine(0), g, sizeof g);
    const DecodedPicture p = decodePicture(fixture::pngBytes(grey), fixture::linearTone());
    EXPECT_EQ(p.format, PictureFormat::Png);
    EXPECT_EQ(p.bitsPerSample, 16);
    EXPECT_TRUE(p.linear);
    EXPECT_EQ(fixture::at(p.image, 0, 0), (Bgr{0, 0, 0}));
    EXPECT_EQ(fixture::at(p.image, 1, 0), (Bgr{85, 85, 85}));
    EXPECT_EQ(fixture::at(p.image, 2, 0), (Bgr{255, 255, 255}));

    QImage rgb(2, 1, QImage::Format_RGBX64);
    rgb.setPixelColor(0, 0, QColor::fromRgba64(65535, 0, 21845));
    // 43690 is two thirds of 65535, which scales to exactly 170.
    rgb.setPixelColor(1, 0, QColor::fromRgba64(0, 43690, 0));
    const DecodedPicture q = decodePicture(fixture::pngBytes(rgb), fixture::linearTone());
    EXPECT_EQ(q.bitsPerSample, 16);
    EXPECT_EQ(fixture::at(q.image, 0, 0), (Bgr{85, 0, 255}));
    EXPECT_EQ(fixture::at(q.image, 1, 0), (Bgr{0, 170, 0}));

    // An 8-bit PNG keeps its bytes as they are.
    QImage eight(1, 1, QImage::Format_RGB888);
    eight.setPixelColor(0, 0, QColor(12, 34, 56));
    // Without the linear tone option, an 8-bit PNG is decoded as it stands.
    const DecodedPicture r = decodePicture(fixture::pngBytes(eight));
    EXPECT_FALSE(r.linear);
    EXPECT_EQ(fixture::at(r.image, 0, 0), (Bgr{56, 34, 12}));
}

TEST(FormatsTiff, SampleFilesAndTheirShootingData) {
    struct Case {
        const char* file;
        int width, height;
    };
    // The expected sizes are those of the sample files. The shooting data must report the same
    // numbers as the decoded image.
    for (const Case& c : {Case{"BSG1.tiff", 635, 348}, Case{"DudleyLeavittUtah.tiff", 196, 257}}) {
        SCOPED_TRACE(c.file);
        const DecodedPicture p = decodePictureFile(fixture::fixturePath(c.file));
        EXPECT_EQ(p.format, PictureFormat::Tiff);
        EXPECT_FALSE(p.linear);
        EXPECT_EQ(p.image.width(), c.width);
        EXPECT_EQ(p.image.height(), c.height);
        TExifInfo exif;
        const ShotData d = readAnyShotData(exif, fixture::fixturePath(c.file));
        EXPECT_EQ(d.ShotPixelWidth, QString::number(c.width));
        EXPECT_EQ(d.ShotPixelHeight, QString::number(c.height));
    }
    // The TIFF's own directories are read as EXIF: the Software tag of the second file.
    TExifInfo exif;
    // The returned shooting data is ignored; only the EXIF reader filled in by the call is
    // checked.
    readAnyShotData(exif, fixture::fixturePath("DudleyLeavittUtah.tiff"));
    EXPECT_EQ(exif.Software(), QStringLiteral("Mac OS X 10.5.7 (9J61)"));
}

// A TIFF with only a Model tag and no date: the model still shows, and HasShotDate stays 0.
TEST(FormatsTiff, OwnTagsAreTheShootingData) {
    QTemporaryDir dir;
    const QByteArray bytes = fixture::writeTiff(dir, [](TIFF* t) {
        fixture::setTiffLayout(t, 2, 1, 1, 16, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_MODEL, "Stacker Output");
        std::uint16_t px[] = {1, 2};
        TIFFWriteScanline(t, px, 0, 0);
    });
    TExifInfo exif;
    const ShotData d = shotDataFromBytes(exif, bytes);
    EXPECT_EQ(d.ShotModel, QStringLiteral("Stacker Output"));
    EXPECT_EQ(d.ShotPixelWidth, QStringLiteral("2"));
    EXPECT_EQ(d.HasShotDate, 0);
}

TEST(FormatsTiff, ExifDirectoryWrittenByLibtiffIsRead) {
    // libtiff types the Exif IFD pointer IFD (13), not LONG; stacking programs built on it write
    // their shooting data that way, and it must still be found.
    QTemporaryDir dir;
    const QByteArray bytes = fixture::writeTiff(dir, [](TIFF* t) {
        fixture::setTiffLayout(t, 2, 1, 1, 16, PHOTOMETRIC_MINISBLACK);
        TIFFSetField(t, TIFFTAG_MODEL, "Stacker Output");
        // This puts the EXIF pointer tag into directory 0 with a value of zero until the EXIF
        // directory's real offset is known.
        TIFFSetField(t, TIFFTAG_EXIFIFD, std::uint64_t{0});
        std::uint16_t px[] = {1, 2};
        TIFFWriteScanline(t, px, 0, 0);
        // The main directory must be written before the custom EXIF directory is created, or the
        // pixel data and the first directory would be lost.
        TIFFWriteDirectory(t);
        TIFFCreateEXIFDirectory(t);
        TIFFSetField(t, EXIFTAG_EXPOSURETIME, 30.0);
        TIFFSetField(t, EXIFTAG_FNUMBER, 2.8);
        const std::uint16_t iso[] = {1600};
        TIFFSetField(t, EXIFTAG_ISOSPEEDRATINGS, 1, iso);
        TIFFSetField(t, EXIFTAG_DATETIMEORIGINAL, "2024:08:12 23:41:05");
        std::uint64_t exifAt = 0;
        // TIFFWriteCustomDirectory reports where the EXIF directory landed. Directory 0 is then
        // reopened, given that offset and rewritten.
        TIFFWriteCustomDirectory(t, &exifAt);
        TIFFSetDirectory(t, 0);
        TIFFSetField(t, TIFFTAG_EXIFIFD, exifAt);
        TIFFRewriteDirectory(t);
    });
    TExifInfo exif;
    const ShotData d = shotDataFromBytes(exif, bytes);
    EXPECT_EQ(d.ShotModel, QStringLiteral("Stacker Output"));
    EXPECT_EQ(d.HasShotDate, 1);
    EXPECT_EQ(exif.ISOSpeedRatings(0), 1600);
    EXPECT_EQ(exif.DateTimeOriginalText(), QStringLiteral("2024:08:12 23:41:05"));
    // The exposure of 30.0 seconds is shown as the fraction 30/1, and the 2.8 f-number keeps its
    // decimal.
    EXPECT_EQ(d.ShotShutterShort, QStringLiteral("ｼｬｯﾀｰ:30/1"));
    EXPECT_EQ(d.ShotFNumberShort, QStringLiteral("F:2.8"));
}
