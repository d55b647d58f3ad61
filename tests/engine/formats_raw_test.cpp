// Camera RAW through LibRaw: a DNG with a colour filter array, written here through libtiff with
// four flat colour patches of known linear values, comes out in the right colours at full and
// at half size; its own TIFF directories give the shooting data.
#include "engine/formats_fixture.h"
#include "formats/format_shot_data.h"
#include "support/known_pictures.h"

#include <gtest/gtest.h>

#include <QtEndian>

using namespace nocturo;
using namespace nocturo::formats;

namespace {

constexpr int kSide = 64;  // one strip of rows

// The DNG of four colour patches (red, green, blue, grey quadrants) and its bytes.
QByteArray writeDng(const QTemporaryDir& dir) {
    return readAll(nocturo::testing::writePatchDng(dir.filePath(QStringLiteral("t.dng")), kSide, kSide));
}

using nocturo::testing::dngPatchFault;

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
    EXPECT_EQ(dngPatchFault(full.image).toStdString(), "");

    DecodeOptions half;
    half.wantedLongSide = kSide / 2;
    const DecodedPicture small = decodePicture(dng, half);
    EXPECT_TRUE(small.halfSize);
    EXPECT_EQ(small.image.width(), kSide / 2);
    EXPECT_EQ(small.image.height(), kSide / 2);
    EXPECT_EQ(small.fileWidth, kSide);  // the sensor's, for the list
    EXPECT_EQ(small.fileHeight, kSide);
    EXPECT_EQ(dngPatchFault(small.image).toStdString(), "");

    half.wantedLongSide = kSide / 2 + 1;  // more than half the sensor: full size
    EXPECT_FALSE(decodePicture(dng, half).halfSize);
}

TEST(FormatsRaw, DngDirectoriesGiveTheShootingData) {
    QTemporaryDir dir;
    TExifInfo exif;
    const ShotData d = shotDataFromBytes(exif, writeDng(dir));
    EXPECT_EQ(d.ShotModel, QStringLiteral("Nocturo Test Camera"));
    EXPECT_EQ(d.ShotPixelWidth, QString::number(kSide));
    EXPECT_EQ(d.ShotPixelHeight, QString::number(kSide));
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
