// The format is told by the bytes, never by the name; broken and hostile pictures of every
// decoder end in a clear FormatError.
#include "engine/formats_fixture.h"
#include "formats/format_shot_data.h"

#include "common/input_file.h"

#include <gtest/gtest.h>

using namespace nocturo;
using namespace nocturo::formats;

namespace {

// Each value is cut to its low byte by the char cast, so 0xFF becomes the byte 255 and a list of
// bytes can be written as plain integers.
QByteArray bytesOf(std::initializer_list<int> values) {
    QByteArray b;
    for (const int v : values) b.append(static_cast<char>(v));
    return b;
}

// A little-endian TIFF header and one directory of (tag, type, count, value) entries.
QByteArray tiffWith(const std::vector<std::array<std::uint32_t, 4>>& entries) {
    // "II" marks little-endian order, '*' is the magic 42, and the first-directory offset of 8
    // puts the directory right after these eight header bytes.
    QByteArray b("II*\0\x08\0\0\0", 8);
    // Writes the low byte first to match the "II" header, so 0x1234 becomes the bytes 0x34, 0x12;
    // put32 writes its two halves the same way.
    const auto put16 = [&b](std::uint32_t v) { b += bytesOf({int(v & 0xFF), int(v >> 8 & 0xFF)}); };
    const auto put32 = [&](std::uint32_t v) {
        put16(v & 0xFFFF);
        put16(v >> 16);
    };
    // The directory starts with its entry count, then one 12-byte entry each: 2-byte tag, 2-byte
    // type, 4-byte count and a 4-byte value stored inline.
    put16(static_cast<std::uint32_t>(entries.size()));
    for (const auto& e : entries) {
        put16(e[0]);
        put16(e[1]);
        put32(e[2]);
        put32(e[3]);
    }
    // A zero next-directory offset ends the chain after this single directory.
    put32(0);
    return b;
}

}  // namespace

// Only bytes reach detectFormat, with no name at all, so each expected format must come from the
// signature alone; the last case checks that detection ends on a directory that refers back to
// itself.
TEST(FormatsDetect, ContentTellsTheFormat) {
    struct Case {
        const char* name;
        QByteArray bytes;
        PictureFormat expected;
    };
    const Case cases[] = {
        {"JPEG", bytesOf({0xFF, 0xD8, 0xFF, 0xE1}), PictureFormat::Jpeg},
        {"PNG", QByteArray("\x89PNG\r\n\x1A\n", 8), PictureFormat::Png},
        {"TIFF little-endian", tiffWith({{256, 3, 1, 2}, {262, 3, 1, 2}}), PictureFormat::Tiff},
        {"TIFF big-endian", QByteArray("MM\0*\0\0\0\0", 8), PictureFormat::Tiff},
        {"DNG (DNGVersion)", tiffWith({{50706, 1, 4, 0x00000401}}), PictureFormat::Raw},
        {"TIFF with a CFA", tiffWith({{262, 3, 1, 32803}}), PictureFormat::Raw},
        {"NEF compression", tiffWith({{259, 3, 1, 34713}}), PictureFormat::Raw},
        {"CR2", QByteArray("II*\0\x10\0\0\0CR\x02\0", 12), PictureFormat::Raw},
        {"ORF", QByteArray("IIRO\x08\0\0\0", 8), PictureFormat::Raw},
        {"RW2", QByteArray("IIU\0\x08\0\0\0", 8), PictureFormat::Raw},
        {"RAF", QByteArray("FUJIFILMCCD-RAW 0201"), PictureFormat::Raw},
        {"CR3",
         QByteArray("\0\0\0\x18"
                    "ftypcrx \0\0\0\x01"
                    "crx isom",
                    24),
         PictureFormat::Raw},
        {"HEIC",
         QByteArray("\0\0\0\x18"
                    "ftypheic\0\0\0\0"
                    "mif1heic",
                    24),
         PictureFormat::Heif},
        {"HEIF by compatible brand",
         QByteArray("\0\0\0\x18"
                    "ftypXXXX\0\0\0\0"
                    "mif1abcd",
                    24),
         PictureFormat::Heif},
        {"MP4 video",
         QByteArray("\0\0\0\x18"
                    "ftypisom\0\0\0\0"
                    "isomavc1",
                    24),
         PictureFormat::Unknown},
        {"FITS", QByteArray("SIMPLE  =                    T"), PictureFormat::Fits},
        {"text", QByteArray("hello"), PictureFormat::Unknown},
        {"empty", QByteArray(), PictureFormat::Unknown},
        {"a TIFF directory that points at itself",
         [] {
             // The entry's value 8 is the offset of this same directory, so a detector that
             // followed SubIFDs without a guard would never stop.
             QByteArray b = tiffWith({{330, 4, 1, 8}});  // SubIFDs -> the same directory
             return b;
         }(),
         PictureFormat::Tiff},
    };
    // The case name goes into the failure message, so a failing row can be told apart from the
    // others.
    for (const Case& c : cases) EXPECT_EQ(detectFormat(c.bytes), c.expected) << c.name;
}

// The .jpg name and the PNG bytes disagree, and both detection and decoding must follow the bytes.
TEST(FormatsDetect, APngNamedJpgIsAPng) {
    QTemporaryDir dir;
    QImage image(4, 3, QImage::Format_RGB888);
    image.fill(QColor(200, 100, 50));
    const QString path = writeFile(dir, QStringLiteral("photo.jpg"), fixture::pngBytes(image));
    EXPECT_EQ(detectFileFormat(path), PictureFormat::Png);
    const DecodedPicture p = decodePictureFile(path);
    EXPECT_EQ(p.format, PictureFormat::Png);
    // Pixel (3, 2) is the bottom-right pixel of the 4 x 3 picture; the RGB fill 200, 100, 50
    // appears reversed because Bgr lists blue first.
    EXPECT_EQ(fixture::at(p.image, 3, 2), (fixture::Bgr{50, 100, 200}));
    // A JPEG is only recognised: the loader decodes it itself.
    const QString jpeg = writeFile(dir, QStringLiteral("photo.png"), bytesOf({0xFF, 0xD8, 0xFF, 0xE0, 0, 0x10}));
    // Six JPEG bytes under a .png name come back as Jpeg with a null image and no exception,
    // because the decoder leaves the JPEG pixels to the loader.
    const DecodedPicture j = decodePictureFile(jpeg);
    EXPECT_EQ(j.format, PictureFormat::Jpeg);
    EXPECT_TRUE(j.image.isNull());
}

// Each broken input must make decodePicture throw a message that contains the expected fragment,
// and reading shooting data from the same bytes must not throw.
TEST(FormatsDetect, BrokenPicturesAreClearErrors) {
    QTemporaryDir dir;
    QImage image(64, 64, QImage::Format_Grayscale16);
    image.fill(Qt::gray);
    const QByteArray png = fixture::pngBytes(image);
    // A valid 64 x 64 16-bit grey TIFF written by libtiff, which the cases then cut short.
    const QByteArray tiff =
        fixture::writeTiffSamples<std::uint16_t>(dir, 64, 64, 1, std::vector<std::uint16_t>(64 * 64, 7));
    QByteArray hugePng = png;  // IHDR width and height (bytes 16..23) 100000 x 100000
    // PNG stores sizes big-endian, so 0x00 0x01 0x86 0xA0 reads as 100000.
    const QByteArray big = bytesOf({0x00, 0x01, 0x86, 0xA0});
    hugePng.replace(16, 4, big);
    hugePng.replace(20, 4, big);
    struct Case {
        const char* name;
        QByteArray bytes;
        const char* expected;
    };
    // The expected text is only a fragment that the message must contain, not the whole message.
    const Case cases[] = {
        {"empty", QByteArray(), "空"},
        {"unknown", QByteArray("not a picture at all"), "対応していない"},
        {"PNG cut after its header", png.left(40), "PNG"},
        {"PNG of 100000 x 100000", hugePng, "PNG"},
        {"TIFF cut in its directory", tiff.left(10), "TIFF"},
        {"TIFF without its last half", tiff.left(tiff.size() / 2), "TIFF"},
        {"TIFF of 100000 x 100000",
         tiffWith({{256, 4, 1, 100000}, {257, 4, 1, 100000}, {258, 3, 1, 16}, {273, 4, 1, 8}, {279, 4, 1, 8}}), "TIFF"},
        {"HEIF header only",
         QByteArray("\0\0\0\x18"
                    "ftypheic\0\0\0\0"
                    "mif1heic",
                    24),
         "libheif"},
        {"DNG header only", tiffWith({{50706, 1, 4, 0x00000401}}), "RAW"},
        {"RAF signature only", QByteArray("FUJIFILMCCD-RAW 0201"), "LibRaw"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // decodeError gives "" when decoding succeeds, so the find below fails and an input that
        // unexpectedly decodes is caught as well.
        const std::string error = fixture::decodeError(c.bytes);
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
        TExifInfo exif;
        // Shooting data is read on its own path, and broken bytes must leave it empty rather than
        // throw.
        EXPECT_NO_THROW(shotDataFromBytes(exif, c.bytes));
    }
}

// A directory and a missing path must both raise InputFileError, from decoding and from detection,
// before any format is looked at.
TEST(FormatsDetect, OnlyRegularFilesAreRead) {
    QTemporaryDir dir;
    EXPECT_THROW(decodePictureFile(dir.path()), InputFileError);
    EXPECT_THROW(decodePictureFile(dir.filePath(QStringLiteral("missing.fits"))), InputFileError);
    EXPECT_THROW(detectFileFormat(dir.filePath(QStringLiteral("missing.fits"))), InputFileError);
}
