// Loading a file into the working images: scaled sizes, the strip, the quality-100 round trip.
#include "common/jpeg_codec.h"
#include "common/png_codec.h"
#include "input/picture_loader.h"
#include "support/special_files.h"
#include "support/gui_app_env.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace nocturo;
using namespace nocturo::testing;

namespace {

const auto* const kEnv = ::testing::AddGlobalTestEnvironment(new nocturo::testing::GuiAppEnvironment);

QString writeTestJpeg(const QTemporaryDir& dir, const QString& name, int w, int h) {
    WorkImage img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, makeColor((x * 7) & 255, (y * 5) & 255, ((x + y) * 3) & 255));
    const QString path = dir.filePath(name);
    jpeg::encodeFile(img, path, 95);
    return path;
}

bool imagesEqual(const WorkImage& a, const WorkImage& b) {
    if (a.width() != b.width() || a.height() != b.height()) return false;
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.row(y), b.row(y), static_cast<std::size_t>(a.width()) * 3) != 0) return false;
    return true;
}

bool allColour(const WorkImage& img, int top, int bottom, ColorValue c) {
    for (int y = top; y < bottom; ++y)
        for (int x = 0; x < img.width(); ++x)
            if (img.pixel(x, y) != c) return false;
    return true;
}

}  // namespace

TEST(ScaledSize, LongSideFollowsTheOrientation) {
    struct Case { int w0, h0, longSide, w, h; };
    const Case cases[] = {
        {4000, 3000, 1280, 1280, 960},  // landscape
        {3000, 4000, 1280, 960, 1280},  // portrait
        {3000, 3000, 1280, 1280, 1280}, // square takes the portrait branch
        {6000, 4000, 1280, 1280, 853},  // 853.33 truncated
        {800, 600, 1600, 1600, 1200},   // enlarged the same way
        {1286, 820, 640, 640, 408},     // 408.09
        {3, 1000, 100, 0, 100},         // a sliver: the width truncates to 0
    };
    for (const Case& c : cases) {
        int w = -1, h = -1;
        scaledSize(c.w0, c.h0, c.longSide, w, h);
        EXPECT_EQ(w, c.w) << c.w0 << "x" << c.h0 << " L" << c.longSide;
        EXPECT_EQ(h, c.h) << c.w0 << "x" << c.h0 << " L" << c.longSide;
    }
}

TEST(StripLine, ModelIsAppendedOnlyWhenTheCharacterCountAllows) {
    // The line without the model has 18 characters and 16 blanks of separators.
    const StripTexts t{"2024/08/10", "F:2.8", "S", "I", "L", "Cam"};
    const QString base = t.date + "    " + t.fnumber + "    " + t.shutter + "    " + t.iso + "    " + t.lens;
    ASSERT_EQ(base.size(), 34);
    EXPECT_EQ(composeStripLine(t, 57), base + "    Cam");  // 36 < 37
    EXPECT_EQ(composeStripLine(t, 56), base);              // 36 < 36 is false
    EXPECT_EQ(composeStripLine(t, 1286), base + "    Cam");
    // Empty pieces keep their separators.
    EXPECT_EQ(composeStripLine(StripTexts{"", "", "", "", "", "M"}, 10), QString(16, ' '));
}

class LoaderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString scratch() const { return dir.filePath("tmp1.jpg"); }
};

TEST_F(LoaderTest, DirectLoadWithStripAddsFifteenWhiteRowsWithTheLine) {
    const QString path = writeTestJpeg(dir, "a.jpg", 400, 120);
    LoadOptions opt;
    opt.path = path;
    opt.strip = true;
    opt.stripTexts = StripTexts{"2024/08/10 22:48:30", "F:2.8", "", "", "", "Model"};
    LoadedPicture p = loadPictureFile(opt, scratch());
    EXPECT_EQ(p.stripLine, "2024/08/10 22:48:30    F:2.8                Model");
    EXPECT_EQ(p.workWidth, 400);
    EXPECT_EQ(p.workHeight, 120);
    EXPECT_EQ(p.fileWidth, 400);
    EXPECT_EQ(p.fileHeight, 120);
    EXPECT_EQ(p.source.height(), 135);
    EXPECT_EQ(p.marks.width(), 400);
    EXPECT_EQ(p.marks.height(), 120);
    EXPECT_TRUE(imagesEqual(p.source, p.processed));
    EXPECT_TRUE(allColour(p.marks, 0, 120, kBlack));
    // The picture rows are the decoded file; the strip has black text right-aligned.
    const WorkImage decoded = jpeg::decodeFile(path);
    for (int y = 0; y < 120; ++y) ASSERT_EQ(std::memcmp(decoded.row(y), p.source.row(y), 1200), 0) << y;
    EXPECT_TRUE(allColour(p.source, 120, 121, kWhite));  // the row above the text box
    int dark = 0, rightmost = -1;
    for (int y = 121; y < 135; ++y)
        for (int x = 0; x < 400; ++x)
            if (colorRed(p.source.pixel(x, y)) < 128) {
                ++dark;
                rightmost = std::max(rightmost, x);
            }
    EXPECT_GT(dark, 20);
    // Right-aligned: the text ends 10 pixels before the right edge (a glyph's side bearing apart).
    EXPECT_LT(rightmost, 390);
    EXPECT_GT(rightmost, 380);
}

TEST_F(LoaderTest, DirectLoadWithoutStripHasTheFileSize) {
    LoadOptions opt;
    opt.path = writeTestJpeg(dir, "b.jpg", 33, 17);
    LoadedPicture p = loadPictureFile(opt, scratch());
    EXPECT_EQ(p.source.width(), 33);
    EXPECT_EQ(p.source.height(), 17);
    EXPECT_TRUE(imagesEqual(p.source, p.processed));
}

TEST_F(LoaderTest, ScalingLoadRoundTripsThroughTheScratchFileAndRemovesIt) {
    LoadOptions opt;
    opt.path = writeTestJpeg(dir, "c.jpg", 640, 480);
    opt.resize = true;
    opt.longSide = 320;
    opt.strip = true;
    opt.stripTexts.date = "x";
    LoadedPicture p = loadPictureFile(opt, scratch());
    EXPECT_EQ(p.workWidth, 320);
    EXPECT_EQ(p.workHeight, 240);
    EXPECT_EQ(p.fileWidth, 640);
    EXPECT_EQ(p.fileHeight, 480);
    EXPECT_EQ(p.source.height(), 255);
    EXPECT_EQ(p.marks.height(), 240);
    EXPECT_FALSE(QFile::exists(scratch()));
    EXPECT_TRUE(imagesEqual(p.source, p.processed));
    // The picture is drawn one pixel to the left and one row taller: the last strip-less row
    // of the picture is on the first strip row, and the strip below it is white.
    int nonWhite = 0;
    for (int x = 0; x < 320; ++x) nonWhite += p.source.pixel(x, 240) != kWhite;
    EXPECT_GT(nonWhite, 200);
}

TEST_F(LoaderTest, LongSideBelowHundredIsRaised) {
    LoadOptions opt;
    opt.path = writeTestJpeg(dir, "d.jpg", 200, 100);
    opt.resize = true;
    opt.longSide = 50;
    LoadedPicture p = loadPictureFile(opt, scratch());
    EXPECT_EQ(p.longSide, 100);
    EXPECT_EQ(p.workWidth, 100);
    EXPECT_EQ(p.workHeight, 50);
    EXPECT_EQ(p.source.height(), 50);
}

TEST_F(LoaderTest, FailuresThrowBeforeAnythingIsReturned) {
    QFile f(dir.filePath("text.jpg"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a picture");
    f.close();
    LoadOptions opt;
    opt.path = f.fileName();
    EXPECT_THROW(loadPictureFile(opt, scratch()), jpeg::JpegError);
    opt.resize = true;
    EXPECT_THROW(loadPictureFile(opt, scratch()), jpeg::JpegError);
    opt.path = dir.filePath("missing.jpg");
    EXPECT_THROW(loadPictureFile(opt, scratch()), jpeg::JpegError);
    // A scaled size of zero (a one-pixel sliver) is refused, not allocated.
    opt.path = writeTestJpeg(dir, "sliver.jpg", 1, 400);
    opt.longSide = 100;
    EXPECT_THROW(loadPictureFile(opt, scratch()), jpeg::JpegError);
}

// From 2 MP on, the other core readies the processed and mark images and the strip's fonts while
// the picture decodes: the load gives the same images, and a file broken mid-scan still fails.
TEST_F(LoaderTest, LargeLoadReadiesOnTheOtherCoreWithTheSameResult) {
    LoadOptions opt;
    opt.path = writeTestJpeg(dir, "large.jpg", 2000, 1000);
    opt.strip = true;
    opt.stripTexts = StripTexts{"2024/08/10 22:48:30", "F:2.8", "", "", "", "Model"};
    const LoadedPicture p = loadPictureFile(opt, scratch());
    ASSERT_EQ(p.source.height(), 1015);
    EXPECT_TRUE(imagesEqual(p.processed, p.source));
    ASSERT_EQ(p.marks.height(), 1000);
    EXPECT_TRUE(allColour(p.marks, 0, 1000, kBlack));
    EXPECT_FALSE(allColour(p.source, 1000, 1015, kWhite));  // the line is drawn
    const WorkImage decoded = jpeg::decodeFile(opt.path);
    for (int y = 0; y < 1000; ++y) ASSERT_EQ(std::memcmp(p.source.row(y), decoded.row(y), 3 * 2000), 0) << "row " << y;

    QFile whole(opt.path);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QFile cut(dir.filePath("cut.jpg"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() / 2));
    cut.close();
    opt.path = cut.fileName();
    EXPECT_THROW(loadPictureFile(opt, scratch()), jpeg::JpegError);
}

// A PNG holding exactly the pixels a JPEG decodes to loads into the very images that JPEG
// does: the same strip, the same bicubic scaling and quality-100 round trip, at every choice.
TEST_F(LoaderTest, OtherFormatsGoThroughTheSameStepsAsJpeg) {
    const QString jpegPath = writeTestJpeg(dir, "same.jpg", 321, 203);
    const QString pngPath = dir.filePath("same.png");
    png::encodeFile(jpeg::decodeFile(jpegPath), pngPath);
    struct Case { bool resize; int longSide; bool strip; };
    const Case cases[] = {
        {false, 0, false}, {false, 0, true}, {true, 160, false}, {true, 160, true}, {true, 640, true}};
    for (const Case& c : cases) {
        LoadOptions opt;
        opt.resize = c.resize;
        opt.longSide = c.longSide;
        opt.strip = c.strip;
        opt.stripTexts = StripTexts{"2024/08/10 22:48:30", "F:2.8", "1/60", "ISO:800", "", "Model"};
        opt.path = jpegPath;
        const LoadedPicture fromJpeg = loadPictureFile(opt, scratch());
        opt.path = pngPath;
        const LoadedPicture fromPng = loadPictureFile(opt, scratch());
        const std::string what = "resize " + std::to_string(c.resize) + " L" + std::to_string(c.longSide) +
                                 " strip " + std::to_string(c.strip);
        EXPECT_TRUE(imagesEqual(fromPng.source, fromJpeg.source)) << what;
        EXPECT_TRUE(imagesEqual(fromPng.processed, fromJpeg.processed)) << what;
        EXPECT_TRUE(imagesEqual(fromPng.marks, fromJpeg.marks)) << what;
        EXPECT_EQ(fromPng.stripLine, fromJpeg.stripLine) << what;
        EXPECT_EQ(fromPng.workWidth, fromJpeg.workWidth) << what;
        EXPECT_EQ(fromPng.workHeight, fromJpeg.workHeight) << what;
        EXPECT_EQ(fromPng.fileWidth, 321) << what;
        EXPECT_EQ(fromPng.fileHeight, 203) << what;
        EXPECT_EQ(fromPng.longSide, fromJpeg.longSide) << what;
        EXPECT_FALSE(fromPng.linear) << what;
        EXPECT_FALSE(QFile::exists(scratch())) << what;
    }
}

// The size limits hold for every format, and a file named as a picture of another kind that
// holds none fails as a JPEG of no picture does.
TEST_F(LoaderTest, OtherFormatsKeepTheLimitsAndTheFailures) {
    const QString pngPath = dir.filePath("sliver.png");
    png::encodeFile(WorkImage::black(1, 400), pngPath);
    LoadOptions opt;
    opt.path = pngPath;
    opt.resize = true;
    opt.longSide = 100;
    EXPECT_THROW(loadPictureFile(opt, scratch()), jpeg::JpegError);
    opt.resize = false;
    EXPECT_EQ(loadPictureFile(opt, scratch()).source.height(), 400);
    QFile f(dir.filePath("text.png"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is not a picture");
    f.close();
    opt.path = f.fileName();
    EXPECT_THROW(loadPictureFile(opt, scratch()), jpeg::JpegError);
}

TEST(LoadedSize, TheScaledSizeWithTheStripRows) {
    struct Case {
        bool resize;
        int longSide;
        bool strip;
        int w, h;
    };
    const Case cases[] = {
        {false, 1280, false, 800, 526},  // its own size, whatever the long side
        {false, 1280, true, 800, 541},   // the strip's rows under it
        {true, 65500, false, 65500, 43066},
        {true, 65500, true, 65500, 43081},
        {true, 50, true, 100, 80},       // raised to 100: 65 rows and the strip
    };
    for (const Case& c : cases) {
        LoadOptions opt;
        opt.resize = c.resize;
        opt.longSide = c.longSide;
        opt.strip = c.strip;
        int w = -1, h = -1;
        loadedSize(opt, 800, 526, w, h);
        EXPECT_EQ(w, c.w) << c.resize << " L" << c.longSide << " strip " << c.strip;
        EXPECT_EQ(h, c.h) << c.resize << " L" << c.longSide << " strip " << c.strip;
    }
}

TEST_F(LoaderTest, ImagesTooLargeForTheLimitAreRefusedBeforeTheyAreMade) {
    // A small file: only the long side asked for (or the strip) makes the images too large. Each
    // of these would take gigabytes; the refusal comes from the size alone.
    const QString path = writeTestJpeg(dir, "small.jpg", 800, 526);
    struct Case {
        int longSide;
        bool strip;
        const char* told;
    };
    const Case cases[] = {
        {65500, false, "画像が大きすぎます: 65500 x 43066 ピクセル (picture too large)"},
        {65500, true, "画像が大きすぎます: 65500 x 43081 ピクセル (picture too large)"},
        {30000, false, "画像が大きすぎます: 30000 x 19725 ピクセル (picture too large)"},
    };
    for (const Case& c : cases) {
        LoadOptions opt;
        opt.path = path;
        opt.resize = true;
        opt.longSide = c.longSide;
        opt.strip = c.strip;
        try {
            loadPictureFile(opt, scratch());
            ADD_FAILURE() << "a long side of " << c.longSide << " was loaded";
        } catch (const jpeg::JpegError& e) {
            EXPECT_STREQ(e.what(), c.told);
        }
        EXPECT_FALSE(QFile::exists(scratch()));
    }
    // At its own size the strip's rows count too: 20000 x 20000 is the limit itself.
    LoadOptions opt;
    opt.strip = true;
    try {
        checkLoadSize(opt, 20000, 20000);
        ADD_FAILURE() << "20000 x 20000 with the strip passed";
    } catch (const jpeg::JpegError& e) {
        EXPECT_STREQ(e.what(), "画像が大きすぎます: 20000 x 20015 ピクセル (picture too large)");
    }
}

TEST_F(LoaderTest, SpecialFilesAreRefusedWithoutWaiting) {
    const QString fifo = dir.filePath("fifo.jpg");
    ASSERT_TRUE(makeFifo(fifo));
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder.jpg"));
    ASSERT_TRUE(makeLink("/dev/zero", dir.filePath("zero.jpg")));
    const std::pair<const char*, const char*> cases[] = {
        {"fifo.jpg", "FIFO"}, {"folder.jpg", "folder"}, {"zero.jpg", "character device"}};
    for (const auto& [name, kind] : cases) {
        for (bool resize : {false, true}) {
            LoadOptions opt;
            opt.path = dir.filePath(name);
            opt.resize = resize;
            std::string error;
            const bool returned = returnsWithoutWaiting(
                [&] {
                    try {
                        loadPictureFile(opt, scratch());
                    } catch (const jpeg::JpegError& e) {
                        error = e.what();
                    }
                },
                {fifo});
            EXPECT_TRUE(returned) << name << " waited";
            EXPECT_EQ(QString::fromStdString(error),
                      QStringLiteral("ファイルを開けません: %1 (not a regular file: %2)").arg(opt.path, kind))
                << resize;
        }
    }
}

TEST_F(LoaderTest, BuiltInSampleLoadsAtItsOwnSizeWithTheStrip) {
    LoadOptions opt;
    opt.path = QStringLiteral(NOCTURO_RESOURCES "/sample.jpg");
    opt.strip = true;
    opt.stripTexts.date = "2024/08/10 22:48:30";
    LoadedPicture p = loadPictureFile(opt, scratch());
    EXPECT_EQ(p.workWidth, 1286);
    EXPECT_EQ(p.workHeight, 820);
    EXPECT_EQ(p.source.height(), 835);
}
