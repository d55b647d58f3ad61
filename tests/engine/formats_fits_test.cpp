// FITS pictures written by cfitsio with known stored values: every BITPIX with its scaling keys,
// an RGB cube, the row order, the header's shooting data, and broken headers.
#include "engine/formats_fixture.h"
#include "formats/format_shot_data.h"

#include "exif/photo_facts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <random>

using namespace nocturo;
using namespace nocturo::formats;
using fixture::Bgr;

namespace {

// A 3 x 2 grey picture. FITS row 1 (the first three values) is the bottom row on screen.
struct BitpixCase {
    // Shown by SCOPED_TRACE when a case fails.
    const char* name;
    int bitpix;
    // Six stored values for 3 x 2, FITS row 1 first; they go into the file unscaled.
    std::vector<double> raw;
    // Header keys written before the pixels; the scaling keys change only how the values are read,
    // not the values written.
    std::vector<fixture::FitsKey> keys;
};

}  // namespace

TEST(FormatsFits, EveryBitpixScaledAndFlippedExactly) {
    // Each case stores values whose physical values (BZERO + BSCALE x stored) lie at 0, 1/3, 2/3
    // and 1 of the range, so the linear scale gives 0, 85, 170, 255 exactly; a decoder that
    // ignored the scaling keys or the range keys would land elsewhere.
    const BitpixCase cases[] = {
        {"8", 8, {10, 40, 70, 100, 70, 40}, {}},
        {"16 unsigned",
         16,
         {-32768, 21845 - 32768, 43690 - 32768, 65535 - 32768, 43690 - 32768, 21845 - 32768},
         {{"BZERO", 32768}, {"BSCALE", 1}, {"DATAMIN", 0}, {"DATAMAX", 65535}}},
        {"32 scaled",
         32,
         {0, 500, 1000, 1500, 1000, 500},
         {{"BZERO", -1000}, {"BSCALE", 2}, {"DATAMIN", -1000}, {"DATAMAX", 2000}}},
        {"-32", -32, {-1.5, 0, 1.5, 3.0, 1.5, 0}, {}},
        {"-64 negative scale", -64, {0.003, 0.002, 0.001, 0.0, 0.001, 0.002}, {{"BSCALE", -1}}},
    };
    // For example, the "32 scaled" case reads 2 x stored - 1000, giving -1000, 0, 1000 and 2000;
    // against DATAMIN -1000 and DATAMAX 2000 these are 0, 1/3, 2/3 and 1. The "8" case has no
    // range keys, so 10..100 reaching 0..255 needs the range to be the data's own minimum and
    // maximum.
    for (const BitpixCase& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const QByteArray bytes = fixture::writeFits(dir, c.bitpix, 3, 2, 1, c.raw, c.keys);
        // linearTone forces the linear mapping, so no stretch can move the exact 0, 85, 170, 255
        // levels.
        const DecodedPicture p = decodePicture(bytes, fixture::linearTone());
        EXPECT_EQ(p.format, PictureFormat::Fits);
        EXPECT_TRUE(p.linear);
        EXPECT_FALSE(p.stretched);
        // Float pictures report the size of BITPIX, so -32 gives 32 and -64 gives 64.
        EXPECT_EQ(p.bitsPerSample, std::abs(c.bitpix));
        ASSERT_EQ(p.image.width(), 3);
        ASSERT_EQ(p.image.height(), 2);
        // The screen's top row is FITS row 2, the last three stored values; in the "-64" case
        // BSCALE -1 turns 0.0 into the highest value, so it shows as 255.
        const int top[] = {255, 170, 85}, bottom[] = {0, 85, 170};
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(fixture::at(p.image, x, 0), (Bgr{top[x], top[x], top[x]})) << "top " << x;
            EXPECT_EQ(fixture::at(p.image, x, 1), (Bgr{bottom[x], bottom[x], bottom[x]})) << "bottom " << x;
        }
    }
}

TEST(FormatsFits, RgbCubeAndRowOrder) {
    // 2 x 1 per plane: red plane {max, 0}, green {0, max}, blue {0, 0}; plus one key each way of
    // the row order on a 1 x 2 picture.
    QTemporaryDir dir;
    // The planes are stored one after another: red {1000, 0}, green {0, 1000}, blue {0, 0}; with
    // the range 0..1000, 1000 maps to 255.
    const QByteArray cube = fixture::writeFits(dir, 16, 2, 1, 3, {1000, 0, 0, 1000, 0, 0});
    const DecodedPicture p = decodePicture(cube, fixture::linearTone());
    ASSERT_EQ(p.image.width(), 2);
    ASSERT_EQ(p.image.height(), 1);
    // Bgr lists blue first, so the red pixel is {0, 0, 255}.
    EXPECT_EQ(fixture::at(p.image, 0, 0), (Bgr{0, 0, 255}));
    EXPECT_EQ(fixture::at(p.image, 1, 0), (Bgr{0, 255, 0}));

    struct Case {
        std::vector<fixture::FitsKey> keys;
        int topValue;
    };
    // The 1 x 2 column stores 0 in FITS row 1 and 200 in row 2. With no key or with BOTTOM-UP, row
    // 2 is drawn on top and becomes 255; with TOP-DOWN, row 1 is on top and becomes 0.
    const Case orders[] = {{{}, 255}, {{{"ROWORDER", 0, "BOTTOM-UP"}}, 255}, {{{"ROWORDER", 0, "TOP-DOWN"}}, 0}};
    for (const Case& c : orders) {
        const QByteArray column = fixture::writeFits(dir, 8, 1, 2, 1, {0, 200}, c.keys);
        const DecodedPicture q = decodePicture(column, fixture::linearTone());
        // The picture is grey, so the green channel stands for all three.
        EXPECT_EQ(fixture::at(q.image, 0, 0).g, c.topValue);
    }
}

TEST(FormatsFits, AutoToneStretchesALinearSky) {
    // A dark sky with one bright star: Auto takes the stretch, which lifts the sky to about 64.
    QTemporaryDir dir;
    std::vector<double> raw(64 * 64);
    // Stored values of unsigned 16-bit data: physical - 32768.
    for (std::size_t i = 0; i < raw.size(); ++i) raw[i] = 1000 + static_cast<double>((i * 7919) % 41) - 32768;
    // One star at physical 60000 sets the top of the range, far above the sky.
    raw[100] = 60000 - 32768;
    // No options are passed, so the default tone decides whether to stretch.
    const DecodedPicture p = decodePicture(fixture::writeFits(dir, 16, 64, 64, 1, raw, {{"BZERO", 32768}}));
    EXPECT_TRUE(p.stretched);
    // The tolerance of 30 allows for the exact stretch curve; the test only needs the sky lifted
    // well clear of black.
    EXPECT_NEAR(fixture::at(p.image, 10, 10).g, 64, 30);
    const DecodedPicture linear =
        decodePicture(fixture::writeFits(dir, 16, 64, 64, 1, raw, {{"BZERO", 32768}}), fixture::linearTone());
    // Against a linear range that reaches the star, the sky values stay near zero.
    EXPECT_LT(fixture::at(linear.image, 10, 10).g, 2);  // the same sky is black without it
}

TEST(FormatsFits, HeaderKeysBecomeTheShootingData) {
    QTemporaryDir dir;
    // The pixels are zeros; only the header keys matter for the shooting data.
    const QByteArray bytes = fixture::writeFits(dir, 16, 4, 3, 1, std::vector<double>(12, 0),
                                                {{"DATE-OBS", 0, "2024-08-10T22:48:30.125"},
                                                 {"EXPTIME", 300},
                                                 {"FOCALLEN", 400},
                                                 {"APTDIA", 80},
                                                 {"GAIN", 120},
                                                 {"INSTRUME", 0, "ZWO ASI2600MC Pro"},
                                                 {"SITELAT", 0, "+19 49 33.6"},
                                                 {"SITELONG", 0, "-155.47"}});
    TExifInfo exif;
    const ShotData d = shotDataFromBytes(exif, bytes);
    EXPECT_EQ(d.HasShotDate, 1);
    // The fractional seconds of DATE-OBS are dropped from the displayed date.
    EXPECT_EQ(d.ShotDateText, QStringLiteral("2024/08/10 22:48:30"));
    EXPECT_EQ(d.ShotShutterShort, QStringLiteral("ｼｬｯﾀｰ:300/1"));
    // With no FOCRATIO, the F-number comes from FOCALLEN / APTDIA: 400 / 80 = 5.0.
    EXPECT_EQ(d.ShotFNumberShort, QStringLiteral("F:5.0"));  // 400 mm / 80 mm
    EXPECT_EQ(d.ShotLensShort, QStringLiteral("L:400.0mm"));
    EXPECT_EQ(d.ShotIsoShort, QStringLiteral("Gain:120"));
    EXPECT_EQ(d.ShotModel, QStringLiteral("ZWO ASI2600MC Pro"));
    // The pixel size comes from the image axes, 4 x 3, not from any header key given here.
    EXPECT_EQ(d.ShotPixelWidth, QStringLiteral("4"));
    EXPECT_EQ(d.ShotPixelHeight, QStringLiteral("3"));
    // ReadPhotoFacts reads the TExifInfo that shotDataFromBytes filled, so it has to run after
    // that call.
    const PhotoFacts f = ReadPhotoFacts(exif);
    EXPECT_EQ(f.dateIso, QStringLiteral("2024-08-10T22:48:30"));
    ASSERT_TRUE(f.exposureSeconds);
    EXPECT_DOUBLE_EQ(*f.exposureSeconds, 300);
    ASSERT_TRUE(f.position);
    // "+19 49 33.6" is degrees, minutes and seconds: 19 + 49/60 + 33.6/3600 = 19.826.
    EXPECT_NEAR(f.position->latitude, 19.826, 1e-6);
    EXPECT_NEAR(f.position->longitude, -155.47, 1e-6);

    // FOCRATIO wins over the aperture; ISOSPEED is an ISO; a short exposure is 1/N.
    const QByteArray dslr = fixture::writeFits(dir, 16, 2, 2, 1, std::vector<double>(4, 0),
                                               {{"EXPTIME", 1.0 / 60}, {"FOCRATIO", 2.8}, {"ISOSPEED", 1600}});
    // The same TExifInfo is reused; the date and model checks below show that nothing from the
    // first file carries over.
    const ShotData e = shotDataFromBytes(exif, dslr);
    EXPECT_EQ(e.ShotShutterShort, QStringLiteral("ｼｬｯﾀｰ:1/60"));
    EXPECT_EQ(e.ShotFNumberShort, QStringLiteral("F:2.8"));
    EXPECT_EQ(e.ShotIsoShort, QStringLiteral("ISO:1600 "));
    // With no DATE-OBS or INSTRUME, the date flag stays 0 and the model stays empty.
    EXPECT_EQ(e.HasShotDate, 0);
    EXPECT_TRUE(e.ShotModel.isEmpty());
}

TEST(FormatsFits, BrokenHeadersAreClearErrors) {
    // One 2880-byte FITS block of zeros, less data than any of the declared sizes below needs.
    const QByteArray pixels(2880, '\0');
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* expected;  // a part of the message
    };
    // NAXIS 0 declares no image; BITPIX 12 is not a FITS sample size; 100000 x 100000 at one byte
    // is 10^10 declared bytes and 1000 x 1000 at two bytes is 2,000,000, against 2880 present;
    // "header only" is one 80-byte card with no END and no block padding.
    const Case cases[] = {
        {"no image",
         fixture::fitsFromCards(
             {"SIMPLE  =                    T", "BITPIX  =                   16", "NAXIS   =                    0"}),
         "NAXIS"},
        {"invalid BITPIX",
         fixture::fitsFromCards(
             {"SIMPLE  =                    T", "BITPIX  =                   12", "NAXIS   =                    2",
              "NAXIS1  =                    2", "NAXIS2  =                    2"},
             pixels),
         "cfitsio"},
        {"huge declared size",
         fixture::fitsFromCards(
             {"SIMPLE  =                    T", "BITPIX  =                    8", "NAXIS   =                    2",
              "NAXIS1  =               100000", "NAXIS2  =               100000"},
             pixels),
         "FITS"},
        {"truncated pixels",
         fixture::fitsFromCards(
             {"SIMPLE  =                    T", "BITPIX  =                   16", "NAXIS   =                    2",
              "NAXIS1  =                 1000", "NAXIS2  =                 1000"},
             pixels),
         "FITS"},
        {"header only", QByteArray("SIMPLE  =                    T").leftJustified(80, ' '), "cfitsio"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string error = fixture::decodeError(c.bytes);
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        // rfind from position 0 only tests the start, so each message must begin with "FITS: ",
        // including those that pass on cfitsio's text.
        EXPECT_EQ(error.rfind("FITS: ", 0), 0u) << error;
        TExifInfo exif;
        // Shooting data read from a broken header must not throw either.
        EXPECT_NO_THROW(shotDataFromBytes(exif, c.bytes));
    }
}

TEST(FormatsFits, SmallIntegerPicturesMatchTheSampleBySampleConversion) {
    // 8- and 16-bit pictures are read through a table of their stored values; the truth is the
    // conversion of the physical values one by one (stored x BSCALE + BZERO, BLANK missing). The
    // large case has over 2^21 samples, so the background is judged on every second one.
    struct Case {
        const char* name;
        int bitpix, width, height, planes;
        double lowest, highest;  // the stored values drawn
        std::vector<fixture::FitsKey> keys;
    };
    const Case cases[] = {
        {"16 signed", 16, 37, 23, 1, -32768, 32767, {}},
        {"16 unsigned dark sky", 16, 41, 29, 1, -31000, -30500, {{"BZERO", 32768}}},
        {"16 scaled negative", 16, 40, 20, 1, -200, 300, {{"BZERO", 5}, {"BSCALE", -0.5}}},
        {"16 with BLANK", 16, 30, 30, 1, -100, 100, {{"BLANK", -7}}},
        {"16 range keys", 16, 20, 20, 1, 0, 1000, {{"DATAMIN", -100}, {"DATAMAX", 1500}}},
        {"16 cube", 16, 19, 17, 3, 100, 5000, {}},
        {"8", 8, 33, 21, 1, 0, 255, {}},
        {"8 with BLANK top-down", 8, 25, 16, 1, 10, 40, {{"BLANK", 20}, {"ROWORDER", 0, "TOP-DOWN"}}},
        {"16 over 2^21 samples", 16, 1500, 1400, 1, -32768, -32000, {{"BZERO", 32768}}},
    };
    // A fixed seed gives the same stored values on every run.
    std::mt19937 rng(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::uniform_int_distribution<int> draw(static_cast<int>(c.lowest), static_cast<int>(c.highest));
        // One stored value per pixel and plane, in FITS order: whole planes one after another.
        std::vector<double> raw(static_cast<std::size_t>(c.width) * c.height * c.planes);
        for (double& v : raw) v = draw(rng);
        double bscale = 1, bzero = 0;
        std::optional<double> blank;
        bool topDown = false;
        LinearImage truth;
        // The header keys are copied into the truth. Any ROWORDER key counts as top-down, since
        // TOP-DOWN is the only one these cases use, and DATAMIN and DATAMAX set the range only
        // when given.
        for (const fixture::FitsKey& k : c.keys) {
            if (k.name == "BSCALE") bscale = k.number;
            if (k.name == "BZERO") bzero = k.number;
            if (k.name == "BLANK") blank = k.number;
            if (k.name == "ROWORDER") topDown = true;
            if (k.name == "DATAMIN") truth.lo = k.number;
            if (k.name == "DATAMAX") truth.hi = k.number;
        }
        truth.width = c.width;
        truth.height = c.height;
        truth.channels = c.planes;
        truth.samples.resize(raw.size());
        // This turns FITS order (plane after plane, bottom row first) into interleaved samples
        // with the top row first. For example, with height 2 and no ROWORDER, stored row 0 goes to
        // output row 1.
        for (int p = 0; p < c.planes; ++p)
            for (int y = 0; y < c.height; ++y)
                for (int x = 0; x < c.width; ++x) {
                    const double stored = raw[(static_cast<std::size_t>(p) * c.height + y) * c.width + x];
                    const int outRow = topDown ? y : c.height - 1 - y;
                    truth.samples[(static_cast<std::size_t>(outRow) * c.width + x) * c.planes + p] =
                        blank && stored == *blank ? NAN : static_cast<float>(stored * bscale + bzero);
                }
        QTemporaryDir dir;
        const QByteArray bytes = fixture::writeFits(dir, c.bitpix, c.width, c.height, c.planes, raw, c.keys);
        for (const ToneMapping tone : {ToneMapping::Linear, ToneMapping::Stretch, ToneMapping::Auto}) {
            DecodeOptions options;
            options.tone = tone;
            const DecodedPicture p = decodePicture(bytes, options);
            ToneMapping used = tone;
            // Auto is resolved the same way the decoder must: looksLinear on the truth's
            // background within its data range chooses Stretch, otherwise Linear.
            if (tone == ToneMapping::Auto) {
                double lo = 0, hi = 0;
                dataRange(truth, lo, hi);
                used = looksLinear(backgroundStats(truth, lo, hi)) ? ToneMapping::Stretch : ToneMapping::Linear;
            }
            WorkImage expected(c.width, c.height);
            // toEightBit fills the expected picture and reports whether it stretched, which must
            // match the decoder's flag.
            EXPECT_EQ(p.stretched, toEightBit(truth, used, expected.bits(), expected.stride()));
            EXPECT_EQ(p.bitsPerSample, c.bitpix);
            ASSERT_EQ(p.image.width(), c.width);
            ASSERT_EQ(p.image.height(), c.height);
            int wrong = 0;
            for (int y = 0; y < c.height; ++y)
                wrong += std::memcmp(p.image.row(y), expected.row(y), static_cast<std::size_t>(c.width) * 3) != 0;
            EXPECT_EQ(wrong, 0) << "rows differ, tone " << static_cast<int>(tone);
        }
    }
}
