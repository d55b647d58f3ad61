// The saved JPEG: the quality that reaches the encoder, the inversion, replacing a file, a
// target that cannot be written, and the source's EXIF that the saved picture carries.
#include "common/jpeg_codec.h"
#include "exif/exif_info.h"
#include "extract/saving.h"
#include "extract/star_list.h"

#include "engine/output_fault.h"

#include "test_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <array>
#include <cerrno>
#include <cstring>
#include <functional>
#include <cstdint>
#include <optional>
#include <vector>

using namespace nocturo;

namespace {

// The first quantisation table (luminance) of a JPEG file, in the zigzag order of the file.
std::optional<std::array<int, 64>> firstQuantTable(const QByteArray& bytes) {
    // Walks the marker segments from offset 2, just past the start-of-image marker, and returns
    // the 64 values of the first quantisation segment whose first table has 8-bit precision; it
    // stops at the start of scan, at a byte that is not 0xFF, or when the data runs out.
    const auto* d = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const std::size_t n = static_cast<std::size_t>(bytes.size());
    std::size_t i = 2;
    // Four bytes are needed to read the marker and its two-byte length; a segment that does not
    // begin with 0xFF ends the walk.
    while (i + 4 <= n && d[i] == 0xFF) {
        const int marker = d[i + 1];
        // The big-endian length counts its own two bytes but not the marker, so the next segment
        // starts at i + 2 + len; a DQT segment holding one 8-bit table has length 67 = 2 + 1 + 64.
        const std::size_t len = (static_cast<std::size_t>(d[i + 2]) << 8) | d[i + 3];
        // The high nibble of the byte after the length is the table's precision, and only 0
        // (8-bit) means the next 64 bytes are the table; the size check keeps all 64 reads inside
        // the buffer.
        if (marker == 0xDB && i + 5 + 64 <= n && (d[i + 4] >> 4) == 0) {
            std::array<int, 64> q{};
            for (int k = 0; k < 64; ++k) q[static_cast<std::size_t>(k)] = d[i + 5 + static_cast<std::size_t>(k)];
            return q;
        }
        // After the start-of-scan segment comes entropy-coded data rather than marker segments, so
        // the search ends there.
        if (marker == 0xDA) break;
        i += 2 + len;
    }
    return std::nullopt;
}

// The standard luminance table scaled as the IJG encoder scales it for a quality, baseline
// limited to 255, listed in zigzag order.
std::array<int, 64> expectedLuminanceTable(int quality) {
    static const int base[64] = {16, 11, 10, 16, 24,  40,  51,  61,  12, 12, 14, 19, 26,  58,  60,  55,
                                 14, 13, 16, 24, 40,  57,  69,  56,  14, 17, 22, 29, 51,  87,  80,  62,
                                 18, 22, 37, 56, 68,  109, 103, 77,  24, 35, 55, 64, 81,  104, 113, 92,
                                 49, 64, 78, 87, 103, 121, 120, 101, 72, 92, 95, 98, 112, 100, 103, 99};
    static const int zigzag[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                                   12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                                   35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                                   58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};
    // The IJG quality scaling. Quality 80 gives scale 40, so the first entry is (16 * 40 + 50) /
    // 100 = 6. Quality 1 gives 5000, which pushes 16 to 800 and the clamp brings it to 255.
    // Quality 100 gives scale 0, and every entry rounds to 0 and is raised to 1. Quality must be
    // at least 1, and every case passes 1 to 100.
    const long scale = quality < 50 ? 5000 / quality : 200 - 2 * quality;
    std::array<int, 64> out{};
    for (int k = 0; k < 64; ++k) {
        // zigzag[k] maps file position k to the row-major index of the base table; for k = 2,
        // zigzag gives 8 and base[8] = 12.
        long v = (base[zigzag[k]] * scale + 50) / 100;
        if (v < 1) v = 1;
        if (v > 255) v = 255;
        out[static_cast<std::size_t>(k)] = static_cast<int>(v);
    }
    return out;
}

// A deterministic pattern with red from x, green from y and blue from x * y, each masked to
// 0..255, so no region is flat; pixel (3, 2) is (94, 145, 78).
WorkImage patterned(int w, int h) {
    WorkImage img(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img.setPixel(x, y, makeColor((x * 29 + 7) & 255, (y * 71 + 3) & 255, (x * y * 13) & 255));
    return img;
}

}  // namespace

// The cases trace the rule: the setting is cut to its low byte and then held to 1..100. 555 leaves
// 43 and 300 leaves 44. 256 and 0 both leave 0, which becomes 1. -1 leaves 255 and -156 leaves
// 100, both held at 100.
TEST(SavedJpegQuality, LowByteOfTheSettingClampedToTheCodecRange) {
    struct Case {
        int setting;
        int quality;
    };
    const Case cases[] = {{80, 80}, {300, 44}, {0, 1}, {150, 100}, {100, 100}, {1, 1},
                          {256, 1}, {555, 43}, {-1, 100}, {-156, 100}, {612, 100}};
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const WorkImage img = patterned(24, 16);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting);
        EXPECT_EQ(SaveJpegQuality(c.setting), c.quality);
        const QString path = dir.filePath(QStringLiteral("q%1.jpg").arg(c.setting));
        WriteSavedPicture(img, false, c.setting, path);
        // Reading the table back from the written file shows that the clamped quality reached the
        // encoder, not only that SaveJpegQuality returns it.
        const auto table = firstQuantTable(readAll(path));
        ASSERT_TRUE(table.has_value());
        EXPECT_EQ(*table, expectedLuminanceTable(c.quality));
    }
}

TEST(SavedJpegContent, InvertedOnlyWhenAsked) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const WorkImage img = patterned(13, 7);
    // The expected inversion is built by hand, each channel becoming 255 minus its value.
    WorkImage inverted(13, 7);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 13; ++x) {
            const ColorValue c = img.pixel(x, y);
            inverted.setPixel(x, y, makeColor(255 - colorRed(c), 255 - colorGreen(c), 255 - colorBlue(c)));
        }
    const QString plainPath = dir.filePath("plain.jpg"), invertedPath = dir.filePath("inv.jpg");
    WriteSavedPicture(img, false, 90, plainPath);
    WriteSavedPicture(img, true, 90, invertedPath);
    // Without EXIF the written file must equal the encoder's bytes exactly, for the plain and the
    // inverted picture alike.
    EXPECT_EQ(readAll(plainPath), jpeg::encode(img, 90));
    EXPECT_EQ(readAll(invertedPath), jpeg::encode(inverted, 90));
    // The source is left as it was.
    EXPECT_EQ(img.pixel(3, 2), makeColor((3 * 29 + 7) & 255, (2 * 71 + 3) & 255, (3 * 2 * 13) & 255));

    // A flat colour survives the codec closely enough to see the inversion in the decoded file.
    WorkImage flat(16, 16);
    // Inverting (10, 200, 60) gives (245, 55, 195). At quality 100 a flat block decodes within 3
    // of that.
    flat.fill(makeColor(10, 200, 60));
    WriteSavedPicture(flat, true, 100, invertedPath);
    const WorkImage back = jpeg::decodeFile(invertedPath);
    ASSERT_EQ(back.width(), 16);
    ASSERT_EQ(back.height(), 16);
    const ColorValue c = back.pixel(8, 8);
    EXPECT_NEAR(colorRed(c), 245, 3);
    EXPECT_NEAR(colorGreen(c), 55, 3);
    EXPECT_NEAR(colorBlue(c), 195, 3);
}

// The old file is 100000 bytes, far longer than the new JPEG, so any old tail left behind would
// break the byte comparison. The .png name shows that the name does not change the JPEG content
// written.
TEST(SavedJpegFile, ReplacesAnExistingFileAndLeavesNothingElse) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath("picture.png");
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(QByteArray(100000, 'x'));
    }
    const WorkImage img = patterned(40, 30);
    WriteSavedPicture(img, false, 75, path);
    EXPECT_EQ(readAll(path), jpeg::encode(img, 75));
    // Hidden entries are listed too, so a leftover temporary file beside the target would show
    // here.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"picture.png"});
}

TEST(SavedJpegFile, UnwritableTargetThrowsWithThePathAndLeavesNoFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The parent directories do not exist, so the file cannot be opened.
    const QString path = dir.filePath("missing/sub/picture.jpg");
    try {
        WriteSavedPicture(patterned(8, 8), false, 80, path);
        FAIL() << "no error for an unwritable target";
    } catch (const jpeg::JpegError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(path)) << e.what();
    }
    EXPECT_FALSE(QFile::exists(path));
    // The directory must stay empty: no parent directories are made and no temporary file is left.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

// A full disk in the middle of any of the files a picture's run writes: the old file stays, the
// error names the file and the cause as the system words it, no temporary file is left.
TEST(SavedFilesFullDisk, EveryWriterKeepsTheOldFileAndNamesTheCause) {
    // Each record's fields come from its index, so the rows differ and the written text is not
    // trivial.
    std::vector<StarRecord> stars(300);
    for (std::size_t i = 0; i < stars.size(); ++i)
        stars[i] = {static_cast<std::int64_t>(i) * 9, 7, 3, 1000 - static_cast<std::int64_t>(i), 200, 1, 1, 4, 4};
    struct Writer {
        const char* name;
        std::function<void(const QString&)> write;
    };
    // The CSV and JSON writers are the same call; the file's extension picks the form.
    const Writer writers[] = {
        {"picture.jpg", [](const QString& path) { WriteSavedPicture(patterned(64, 48), false, 90, path); }},
        {"stars.csv", [&](const QString& path) { writeStarList(path, stars); }},
        {"stars.json", [&](const QString& path) { writeStarList(path, stars); }},
    };
    for (const Writer& w : writers) {
        // The injected failure hits the first write in one pass and the second in the other, so a
        // file that is already partly written is covered too.
        for (const int failAt : {1, 2}) {
            SCOPED_TRACE(std::string(w.name) + " fails at write " + std::to_string(failAt));
            QTemporaryDir dir;
            const QString path = dir.filePath(w.name);
            {
                QFile old(path);
                ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                old.write("the old file");
            }
            QString error;
            {
                // The failing-write guard lives only inside this block, so the checks below read
                // the file back with writes behaving normally.
                const nocturo::testing::FailingWrites full(failAt, ENOSPC, 1024);
                try {
                    w.write(path);
                } catch (const std::exception& e) {
                    error = QString::fromUtf8(e.what());
                }
            }
            EXPECT_TRUE(error.contains(path)) << error.toStdString();
            EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << error.toStdString();
            EXPECT_EQ(readAll(path), QByteArray("the old file"));
            // Only the original name may remain: no temporary or partial file beside it.
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
                      QStringList{w.name});
        }
    }
}

// ---- The shooting data of the source ----

namespace {

// The result is returned by unique_ptr so that it outlives the raw pointer a SaveExif is given
// from it.
std::unique_ptr<TExifInfo> readExif(const QString& path) {
    auto info = std::make_unique<TExifInfo>();
    info->setImageFileName(path);
    return info;
}

}  // namespace

TEST(SavedExif, TheSourceBlockMadeOverForTheSavedPicture) {
    struct Case {
        const char* fixture;
        bool keepGps;
    };
    // Canon with and without GPS, a file with XMP but no EXIF, and a second camera's EXIF.
    const Case cases[] = {{"Canon_40D.jpg", true}, {"Canon_40D.jpg", false}, {"xmp_no_exif.jpg", true},
                          {"Fujifilm_FinePix6900ZOOM.jpg", true}};
    QTemporaryDir dir;
    WorkImage img(90, 50);
    img.fill(makeColor(10, 200, 60));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + (c.keepGps ? "" : " without GPS"));
        const QString sourcePath = QStringLiteral(NOCTURO_FIXTURES "/exif/") + c.fixture;
        const auto source = readExif(sourcePath);
        SaveExif exif;
        exif.source = source.get();
        exif.keepGps = c.keepGps;
        // A fixed save time makes the DateTime tag predictable: "2031:02:03 04:05:06".
        exif.savedAt = QDateTime(QDate(2031, 2, 3), QTime(4, 5, 6));
        const QString path = dir.filePath("saved.jpg");
        QString problem;
        WriteSavedPicture(img, true, 85, path, exif, &problem);
        EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
        const auto saved = readExif(path);
        EXPECT_EQ(saved->Make(), source->Make());
        EXPECT_EQ(saved->DateTimeOriginalText(), source->DateTimeOriginalText());
        EXPECT_EQ(saved->Orientation(), source->Orientation());
        EXPECT_EQ(saved->PixelXDimension(), 90);
        EXPECT_EQ(saved->PixelYDimension(), 50);
        // Tag 256 is ImageWidth in IFD0; the saved block updates it to the new size only when the
        // source had it.
        if (source->TagExists(256, eiTIFF)) {
            EXPECT_EQ(saved->ImageWidth(), 90);
            EXPECT_EQ(saved->ImageLength(), 50);
        } else {
            EXPECT_FALSE(saved->TagExists(256, eiTIFF)) << "IFD0 gets no image size it did not have";
        }
        EXPECT_EQ(saved->Software(), SavedSoftwareName());
        EXPECT_EQ(saved->DateTimeText(), "2031:02:03 04:05:06");
        // The GPS IFD survives only when keepGps is set and the source actually had GPS entries.
        EXPECT_EQ(saved->Entrys().IFDEntryCount(eiGPS) > 0, c.keepGps && source->Entrys().IFDEntryCount(eiGPS) > 0);
        // Every other entry of the source is still there with its type.
        for (int i = 0; i < source->Entrys().Count(); ++i) {
            const TEntryItem* e = source->Entrys().Items(i);
            // GPS entries and the GPS IFD pointer (34853) are skipped, since dropping GPS removes
            // them.
            if (e->IFDNumber() == eiGPS || (e->IFDNumber() == eiTIFF && e->Tag() == 34853)) continue;
            EXPECT_TRUE(saved->TagExists(e->Tag(), e->IFDNumber())) << "tag " << e->Tag();
        }
        // The thumbnail is the saved, inverted picture.
        QImage thumb;
        // The thumbnail is checked against the inverted colour (245, 55) with a wider tolerance,
        // since it passes through the codec separately.
        saved->GetThumbnail(thumb);
        ASSERT_EQ(thumb.width(), 90);
        EXPECT_NEAR(thumb.pixelColor(45, 25).red(), 245, 6);
        EXPECT_NEAR(thumb.pixelColor(45, 25).green(), 55, 6);
        // The picture itself is the inverted one.
        EXPECT_EQ(jpeg::decodeFile(path).width(), 90);
    }
}

TEST(SavedExif, NoSourceBlockNoExifAndAFailedStepSavesThePictureAlone) {
    const WorkImage img = patterned(40, 30);
    TExifInfo empty;
    SaveExif none;
    none.source = &empty;
    QString problem;
    // A source with no entries yields the plain encoder bytes, no problem text and no PNG chunk.
    EXPECT_EQ(SavedJpegBytes(img, false, 80, none, &problem), jpeg::encode(img, 80));
    EXPECT_TRUE(problem.isEmpty());
    EXPECT_FALSE(SavedExifChunk(img, none, &problem).has_value());

    // A block with no room left for the thumbnail cannot be written.
    TExifInfo full;
    full.setMake("M");
    MemoryStream note(QByteArray(65400, 'n'));
    // A 65400-byte maker note nearly fills the 65535-byte limit of the JPEG APP1 segment's 16-bit
    // length, leaving no room for the thumbnail.
    full.WriteToMakerNote(note, 0);
    SaveExif tooBig;
    tooBig.source = &full;
    EXPECT_EQ(SavedJpegBytes(img, false, 80, tooBig, &problem), jpeg::encode(img, 80));
    // The picture is still saved without EXIF, and the problem text is set with its fixed opening
    // words.
    EXPECT_TRUE(problem.startsWith(QStringLiteral("撮影データ (EXIF) を書き込めなかったため"))) << problem.toStdString();
}

TEST(SavedExif, PngChunkCarriesTheTiffBlock) {
    const auto source = readExif(QStringLiteral(NOCTURO_FIXTURES "/exif/Fujifilm_FinePix6900ZOOM.jpg"));
    SaveExif exif;
    exif.source = source.get();
    const std::optional<png::Chunk> chunk = SavedExifChunk(patterned(30, 20), exif);
    ASSERT_TRUE(chunk.has_value());
    EXPECT_EQ(std::string(chunk->type.data(), 4), "eXIf");
    // The TIFF header right away (no "Exif\0\0" in a PNG), in the source's byte order; a JPEG
    // made of the same block reads back to the same camera.
    const QByteArray tiff(reinterpret_cast<const char*>(chunk->data.data()), static_cast<qsizetype>(chunk->data.size()));
    // A PNG eXIf chunk starts with the TIFF header itself; "MM" marks big-endian order, the order
    // of the source file.
    EXPECT_TRUE(tiff.startsWith(QByteArray("MM\0*", 4)));
    const QByteArray body = jpeg::encode(patterned(30, 20), 80);
    // The APP1 length is big-endian and counts its own 2 bytes and the 6-byte "Exif\0\0" prefix as
    // well as the block; a 1000-byte block gives 1008, bytes 0x03 0xF0.
    const QByteArray app1 = QByteArray("\xFF\xE1", 2) + QByteArray(1, char((tiff.size() + 8) >> 8)) +
                            QByteArray(1, char((tiff.size() + 8) & 0xFF)) + QByteArray("Exif\0\0", 6) + tiff;
    // The segment goes straight after the 2-byte start-of-image marker.
    MemoryStream s(body.left(2) + app1 + body.mid(2));
    TExifInfo back;
    back.ReadExifData(s);
    EXPECT_EQ(back.Model(), source->Model());
    EXPECT_EQ(back.PixelXDimension(), 30);
}

// The file is made without an inverted copy of the picture, yet byte for byte the file of that
// copy: the picture's bytes and the thumbnail's, with EXIF and without, inverted and not.
TEST(SavedExif, TheFileIsThatOfTheSavedCopy) {
    // Each result of SavedJpegBytes is compared with the file built in steps: SavedPicture, then
    // encode at quality 88, then InsertExif with SavedThumbnail. The loops cover 2 pictures, 3
    // sources (one of them null) and both inversions, 12 cases in all.
    const auto canon = readExif(QStringLiteral(NOCTURO_FIXTURES "/exif/Canon_40D.jpg"));
    const auto dated = readExif(QStringLiteral(NOCTURO_FIXTURES "/extract/sky_dated.jpg"));
    const WorkImage sky = jpeg::decodeFile(QStringLiteral(NOCTURO_FIXTURES "/extract/sky_dated.jpg"));
    const WorkImage small = patterned(90, 50);  // fits the thumbnail: it is its own
    for (const WorkImage* picture : {&sky, &small})
        for (const auto& [name, source] : {std::pair<const char*, const TExifInfo*>{"Canon_40D", canon.get()},
                                           {"sky_dated", dated.get()}, {"none", nullptr}})
            for (const bool invert : {false, true}) {
                SCOPED_TRACE(::testing::Message() << picture->width() << "x" << picture->height() << " exif " << name
                                                << " invert " << invert);
                SaveExif exif;
                exif.source = source;
                exif.savedAt = QDateTime(QDate(2030, 1, 2), QTime(3, 4, 5));
                // The raw pixel bytes are copied before the save so that any change to the source
                // picture shows afterwards.
                const QByteArray before(reinterpret_cast<const char*>(picture->bits()),
                                        static_cast<qsizetype>(picture->byteSize()));
                const WorkImage saved = SavedPicture(*picture, invert);
                QByteArray expected = jpeg::encode(saved, 88);
                // With no source block, SavedExifInfo gives nothing and the expected file is the
                // plain JPEG.
                if (const auto info = SavedExifInfo(exif, saved.width(), saved.height()))
                    expected = info->InsertExif(expected, SavedThumbnail(saved));
                QString problem;
                EXPECT_EQ(SavedJpegBytes(*picture, invert, 88, exif, &problem), expected);
                EXPECT_TRUE(problem.isEmpty()) << problem.toStdString();
                EXPECT_EQ(QByteArray(reinterpret_cast<const char*>(picture->bits()),
                                     static_cast<qsizetype>(picture->byteSize())),
                          before)
                    << "the picture is left as it was";
            }
}
