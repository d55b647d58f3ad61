// The shooting-data summary: one-decimal texts, the texts of real camera files and of small
// pictures whose EXIF block is assembled here byte by byte, and the failures that reach the caller.
#include "exif/shot_data.h"

#include "common/jpeg_codec.h"
#include "exif_builder.h"
#include "test_files.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

using namespace nocturo;

// ---------------------------------------------------------------------------------------------
// One-decimal text

TEST(OneDecimalText, RoundsTenfoldValueTiesToEven) {
    struct Case {
        const char* rational;
        const char* expected;
    };
    // Each expected text is the tenfold value rounded ties-to-even, split before its last digit.
    // For 5/4: 12.5 rounds to 12, giving "1.2". For -1/4: -2.5 rounds to -2, giving "-.2". A whole
    // part of zero is written as nothing, so 0/1 gives ".0".
    const Case cases[] = {
        {"28/10", "2.8"},   {"4/1", "4.0"},      {"56/10", "5.6"},     {"50/1", "50.0"},
        {"0/1", ".0"},      {"5/4", "1.2"},      {"7/4", "1.8"},       {"71/10", "7.1"},
        {"9000/100", "90.0"},
        // Exact halves: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2, 10.5 -> 10.
        {"1/20", ".0"},     {"3/20", ".2"},      {"25/100", ".2"},     {"105/100", "1.0"},
        {"1/3", ".3"},      {"2/3", ".7"},       {"-5/4", "-1.2"},     {"-1/4", "-.2"},
        {"-7/4", "-1.8"},
        // A RATIONAL above 2^31 does not wrap around.
        {"4294967295/1", "4294967295.0"},
        // Only ten characters of the denominator count: 4294967295 / 1000000000 x 10 = 42.9...
        {"4294967295/10000000000", "4.3"},
        // The decimal point is "." whatever the locale.
        {"2.5/1", "2.5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rational);
        EXPECT_EQ(OneDecimalText(QString::fromLatin1(c.rational)), QString::fromLatin1(c.expected));
    }
}

TEST(OneDecimalText, ZeroDenominatorAndMalformedTextsThrow) {
    // A zero denominator raises EZeroDivide whatever the numerator is, including 0/0; it is not
    // reported as a malformed text.
    for (const char* text : {"0/0", "5/0", "-3/0"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(OneDecimalText(QString::fromLatin1(text)), EZeroDivide);
    }
    // The malformed texts include a missing slash, an empty text, an empty numerator, non-digits
    // on either side, "inf" as a denominator and a doubled minus sign; each must raise
    // std::invalid_argument and never give a number.
    for (const char* text : {"28", "", "/10", "a/10", "1/x", "1/inf", "--2147483648/1"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(OneDecimalText(QString::fromLatin1(text)), std::invalid_argument);
    }
}

// ---------------------------------------------------------------------------------------------
// Pictures with an EXIF block built here

namespace {

// The EXIF values a built picture carries; an empty optional leaves the tag out.
struct ExifSpec {
    // Written with colons; the summary reports it with slashes, as fullExpected's "2014/08/15
    // 21:30:45" shows.
    std::optional<std::string> date = "2014:08:15 21:30:45";
    std::optional<std::pair<std::uint32_t, std::uint32_t>> exposure = std::pair{30u, 1u};
    std::optional<std::pair<std::uint32_t, std::uint32_t>> fnumber = std::pair{28u, 10u};
    // Unlike the optionals, an empty vector leaves the ISO tag out; each element becomes one SHORT
    // value of the same entry.
    std::vector<std::uint16_t> iso = {1600};
    std::optional<std::pair<std::uint32_t, std::uint32_t>> focal = std::pair{24u, 1u};
    std::optional<std::string> model = "Canon EOS 6D";
    std::optional<std::uint32_t> pixelX = 5472;
    std::optional<std::uint32_t> pixelY = 3648;
};

// The size of the encoded picture. The summary reports these decoded sizes when the EXIF pixel
// dimensions can't be used.
constexpr int kPictureWidth = 16;
constexpr int kPictureHeight = 8;

// A little-endian TIFF block: IFD0, then the Exif IFD, then the out-of-line values.
QByteArray buildTiff(std::vector<exif_test::Entry> ifd0, const std::vector<exif_test::Entry>& exif) {
    exif_test::Tiff tiff(true);
    tiff.setValuesAfterDirectories();
    // The Exif IFD can only be reached through this pointer entry in IFD0. It is added only when
    // there are Exif entries, and that directory is added second, after IFD0.
    if (!exif.empty()) ifd0.push_back(exif_test::pointer(34665, 1));
    tiff.add(ifd0);
    if (!exif.empty()) tiff.add(exif);
    return tiff.build();
}

exif_test::Entry rational(std::uint16_t tag, std::pair<std::uint32_t, std::uint32_t> r) {
    return exif_test::rationals(tag, {{r.first, r.second}});
}

QByteArray plainJpeg() {
    WorkImage image(kPictureWidth, kPictureHeight);
    image.fill(0x204080);
    return jpeg::encode(image, 90);
}

// A real small JPEG with an APP1 EXIF segment right after its start-of-image marker.
QByteArray buildPicture(const ExifSpec& s) {
    namespace xt = exif_test;
    std::vector<xt::Entry> ifd0;
    std::vector<xt::Entry> exif;
    if (s.model) ifd0.push_back(xt::ascii(272, QByteArray::fromStdString(*s.model)));
    if (s.exposure) exif.push_back(rational(33434, *s.exposure));
    if (s.fnumber) exif.push_back(rational(33437, *s.fnumber));
    if (!s.iso.empty()) {
        // Type 3 is the TIFF SHORT type. The count is the number of ISO values, so two values give
        // one entry read back as "100 200 ".
        xt::Entry iso{34855, 3, static_cast<std::uint32_t>(s.iso.size())};
        iso.nums.assign(s.iso.begin(), s.iso.end());
        exif.push_back(iso);
    }
    if (s.date) exif.push_back(xt::ascii(36867, QByteArray::fromStdString(*s.date)));
    if (s.focal) exif.push_back(rational(37386, *s.focal));
    if (s.pixelX) exif.push_back(xt::longs(40962, {*s.pixelX}));
    if (s.pixelY) exif.push_back(xt::longs(40963, {*s.pixelY}));
    // IFD0 carries only the model; every other tag goes to the Exif IFD.
    const QByteArray tiff = buildTiff(ifd0, exif);

    QByteArray jpeg = plainJpeg();
    // Offset 2 is just past the two-byte start-of-image marker. That is why
    // FailuresOutsideTheGuardReachTheCaller finds the APP1 length at bytes 4 and 5.
    jpeg.insert(2, xt::exifApp1(tiff));
    return jpeg;
}

// Texts of the summary with the exact characters spelled out: half-width katakana ｼｬｯﾀｰ,
// full-width colon, ideographic space.
const QString kShutterLine = QStringLiteral(u"\uFF7C\uFF6C\uFF6F\uFF80\uFF70\uFF1A\u3000");
// The short form ends in an ASCII colon with no space, while the line form uses the full-width
// colon and an ideographic space.
const QString kShutterShort = QStringLiteral(u"\uFF7C\uFF6C\uFF6F\uFF80\uFF70:");
const QString kDateLine = QStringLiteral(u"\u65E5\u6642:");           // 日時:
const QString kFNumberLine = QStringLiteral(u"F\u5024 :\u3000");      // F値 :　
const QString kModelLine = QStringLiteral(u"\u6A5F\u7A2E\uFF1A");     // 機種：

// The expected texts in terms of the short values.
struct Expected {
    int hasDate = 0;
    QString date, shutter, fnumber, iso, lens, model;
    // A size the summary could not find is "0", not an empty text. This is the value a missing
    // PixelYDimension leaves.
    QString width = QStringLiteral("0"), height = QStringLiteral("0");
};

void expectShotData(const ShotData& d, const Expected& e) {
    EXPECT_EQ(d.HasShotDate, e.hasDate);
    EXPECT_EQ(d.ShotDateText, e.date);
    // Each line or short text is expected empty when its value is empty, and otherwise is its
    // fixed prefix followed by the value.
    EXPECT_EQ(d.ShotDateLine, e.date.isEmpty() ? QString() : kDateLine + e.date);
    EXPECT_EQ(d.ShotShutterLine, e.shutter.isEmpty() ? QString() : kShutterLine + e.shutter);
    EXPECT_EQ(d.ShotShutterShort, e.shutter.isEmpty() ? QString() : kShutterShort + e.shutter);
    EXPECT_EQ(d.ShotFNumberLine, e.fnumber.isEmpty() ? QString() : kFNumberLine + e.fnumber);
    EXPECT_EQ(d.ShotFNumberShort, e.fnumber.isEmpty() ? QString() : QStringLiteral("F:") + e.fnumber);
    EXPECT_EQ(d.ShotIsoLine, e.iso.isEmpty() ? QString() : QStringLiteral("ISO: ") + e.iso);
    EXPECT_EQ(d.ShotIsoShort, e.iso.isEmpty() ? QString() : QStringLiteral("ISO:") + e.iso);
    EXPECT_EQ(d.ShotLensLine, e.lens.isEmpty() ? QString() : QStringLiteral("Lens: ") + e.lens + QStringLiteral("mm"));
    EXPECT_EQ(d.ShotLensShort, e.lens.isEmpty() ? QString() : QStringLiteral("L:") + e.lens + QStringLiteral("mm"));
    EXPECT_EQ(d.ShotModelLine, e.model.isEmpty() ? QString() : kModelLine + e.model);
    EXPECT_EQ(d.ShotModel, e.model);
    EXPECT_EQ(d.ShotPixelWidth, e.width);
    EXPECT_EQ(d.ShotPixelHeight, e.height);
}

Expected fullExpected() {
    Expected e;
    e.hasDate = 1;
    e.date = QStringLiteral("2014/08/15 21:30:45");
    e.shutter = QStringLiteral("30/1");
    e.fnumber = QStringLiteral("2.8");
    // Every ISO value is followed by one space, so a single value still ends in a space.
    e.iso = QStringLiteral("1600 ");
    e.lens = QStringLiteral("24.0");
    e.model = QStringLiteral("Canon EOS 6D");
    e.width = QStringLiteral("5472");
    e.height = QStringLiteral("3648");
    return e;
}

// These are the texts expected whenever the sizes come from the decoder and not from EXIF.
const QString kDecodedWidth = QString::number(kPictureWidth);
const QString kDecodedHeight = QString::number(kPictureHeight);

}  // namespace

TEST(ReadShotData, BuiltPictures) {
    struct Case {
        const char* name;
        std::function<void(ExifSpec&)> change;
        std::function<void(Expected&)> expect;
    };
    // Each case changes only what differs from the full spec and the full expectation.
    const Case cases[] = {
        {"every tag", [](ExifSpec&) {}, [](Expected&) {}},
        {"FNumber 5/4", [](ExifSpec& s) { s.fnumber = {5, 4}; }, [](Expected& e) { e.fnumber = "1.2"; }},
        {"FNumber 7/4", [](ExifSpec& s) { s.fnumber = {7, 4}; }, [](Expected& e) { e.fnumber = "1.8"; }},
        {"FNumber 0/1", [](ExifSpec& s) { s.fnumber = {0, 1}; }, [](Expected& e) { e.fnumber = ".0"; }},
        {"FNumber 0/0 ends the guarded part at the f-number",
         [](ExifSpec& s) { s.fnumber = {0, 0}; },
         [](Expected& e) {
             // A zero-denominator f-number stops the guarded reading at that field. The date and
             // shutter set before it stay, every later text is left empty, and both sizes fall
             // back to the decoded picture.
             e.fnumber.clear();
             e.iso.clear();
             e.lens.clear();
             e.model.clear();
             e.width = kDecodedWidth;
             e.height = kDecodedHeight;
         }},
        {"FocalLength 0/0 ends the guarded part at the lens",
         [](ExifSpec& s) { s.focal = {35, 0}; },
         [](Expected& e) {
             // Here the guard stops one field later, so the date, shutter, f-number and ISO set
             // before the lens all survive.
             e.lens.clear();
             e.model.clear();
             e.width = kDecodedWidth;
             e.height = kDecodedHeight;
         }},
        {"ExposureTime 0/0 is only text", [](ExifSpec& s) { s.exposure = {0, 0}; },
         [](Expected& e) { e.shutter = "0/0"; }},
        {"two ISO values", [](ExifSpec& s) { s.iso = {100, 200}; }, [](Expected& e) { e.iso = "100 200 "; }},
        {"no ISO", [](ExifSpec& s) { s.iso.clear(); }, [](Expected& e) { e.iso.clear(); }},
        {"no date", [](ExifSpec& s) { s.date.reset(); },
         [](Expected& e) {
             e.hasDate = 0;
             e.date.clear();
         }},
        {"date without time", [](ExifSpec& s) { s.date = "2014:08:15"; },
         [](Expected& e) { e.date = "2014/08/15"; }},
        {"date text is not validated", [](ExifSpec& s) { s.date = "ab"; }, [](Expected& e) { e.date = "ab//"; }},
        {"model with trailing spaces", [](ExifSpec& s) { s.model = "NX-Sky 24  "; },
         [](Expected& e) { e.model = "NX-Sky 24  "; }},
        {"no PixelXDimension: both sizes from the decoder", [](ExifSpec& s) { s.pixelX.reset(); },
         [](Expected& e) {
             // A missing or zero PixelXDimension sends both sizes to the decoder, even though
             // PixelYDimension is still present.
             e.width = kDecodedWidth;
             e.height = kDecodedHeight;
         }},
        {"PixelXDimension 0: both sizes from the decoder", [](ExifSpec& s) { s.pixelX = 0; },
         [](Expected& e) {
             e.width = kDecodedWidth;
             e.height = kDecodedHeight;
         }},
        {"no PixelYDimension keeps height 0", [](ExifSpec& s) { s.pixelY.reset(); },
         [](Expected& e) { e.height = "0"; }},
    };
    // A single TExifInfo serves every case, so each case also shows that nothing carries over from
    // the previous picture. Numbered file names give each picture its own path.
    QTemporaryDir dir;
    TExifInfo exif;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExifSpec spec;
        c.change(spec);
        Expected expected = fullExpected();
        c.expect(expected);
        const QString path = writeFile(dir, QStringLiteral("p%1.jpg").arg(n++), buildPicture(spec));
        expectShotData(ReadShotData(exif, path), expected);
    }
}

TEST(ReadShotData, PictureWithoutExif) {
    QTemporaryDir dir;
    const QString path = writeFile(dir, "plain.jpg", plainJpeg());
    TExifInfo exif;
    Expected e;
    e.width = kDecodedWidth;
    e.height = kDecodedHeight;
    expectShotData(ReadShotData(exif, path), e);
}

TEST(ReadShotData, SharedComponentKeepsNothingFromThePreviousPicture) {
    QTemporaryDir dir;
    const QString first = writeFile(dir, "a.jpg", buildPicture(ExifSpec{}));
    ExifSpec bare;
    bare.iso.clear();
    bare.date.reset();
    bare.model.reset();
    const QString second = writeFile(dir, "b.jpg", buildPicture(bare));

    TExifInfo exif;
    // The first read must fill in the ISO, or the emptiness checked below would prove nothing
    // about leftover state.
    ASSERT_EQ(ReadShotData(exif, first).ShotIsoShort, QStringLiteral("ISO:1600 "));
    const ShotData d = ReadShotData(exif, second);
    EXPECT_TRUE(d.ShotIsoLine.isEmpty());
    EXPECT_TRUE(d.ShotIsoShort.isEmpty());
    EXPECT_TRUE(d.ShotDateText.isEmpty());
    EXPECT_EQ(d.HasShotDate, 0);
    EXPECT_TRUE(d.ShotModel.isEmpty());
    // The component now holds the second picture's entries.
    EXPECT_EQ(exif.ImageFileName(), second);
    // The bare spec keeps its default f-number while its ISO is cleared. This shows the
    // component's entries come from the second file alone.
    EXPECT_TRUE(exif.TagExists(33437, eiExif));
    EXPECT_FALSE(exif.TagExists(34855, eiExif));
}

TEST(ReadShotData, FailuresOutsideTheGuardReachTheCaller) {
    QTemporaryDir dir;
    TExifInfo exif;
    // Missing: the component only reports it, the decoder then refuses the file.
    EXPECT_THROW(ReadShotData(exif, dir.filePath("missing.jpg")), jpeg::JpegError);
    // Not a JPEG at all.
    EXPECT_THROW(ReadShotData(exif, writeFile(dir, "text.jpg", "not a picture")), jpeg::JpegError);
    // Starts like a JPEG but ends before its frame header.
    const QByteArray full = buildPicture(ExifSpec{});
    // The APP1 length is big-endian at bytes 4 and 5 and counts itself but not its two-byte
    // marker. Adding 4 gives the offset just past the segment, so the cut file is SOI plus APP1
    // with no frame header.
    const int app1End = 4 + ((uchar(full[4]) << 8) | uchar(full[5]));
    // This cut throws EExifError, not JpegError. The failure comes from the EXIF stage, outside
    // the guard.
    EXPECT_THROW(ReadShotData(exif, writeFile(dir, "cut.jpg", full.left(app1End))), EExifError);
}

TEST(ReadShotData, TheGuardTakesFormatErrorsOnly) {
    // PixelXDimension as a RATIONAL: its getter reports an invalid stream (-5) inside the guard.
    QTemporaryDir dir;
    const QString path = writeFile(
        dir, "odd.jpg",
        exif_test::buildJpeg({.ifd0 = {exif_test::ascii(272, "Cam")},
                              .exif = {exif_test::shorts(34855, {400}), exif_test::rationals(40962, {{1, 1}})}}));
    // Builds a handler that runs the given raise function only for the invalid-stream code and
    // ignores every other code.
    const auto throwing = [](std::function<void()> raise) {
        return [raise](TExifInfo*, int code, bool&) {
            if (code == kExifInvalidStream) raise();
        };
    };
    TExifInfo exif;
    // An error the handler asks to be raised is a format error: swallowed, the texts before it kept.
    exif.setOnError([](TExifInfo*, int code, bool& allow) { allow = code == kExifInvalidStream; });
    ShotData d;
    ASSERT_NO_THROW(d = ReadShotData(exif, path));
    EXPECT_EQ(d.ShotIsoShort, QStringLiteral("ISO:400 "));
    EXPECT_EQ(d.ShotModel, QStringLiteral("Cam"));
    EXPECT_EQ(d.ShotPixelWidth, QStringLiteral("64"));  // from the decoder
    // Memory exhaustion and program faults are not the picture's fault: they reach the caller.
    exif.setOnError(throwing([] { throw std::bad_alloc(); }));
    // An exception thrown from inside the handler is not a format error. It passes through the
    // guard unchanged.
    EXPECT_THROW(ReadShotData(exif, path), std::bad_alloc);
    exif.setOnError(throwing([] { throw std::logic_error("bug"); }));
    EXPECT_THROW(ReadShotData(exif, path), std::logic_error);
}

// ---------------------------------------------------------------------------------------------
// Real camera files and the built-in sample

TEST(ReadShotData, RealCameraFiles) {
    struct Case {
        const char* file;
        Expected expected;
    };
    // The Expected fields follow their declaration order: hasDate, date, shutter, f-number, ISO,
    // lens, model, width, height. An empty shutter expects both shutter texts to be empty.
    const Case cases[] = {
        {"Canon_40D.jpg",
         {1, "2008/05/30 15:56:01", "1/160", "7.1", "100 ", "135.0", "Canon EOS 40D", "100", "68"}},
        {"Fujifilm_FinePix6900ZOOM.jpg",
         {1, "2001/02/19 06:40:05", "", "4.0", "100 ", "21.8", "FinePix6900ZOOM", "100", "75"}},
        {"Nikon_D70.jpg", {1, "2008/03/15 09:52:01", "1/200", "9.0", "200 ", "100.0", "NIKON D70", "100", "66"}},
        // The model is padded with spaces before its NUL; they are kept.
        {"Pentax_K10D.jpg",
         {1, "2008/05/04 16:47:24", "1/180", "11.0", "200 ", "90.0", "PENTAX K10D        ", "100", "72"}},
    };
    // One TExifInfo is reused across the real files, as in BuiltPictures.
    TExifInfo exif;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // NOCTURO_FIXTURES is a string-literal macro, so the directory is joined to "/exif/" at
        // compile time.
        const QString path = QStringLiteral(NOCTURO_FIXTURES "/exif/") + QString::fromLatin1(c.file);
        // ASSERT stops the case here, so a missing fixture is reported as missing and not as a set
        // of wrong texts.
        ASSERT_TRUE(QFile::exists(path));
        expectShotData(ReadShotData(exif, path), c.expected);
    }
}

TEST(ReadShotData, BuiltInSample) {
    const QString path = QStringLiteral(NOCTURO_RESOURCES "/sample.jpg");
    ASSERT_TRUE(QFile::exists(path));
    TExifInfo exif;
    expectShotData(ReadShotData(exif, path),
                   {1, "2024/08/10 22:48:30", "20/1", "2.8", "3200 ", "14.0", "NX-Sky 24", "1286", "820"});
}

// ---------------------------------------------------------------------------------------------
// JSON form

TEST(ShotDataToJson, EveryTextUnderItsOwnName) {
    ShotData d;
    d.HasShotDate = 1;
    d.ShotDateLine = "ShotDateLine";
    d.ShotDateText = "ShotDateText";
    d.ShotShutterLine = "ShotShutterLine";
    d.ShotShutterShort = "ShotShutterShort";
    d.ShotFNumberLine = "ShotFNumberLine";
    d.ShotFNumberShort = "ShotFNumberShort";
    d.ShotIsoLine = "ShotIsoLine";
    d.ShotIsoShort = "ShotIsoShort";
    d.ShotLensLine = "ShotLensLine";
    d.ShotLensShort = "ShotLensShort";
    d.ShotModelLine = "ShotModelLine";
    d.ShotModel = "ShotModel";
    d.ShotPixelWidth = "ShotPixelWidth";
    d.ShotPixelHeight = "ShotPixelHeight";
    const QJsonObject o = ShotDataToJson(d);
    // Fifteen keys: HasShotDate plus the fourteen texts.
    EXPECT_EQ(o.size(), 15);
    // The default of -1 makes a missing key fail visibly instead of reading as 0.
    EXPECT_EQ(o.value("HasShotDate").toInt(-1), 1);
    for (const char* key : {"ShotDateLine", "ShotDateText", "ShotShutterLine", "ShotShutterShort", "ShotFNumberLine",
                            "ShotFNumberShort", "ShotIsoLine", "ShotIsoShort", "ShotLensLine", "ShotLensShort",
                            "ShotModelLine", "ShotModel", "ShotPixelWidth", "ShotPixelHeight"}) {
        // Each text holds its own field name, so a value stored under the wrong key shows up as a
        // mismatch.
        EXPECT_EQ(o.value(QLatin1String(key)).toString(), QLatin1String(key)) << key;
    }
}
