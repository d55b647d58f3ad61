// HEIF and HEIC through libheif: the sample pictures decode at their size and orientation, and the
// HEIC's EXIF item gives the shooting data through our own EXIF reader.
#include "engine/formats_fixture.h"
#include "formats/format_shot_data.h"

#include "exif/photo_facts.h"

#include <gtest/gtest.h>

using namespace nocturo;
using namespace nocturo::formats;

TEST(FormatsHeif, SmallHeifDecodes) {
    const QString path = fixture::fixturePath("samplefilehub.heif");
    const DecodedPicture p = decodePictureFile(path);
    EXPECT_EQ(p.format, PictureFormat::Heif);
    EXPECT_FALSE(p.linear);
    EXPECT_EQ(p.image.width(), 640);
    EXPECT_EQ(p.image.height(), 426);
    TExifInfo exif;
    const ShotData d = readAnyShotData(exif, path);
    EXPECT_EQ(d.HasShotDate, 0);
    EXPECT_EQ(d.ShotPixelWidth, QStringLiteral("640"));
    EXPECT_EQ(d.ShotPixelHeight, QStringLiteral("426"));
}

TEST(FormatsHeif, IphoneHeicIsTurnedAndCarriesItsExif) {
    const QString path = fixture::fixturePath("iphone_13_pro_max.HEIC");
    // Stored 4032 x 3024 and turned 90 degrees clockwise for display.
    const DecodedPicture p = decodePictureFile(path);
    EXPECT_EQ(p.image.width(), 3024);
    EXPECT_EQ(p.image.height(), 4032);

    TExifInfo exif;
    const ShotData d = readAnyShotData(exif, path);
    EXPECT_EQ(d.ShotModel, QStringLiteral("iPhone 13 Pro Max"));
    EXPECT_EQ(d.HasShotDate, 1);
    EXPECT_EQ(d.ShotDateText, QStringLiteral("2022/02/16 12:55:41"));
    EXPECT_EQ(d.ShotShutterShort, QStringLiteral("ｼｬｯﾀｰ:1/60"));
    const PhotoFacts f = ReadPhotoFacts(exif);
    EXPECT_EQ(f.dateIso, QStringLiteral("2022-02-16T12:55:41"));
    ASSERT_TRUE(f.exposureSeconds);
    EXPECT_DOUBLE_EQ(*f.exposureSeconds, 1.0 / 60);
    EXPECT_EQ(f.camera, QStringLiteral("iPhone 13 Pro Max"));

    // Cut short, it is an error with libheif's words, and its shooting data is simply absent.
    const QByteArray cut = readAll(path).left(4000);
    const std::string error = fixture::decodeError(cut);
    EXPECT_EQ(error.rfind("HEIF: ", 0), 0u) << error;
    EXPECT_NE(error.find("libheif"), std::string::npos) << error;
}
