// The thumbnail: IFD1's JPEG when there is one, else the picture fitted into 160 x 120.

#include "exif/exif_info.h"
#include "exif/thumbnail_codec.h"

#include "common/jpeg_codec.h"
#include "exif_builder.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <random>

using namespace nocturo;
namespace xt = exif_test;

namespace {

const QString kFixtures = QStringLiteral(NOCTURO_FIXTURES "/exif/");

// A real JPEG of w x h, red on the left half and blue on the right, with `app1` put right after
// SOI when given.
QByteArray picture(int w, int h, const QByteArray& app1 = QByteArray()) {
    WorkImage img(w, h);
    img.fillRect(0, 0, w / 2, h, makeColor(255, 0, 0));
    img.fillRect(w / 2, 0, w, h, makeColor(0, 0, 255));
    const QByteArray jpeg = jpeg::encode(img, 90);
    return jpeg.left(2) + app1 + jpeg.mid(2);
}

QSize jpegSize(const QByteArray& bytes) {
    const auto h = jpeg::readHeader(reinterpret_cast<const std::uint8_t*>(bytes.constData()), bytes.size());
    return QSize(h.width, h.height);
}

// A dark sky with noise and single saturated pixels: the worst case for a filter that does not
// weigh every pixel by its area.
WorkImage starField(int w, int h, unsigned seed, int sky = 8) {
    WorkImage img(w, h);
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < 3 * w; ++x) img.row(y)[x] = static_cast<std::uint8_t>(sky + rng() % 24);
    const long stars = std::max(1L, static_cast<long>(w) * h / 400);
    for (long i = 0; i < stars; ++i) img.setPixel(static_cast<int>(rng() % w), static_cast<int>(rng() % h), kWhite);
    return img;
}

WorkImage inverted(const WorkImage& img) {
    WorkImage out = img.clone();
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < 3 * out.width(); ++x) out.row(y)[x] = static_cast<std::uint8_t>(255 - out.row(y)[x]);
    return out;
}

// Peak signal-to-noise ratio over the three channels; infinity for equal pictures.
double psnr(const QImage& a, const QImage& b) {
    double squares = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            for (int shift : {0, 8, 16}) {
                const int d = static_cast<int>((p >> shift) & 0xFF) - static_cast<int>((q >> shift) & 0xFF);
                squares += d * d;
            }
        }
    const double mse = squares / (3.0 * a.width() * a.height());
    return mse == 0 ? INFINITY : 10 * std::log10(255.0 * 255.0 / mse);
}

WorkImage decoded(const QString& path) { return jpeg::decodeFile(path); }

}  // namespace

TEST(Thumbnail, BuiltFromThePictureFittedInto160By120) {
    const struct {
        int w, h;
        QSize expected;
    } cases[] = {
        {320, 240, {160, 120}},  // 0.5 both ways
        {450, 600, {90, 120}},   // the height limits: 0.2
        {600, 200, {160, 53}},   // the width limits: 53.33 truncated
        {100, 50, {100, 50}},    // never enlarged
        {2000, 4, {160, 1}},     // 0.32 rows would be none: at least one
    };
    for (const auto& c : cases) {
        const QByteArray file = picture(c.w, c.h);
        TExifInfo info;
        MemoryStream s(file);
        info.ReadExifData(s);  // no EXIF: -2, silently
        s.setPosition(0);
        QImage thumb;
        info.GetThumbnail(thumb, &s);
        EXPECT_EQ(thumb.size(), c.expected) << c.w << "x" << c.h;
        s.setPosition(0);
        QByteArray encoded;
        info.GetThumbnail(encoded, &s);
        EXPECT_EQ(jpegSize(encoded), c.expected) << c.w << "x" << c.h;
    }
}

TEST(Thumbnail, BuiltThumbnailShowsThePicture) {
    TExifInfo info;
    MemoryStream s(picture(320, 240));
    QImage thumb;
    info.GetThumbnail(thumb, &s);
    ASSERT_EQ(thumb.size(), QSize(160, 120));
    const QColor left = thumb.pixelColor(30, 60), right = thumb.pixelColor(130, 60);
    EXPECT_GT(left.red(), 200);
    EXPECT_LT(left.blue(), 60);
    EXPECT_GT(right.blue(), 200);
    EXPECT_LT(right.red(), 60);
}

TEST(Thumbnail, FromTheFileWhenNoStreamIsGiven) {
    TExifInfo info;
    info.setImageFileName(kFixtures + "orientation_landscape_6.jpg");  // 450 x 600, no IFD1
    QImage thumb;
    info.GetThumbnail(thumb);
    EXPECT_EQ(thumb.size(), QSize(90, 120));
}

TEST(Thumbnail, EmbeddedJpegIsDecoded) {
    const QByteArray file = readAll(kFixtures + "Canon_40D.jpg");
    const QByteArray embedded = file.mid(1120, 1378);  // IFD1's offset 1090 + the TIFF header at 30
    TExifInfo info;
    info.setImageFileName(kFixtures + "Canon_40D.jpg");
    QImage thumb;
    info.GetThumbnail(thumb);
    EXPECT_FALSE(thumb.isNull());
    EXPECT_EQ(thumb.size(), jpegSize(embedded));
    EXPECT_NE(thumb.size(), QSize(100, 68));  // not the picture itself
}

TEST(Thumbnail, Ifd1WithoutAJpegFallsBackToThePicture) {
    // An uncompressed-strip thumbnail, a JPEG one whose offset is 0, and one without tag 259.
    for (const std::vector<xt::Entry>& ifd1 :
         {std::vector<xt::Entry>{xt::shorts(259, {1}), xt::longs(273, {100})},
          std::vector<xt::Entry>{xt::shorts(259, {6}), xt::longs(513, {0}), xt::longs(514, {10})},
          std::vector<xt::Entry>{xt::longs(513, {8}), xt::longs(514, {10})}}) {
        const QByteArray file = picture(320, 240, xt::exifApp1(xt::buildTiff({.ifd0 = {xt::ascii(305, "s")}, .ifd1 = ifd1})));
        TExifInfo info;
        MemoryStream s(file);
        info.ReadExifData(s);
        ASSERT_GT(info.ThmEntrys().Count(), 0);
        s.setPosition(0);
        QImage thumb;
        info.GetThumbnail(thumb, &s);
        EXPECT_EQ(thumb.size(), QSize(160, 120));
    }
}

TEST(Thumbnail, EmbeddedJpegWithoutLengthReadsToTheEnd) {
    // IFD1 names a JPEG but not its length: everything from its offset on, which decodes
    // because the decoder stops at its end marker.
    const QByteArray small = picture(40, 30);
    xt::Tiff t(true);
    t.add({xt::ascii(305, "s")});
    t.add({xt::shorts(259, {6}), xt::longs(513, {0})});
    t.setNext(0, 1);
    QByteArray tiff = t.build();
    const std::uint32_t at = static_cast<std::uint32_t>(tiff.size());
    tiff.append(small);
    tiff[8 + 18 + 2 + 12 + 8] = char(at & 0xFF);  // IFD1 at 26: its second entry's value field
    tiff[8 + 18 + 2 + 12 + 9] = char(at >> 8);
    const QByteArray file = picture(320, 240, xt::exifApp1(tiff));
    TExifInfo info;
    MemoryStream s(file);
    info.ReadExifData(s);
    ASSERT_EQ(info.ThmJPEGInterchangeFormat(), at);
    QByteArray bytes;
    info.GetThumbnail(bytes, &s);
    EXPECT_TRUE(bytes.startsWith(small));
    QImage thumb;
    info.GetThumbnail(thumb, &s);
    EXPECT_EQ(thumb.size(), QSize(40, 30));
}

TEST(Thumbnail, OffsetBeyondTheStreamIsAnError) {
    const QByteArray file = xt::buildJpeg({.ifd0 = {xt::ascii(305, "s")},
                                           .ifd1 = {xt::shorts(259, {6}), xt::longs(513, {900000}), xt::longs(514, {10})}});
    TExifInfo info;
    MemoryStream s(file);
    info.ReadExifData(s);
    QByteArray bytes;
    EXPECT_THROW(info.GetThumbnail(bytes, &s), EExifError);
}

TEST(Thumbnail, BrokenPictureThrowsTheCodecError) {
    TExifInfo info;
    MemoryStream s(xt::jpeg(QByteArray()));  // markers only, no image data
    QImage thumb;
    EXPECT_THROW(info.GetThumbnail(thumb, &s), jpeg::JpegError);
}

// The fitted picture looks as Qt's smooth scaling of it does, for real photographs and skies of
// every shape: wide and tall, one pixel thin, odd ratios, exact multiples and camera size.
TEST(FitThumbnail, LooksAsTheSmoothScaledPicture) {
    const struct {
        const char* name;
        std::function<WorkImage()> make;
    } cases[] = {
        {"sky_plain 320x200", [] { return decoded(NOCTURO_FIXTURES "/extract/sky_plain.jpg"); }},
        {"sky_gps 320x200", [] { return decoded(NOCTURO_FIXTURES "/extract/sky_gps.jpg"); }},
        {"Canon_40D", [] { return decoded(kFixtures + "Canon_40D.jpg"); }},
        {"Nikon_D70", [] { return decoded(kFixtures + "Nikon_D70.jpg"); }},
        {"Fujifilm", [] { return decoded(kFixtures + "Fujifilm_FinePix6900ZOOM.jpg"); }},
        {"Pentax_K10D", [] { return decoded(kFixtures + "Pentax_K10D.jpg"); }},
        {"orientation 450x600", [] { return decoded(kFixtures + "orientation_landscape_6.jpg"); }},
        {"sample.jpg", [] { return decoded(NOCTURO_RESOURCES "/sample.jpg"); }},
        {"stars 3x2", [] { return starField(3, 2, 11); }},
        {"stars 160x120 (fits)", [] { return starField(160, 120, 12); }},
        {"stars 161x121", [] { return starField(161, 121, 1); }},
        {"stars 320x240 (exact 2x2)", [] { return starField(320, 240, 2); }},
        {"stars 481x359 (odd ratio)", [] { return starField(481, 359, 3); }},
        {"stars 1x1000", [] { return starField(1, 1000, 4); }},
        {"stars 1000x1", [] { return starField(1000, 1, 5); }},
        {"stars 2000x7", [] { return starField(2000, 7, 6); }},
        {"stars 997x3001", [] { return starField(997, 3001, 7); }},
        {"stars 6000x4000", [] { return starField(6000, 4000, 8); }},
    };
    for (const auto& c : cases) {
        const WorkImage img = c.make();
        ASSERT_FALSE(img.isNull()) << c.name;
        const QImage fit = FitThumbnail(img);
        const QImage smooth = img.wrap().scaled(fit.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_EQ(fit.format(), smooth.format()) << c.name;
        const double db = psnr(fit, smooth);
        EXPECT_GE(db, 45.0) << c.name;  // 46.6 dB at the least on these pictures
        std::printf("%-28s %5d x %-5d -> %3d x %-3d  PSNR %.1f dB\n", c.name, img.width(), img.height(), fit.width(),
                    fit.height(), db);
    }
}

// Each thumbnail pixel is the mean of the picture's area under it, fractional edge pixels by
// their share, rounded to the nearest value; a bright sky of many rows to a thumbnail row
// overflows no sum.
TEST(FitThumbnail, EveryPixelIsTheMeanOfItsArea) {
    const struct {
        QSize size;
        int sky;
    } cases[] = {{{161, 121}, 8}, {{481, 359}, 8}, {{7, 500}, 8}, {{3000, 2}, 8}, {{4099, 3}, 8}, {{3, 41000}, 230}};
    for (const auto& [size, sky] : cases) {
        const WorkImage img = starField(size.width(), size.height(), 9, sky);
        const QImage fit = FitThumbnail(img);
        const int w = img.width(), h = img.height(), tw = fit.width(), th = fit.height();
        const double fx = static_cast<double>(w) / tw, fy = static_cast<double>(h) / th;
        for (int oy = 0; oy < th; ++oy)
            for (int ox = 0; ox < tw; ++ox) {
                double sum[3] = {0, 0, 0};
                for (int y = static_cast<int>(oy * fy); y < h && y < (oy + 1) * fy; ++y)
                    for (int x = static_cast<int>(ox * fx); x < w && x < (ox + 1) * fx; ++x) {
                        const double wx = std::min(x + 1.0, (ox + 1) * fx) - std::max<double>(x, ox * fx);
                        const double wy = std::min(y + 1.0, (oy + 1) * fy) - std::max<double>(y, oy * fy);
                        const ColorValue v = img.pixel(x, y);
                        sum[0] += wx * wy * colorRed(v);
                        sum[1] += wx * wy * colorGreen(v);
                        sum[2] += wx * wy * colorBlue(v);
                    }
                const QColor got = fit.pixelColor(ox, oy);
                const int channels[3] = {got.red(), got.green(), got.blue()};
                for (int c = 0; c < 3; ++c)
                    ASSERT_NEAR(channels[c], sum[c] / (fx * fy), 0.5 + 1e-6) << size.width() << "x" << size.height()
                                                                            << " at " << ox << "," << oy << " c" << c;
            }
    }
}

// The inverted thumbnail is the thumbnail of the inverted picture, bit for bit; a picture that
// fits is its own thumbnail either way, and an empty one has none.
TEST(FitThumbnail, InvertedIsTheThumbnailOfTheInvertedPicture) {
    EXPECT_TRUE(FitThumbnail(WorkImage()).isNull());
    EXPECT_TRUE(FitThumbnail(WorkImage(), true).isNull());
    for (const QSize size : {QSize(1, 1), QSize(100, 50), QSize(160, 120), QSize(161, 121), QSize(640, 480),
                             QSize(1000, 3)}) {
        const WorkImage img = starField(size.width(), size.height(), 10);
        const WorkImage neg = inverted(img);
        const QImage direct = FitThumbnail(img, true), reference = FitThumbnail(neg);
        EXPECT_EQ(direct, reference) << size.width() << "x" << size.height();
        EXPECT_EQ(direct.format(), reference.format()) << size.width() << "x" << size.height();
        if (size.width() <= 160 && size.height() <= 120) {
            EXPECT_EQ(reference, neg.wrap()) << size.width() << "x" << size.height();
            EXPECT_EQ(reference.format(), QImage::Format_BGR888);
        }
    }
}
