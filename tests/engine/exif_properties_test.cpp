// Typed access: the property tables (values, defaults, error reports), display texts, date
// parsing, user comments and the shared rational result.

#include "exif/exif_info.h"
#include "exif/exif_tags.h"

#include "exif_builder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>
#include <string>

using namespace nocturo;
namespace xt = exif_test;

namespace {

// Wraps a TExifInfo whose error handler appends every reported code to errors. The Dirs
// constructor builds a JPEG from the given directories and reads it. It requires that reading
// reported nothing, then empties errors, so each case compares only the reports its own getter
// calls made.
struct Recorder {
    TExifInfo info;
    // Codes in the order they were reported. Cases compare the whole vector, so order and repeats
    // both count, as in the SubsecTime row that expects two codes.
    std::vector<int> errors;
    // The handler leaves the bool& as it receives it, so after a report the getters go on to
    // return their fallback value, which every expected value in the tables relies on.
    Recorder() { info.setOnError([this](TExifInfo*, int code, bool&) { errors.push_back(code); }); }
    // Delegating to the default constructor installs the handler before ReadExifData runs, so a
    // report made while reading also lands in errors and trips the check below.
    explicit Recorder(const xt::Dirs& dirs) : Recorder() {
        MemoryStream s(xt::buildJpeg(dirs));
        info.ReadExifData(s);
        // A fixture that fails to read cleanly fails here once, with this message, instead of
        // showing up as an unexpected code in every error comparison.
        EXPECT_TRUE(errors.empty()) << "fixture did not read cleanly";
        errors.clear();
    }
};

// Every result as text, so that one table can hold them all.
QString str(int v) { return QString::number(v); }
// A separate unsigned overload keeps values above INT32_MAX intact: 4294967295 prints as itself
// instead of going through int and turning into -1.
QString str(std::uint32_t v) { return QString::number(v); }
// Words rather than digits, so the Flash row can join this with FlashReturn into texts such as
// "true 2".
QString str(bool v) { return v ? "true" : "false"; }
// Format 'g' with 15 significant digits prints exact binary fractions in full and whole values
// without a decimal point: 1/256 prints as 0.00390625 and 2.0 as 2.
QString str(double v) { return QString::number(v, 'g', 15); }
QString str(const QString& v) { return v; }
// A null character becomes the empty string, so a getter with no character to give compares equal
// to the "" in the tables.
QString str(QChar c) { return c.isNull() ? QString() : QString(c); }
// Reads the text at once, inside the same lambda that called the getter, because the pointer is
// the one shared object that the next rational getter refills.
QString str(TExifRational* r) { return r->Text(); }
// Enumerations print as their underlying number, so a style result compares with numbers such as
// the "4" in the missing-tag table. The constraint limits the template to enumerations, so other
// types, such as 16-bit integers, go to the integer overloads instead of matching here exactly.
template <typename E>
    requires std::is_enum_v<E>
QString str(E v) { return QString::number(static_cast<int>(v)); }

using Getter = std::function<QString(TExifInfo&)>;
// Builds a captureless lambda that calls one getter on the object under test and passes the result
// to str, whose overload is picked at compile time from the getter's return type. expr is pasted
// after "i.", so it must be a member call such as Orientation().
#define GET(expr) [](TExifInfo& i) { return str(i.expr); }

// One table row: the getter, its expected result as text and the exact sequence of reported codes.
// dirs defaults to an empty set, so rows of the missing-tag table leave it out; only the
// present-tag test reads it.
struct PropCase {
    // Shown by PrintTo and turned by caseName into the gtest case name, so it has to be unique
    // within its table.
    const char* name;
    Getter get;
    QString expected;
    std::vector<int> errors;
    xt::Dirs dirs = {};
};

// gtest finds this overload by argument-dependent lookup and prints the row's name in failure
// output instead of a byte dump of the struct.
void PrintTo(const PropCase& c, std::ostream* os) { *os << c.name; }

// gtest accepts only letters, digits and underscores in parameter names, so every other character
// becomes '_': "a-b c" gives "a_b_c". The cast to unsigned char keeps isalnum defined for bytes
// above 127.
std::string caseName(const char* name) {
    std::string n = name;
    for (char& c : n) if (!isalnum(static_cast<unsigned char>(c))) c = '_';
    return n;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Missing tags: each getter's value and report on a block that holds none of them

class MissingTagTest : public ::testing::TestWithParam<PropCase> {};

// The block holds one ASCII entry in IFD0 and nothing else, so every getter listed below finds its
// tag missing and must give its default together with exactly the listed reports. The main
// picture's 64 and 48 for width and length are not stored tags; as the comment above
// PictureGetterTest says, they come from the frame header.
TEST_P(MissingTagTest, GivesItsDefaultAndReport) {
    const PropCase& c = GetParam();
    // A new reader per case keeps reports from earlier getters out of this case's comparison.
    Recorder r({.ifd0 = {xt::ascii(305, "only software")}});
    EXPECT_EQ(c.get(r.info), c.expected);
    EXPECT_EQ(r.errors, c.errors);
}

// Expected report lists shared by the tables. k7 holds only kExifTagNotFound and k6 holds only
// kExifInvalidIndex. kNone stands for a getter that falls back without reporting.
const std::vector<int> k7{kExifTagNotFound}, k6{kExifInvalidIndex}, kNone{};

// The index is checked before the tag lookup. PrimaryChromaticities(5) reports the missing tag,
// but (6) reports only the bad index, so indexes 0 to 5 are accepted. WhitePoint stops at 1,
// YCbCrCoefficients at 2, GPSVersionID and ComponentsConfiguration at 3, and TransferFunction at
// 767. -1 is refused in both rows that try it. Some defaults come silently (Orientation 1,
// ResolutionUnit 2, 72/1) and some come with a report. Main-picture Artist and Model stay silent,
// while ThmArtist and ThmModel report. SubsecTime reports the missing tag and then the unknown
// date.
INSTANTIATE_TEST_SUITE_P(
    Properties, MissingTagTest,
    ::testing::Values(
        // IFD0
        PropCase{"Artist", GET(Artist()), "", kNone}, PropCase{"BitsPerSample", GET(BitsPerSample(0)), "0", k7},
        PropCase{"Compression", GET(Compression()), "0", k7}, PropCase{"CompressionText", GET(CompressionText()), "", k7},
        PropCase{"Copyright", GET(Copyright()), "", kNone}, PropCase{"DateTimeText", GET(DateTimeText()), "", kNone},
        PropCase{"ExifIFDPointer", GET(ExifIFDPointer()), "0", kNone},
        PropCase{"GPSInfoIFDPointer", GET(GPSInfoIFDPointer()), "0", kNone},
        PropCase{"ImageDescription", GET(ImageDescription()), "", k7},
        PropCase{"ImageLength", GET(ImageLength()), "48", kNone}, PropCase{"ImageWidth", GET(ImageWidth()), "64", kNone},
        PropCase{"Make", GET(Make()), "", kNone}, PropCase{"Model", GET(Model()), "", kNone},
        PropCase{"Orientation", GET(Orientation()), "1", kNone}, PropCase{"Photometric", GET(Photometric()), "0", k7},
        PropCase{"PhotometricText", GET(PhotometricText()), "", k7},
        PropCase{"PlanarConfiguration", GET(PlanarConfiguration()), "1", kNone},
        PropCase{"PrimaryChromaticities", GET(PrimaryChromaticities(5)), "0/0", k7},
        PropCase{"PrimaryChromaticitiesIndex6", GET(PrimaryChromaticities(6)), "0/0", k6},
        PropCase{"ReferenceBlackWhiteIndexMinus1", GET(ReferenceBlackWhite(-1)), "0/0", k6},
        PropCase{"ResolutionUnit", GET(ResolutionUnit()), "2", kNone},
        PropCase{"ResolutionUnitText", GET(ResolutionUnitText()), "インチ", kNone},
        PropCase{"RowsPerStrip", GET(RowsPerStrip()), "0", k7}, PropCase{"SamplesPerPixel", GET(SamplesPerPixel()), "3", kNone},
        PropCase{"StripByteCounts", GET(StripByteCounts(0)), "0", k7},
        PropCase{"StripByteCountsCount", GET(StripByteCountsCount()), "0", kNone},
        PropCase{"StripOffsets", GET(StripOffsets(0)), "0", k7},
        PropCase{"StripOffsetsCount", GET(StripOffsetsCount()), "0", kNone},
        PropCase{"TransferFunction", GET(TransferFunction(0)), "0", k7},
        PropCase{"TransferFunctionIndex768", GET(TransferFunction(768)), "0", k6},
        PropCase{"WhitePoint", GET(WhitePoint(1)), "0/0", k7}, PropCase{"WhitePointIndex2", GET(WhitePoint(2)), "0/0", k6},
        PropCase{"XResolution", GET(XResolution()), "72/1", kNone}, PropCase{"YResolution", GET(YResolution()), "72/1", kNone},
        PropCase{"YCbCrCoefficientsIndex3", GET(YCbCrCoefficients(3)), "0/0", k6},
        PropCase{"YCbCrPositioning", GET(YCbCrPositioning()), "1", kNone},
        PropCase{"YCbCrSubSampling", GET(YCbCrSubSampling()), "0", k7},
        // Exif IFD
        PropCase{"ApertureValue", GET(ApertureValue()), "0/0", k7}, PropCase{"BrightnessValue", GET(BrightnessValue()), "0/0", k7},
        PropCase{"ColorSpace", GET(ColorSpace()), "0", k7}, PropCase{"ColorSpaceText", GET(ColorSpaceText()), "", k7},
        PropCase{"ComponentsConfiguration", GET(ComponentsConfiguration(0)), "0", k7},
        PropCase{"ComponentsConfigurationIndex4", GET(ComponentsConfiguration(4)), "0", k6},
        PropCase{"ComponentsConfigurationText", GET(ComponentsConfigurationText()), "", k7},
        PropCase{"DateTimeOriginalText", GET(DateTimeOriginalText()), "", kNone},
        PropCase{"DateTimeDigitizedText", GET(DateTimeDigitizedText()), "", kNone},
        PropCase{"ExifVersion", GET(ExifVersion()), "", k7}, PropCase{"ExposureIndex", GET(ExposureIndex()), "0/0", k7},
        PropCase{"ExposureProgram", GET(ExposureProgram()), "0", k7},
        PropCase{"ExposureProgramText", GET(ExposureProgramText()), "未定義", k7},
        PropCase{"ExposureTime", GET(ExposureTime()), "0/0", k7}, PropCase{"FileSource", GET(FileSource()), "3", kNone},
        PropCase{"Flash", GET(Flash()), "false", k7}, PropCase{"FlashReturn", GET(FlashReturn()), "0", k7},
        PropCase{"FlashPixVersion", GET(FlashPixVersion()), "", k7}, PropCase{"FNumber", GET(FNumber()), "0/0", k7},
        PropCase{"FocalPlaneResolutionUnit", GET(FocalPlaneResolutionUnit()), "2", kNone},
        PropCase{"FocalPlaneResolutionUnitText", GET(FocalPlaneResolutionUnitText()), "インチ", kNone},
        PropCase{"InteroperabilityIFDPointer", GET(InteroperabilityIFDPointer()), "0", kNone},
        PropCase{"ISOSpeedRatingCount", GET(ISOSpeedRatingCount()), "0", kNone},
        PropCase{"ISOSpeedRatings", GET(ISOSpeedRatings(0)), "0", k7}, PropCase{"LightSource", GET(LightSource()), "0", kNone},
        PropCase{"LightSourceText", GET(LightSourceText()), "", kNone},
        PropCase{"MeteringModeText", GET(MeteringModeText()), "", k7},
        PropCase{"PixelXDimension", GET(PixelXDimension()), "0", k7},
        PropCase{"PixelYDimension", GET(PixelYDimension()), "0", k7},
        PropCase{"RelatedSoundFile", GET(RelatedSoundFile()), "", k7}, PropCase{"SceneType", GET(SceneType()), "1", kNone},
        PropCase{"SensingMethodText", GET(SensingMethodText()), "", k7},
        PropCase{"SpectralSensivity", GET(SpectralSensivity()), "", k7},
        PropCase{"SubjectLocationY", GET(SubjectLocationY()), "0", k7},
        PropCase{"SubsecTime", GET(SubsecTime()), "0", {kExifTagNotFound, kExifDateUnknown}},
        PropCase{"UserComment", GET(UserComment()), "", kNone},
        PropCase{"UserCommentStyle", GET(UserCommentStyle()), "4", kNone},
        // GPS IFD
        PropCase{"GPSVersionID0", GET(GPSVersionID(0)), "2", kNone}, PropCase{"GPSVersionID3", GET(GPSVersionID(3)), "0", kNone},
        PropCase{"GPSVersionID4", GET(GPSVersionID(4)), "0", k6}, PropCase{"GPSLatitudeRef", GET(GPSLatitudeRef()), "", k7},
        PropCase{"GPSLatitude", GET(GPSLatitude(0)), "0/0", k7}, PropCase{"GPSAltitudeRef", GET(GPSAltitudeRef()), "0", kNone},
        PropCase{"GPSAltitude", GET(GPSAltitude()), "0/0", k7}, PropCase{"GPSSatellites", GET(GPSSatellites()), "", k7},
        PropCase{"GPSMapDatum", GET(GPSMapDatum()), "", k7}, PropCase{"GPSDestBearingRef", GET(GPSDestBearingRef()), "", k7},
        // Interoperability IFD
        PropCase{"InteroperabilityIndex", GET(InteroperabilityIndex()), "", k7},
        PropCase{"InteroperabilityVersion", GET(InteroperabilityVersion()), "", k7},
        PropCase{"RelatedImageFileFormat", GET(RelatedImageFileFormat()), "", k7},
        PropCase{"RelatedImageWidth", GET(RelatedImageWidth()), "0", k7},
        // Thumbnail
        PropCase{"ThmArtist", GET(ThmArtist()), "", k7}, PropCase{"ThmBitsPerSample", GET(ThmBitsPerSample(2)), "8", kNone},
        PropCase{"ThmBitsPerSampleIndex3", GET(ThmBitsPerSample(3)), "8", k6},
        PropCase{"ThmCompression", GET(ThmCompression()), "0", k7},
        PropCase{"ThmCompressionText", GET(ThmCompressionText()), "", k7},
        PropCase{"ThmDateTimeText", GET(ThmDateTimeText()), "", kNone},
        PropCase{"ThmExifIFDPointer", GET(ThmExifIFDPointer()), "0", kNone},
        PropCase{"ThmImageWidth", GET(ThmImageWidth()), "0", k7},
        PropCase{"ThmInteroperabilityIFDPointer", GET(ThmInteroperabilityIFDPointer()), "0", kNone},
        PropCase{"ThmInteroperabilityIndex", GET(ThmInteroperabilityIndex()), "", k7},
        PropCase{"ThmJPEGInterchangeFormat", GET(ThmJPEGInterchangeFormat()), "0", k7},
        PropCase{"ThmJPEGInterchangeFormatLength", GET(ThmJPEGInterchangeFormatLength()), "0", k7},
        PropCase{"ThmModel", GET(ThmModel()), "", k7}, PropCase{"ThmOrientation", GET(ThmOrientation()), "1", kNone},
        PropCase{"ThmPhotometric", GET(ThmPhotometric()), "0", k7},
        PropCase{"ThmPlanarConfiguration", GET(ThmPlanarConfiguration()), "1", kNone},
        PropCase{"ThmResolutionUnitText", GET(ThmResolutionUnitText()), "インチ", kNone},
        PropCase{"ThmSamplesPerPixel", GET(ThmSamplesPerPixel()), "3", kNone},
        PropCase{"ThmStripByteCounts", GET(ThmStripByteCounts(0)), "0", k7},
        PropCase{"ThmStripOffsetsCount", GET(ThmStripOffsetsCount()), "0", kNone},
        PropCase{"ThmTransferFunction", GET(ThmTransferFunction(0)), "0", k7},
        PropCase{"ThmTransferFunctionIndexMinus1", GET(ThmTransferFunction(-1)), "0", k6},
        PropCase{"ThmWhitePoint", GET(ThmWhitePoint(0)), "0/0", k7},
        PropCase{"ThmXResolution", GET(ThmXResolution()), "72/1", kNone},
        PropCase{"ThmYCbCrPositioning", GET(ThmYCbCrPositioning()), "0", k7},
        PropCase{"ThmYCbCrSubSampling", GET(ThmYCbCrSubSampling()), "0", k7}),
    [](const auto& info) { return caseName(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Present tags: values, conversions, wrong types and indexes

class PresentTagTest : public ::testing::TestWithParam<PropCase> {};

// Each row builds its own directories from dirs, so a row sees only the entries it lists.
TEST_P(PresentTagTest, ReadsTheStoredValue) {
    const PropCase& c = GetParam();
    Recorder r(c.dirs);
    // Comparing text checks rationals part by part. 148/8160 must come back unreduced, and a
    // signed rational's sign must end up on the numerator, as -1/3 from 1/-3 shows.
    EXPECT_EQ(c.get(r.info), c.expected);
    // The exact list shows which wrong types report. Most getters give 0 or "" with
    // kExifInvalidStream. ImageLength stored as RATIONAL, ISOSpeedRatings stored as LONG and Model
    // stored as SHORT fall back without any report.
    EXPECT_EQ(r.errors, c.errors);
}

// k5 marks an entry whose stored type the getter does not accept. k8 marks sub-second text that
// does not parse as a number.
const std::vector<int> k5{kExifInvalidStream}, k8{kExifDateUnknown};

// Values outside a getter's list read as 0: Orientation 0 and 9, PlanarConfiguration 3,
// YCbCrPositioning 0. YCbCrSubSampling maps the pair 2,1 to 1 and 2,2 to 2, and anything else to
// 0. FocalPlaneResolutionUnit turns a stored 0 into its default 2. An index past the stored values
// but inside the accepted range gives 0 silently, as with ISOSpeedRatings(2) and
// TransferFunction(767). BitsPerSample(3) reports because 3 is out of range. ASCII text keeps
// trailing spaces, while sub-second text drops surrounding ones.
INSTANTIATE_TEST_SUITE_P(
    Properties, PresentTagTest,
    ::testing::Values(
        PropCase{"ExposureTime", GET(ExposureTime()), "1/250", kNone, {.exif = {xt::rationals(33434, {{1, 250}})}}},
        PropCase{"ExposureTimeUnreduced", GET(ExposureTime()), "148/8160", kNone, {.exif = {xt::rationals(33434, {{148, 8160}})}}},
        PropCase{"SubjectDistanceInfinity", GET(SubjectDistance()), "4294967295/1", kNone,
                 {.exif = {xt::rationals(37382, {{0xFFFFFFFF, 1}})}}},
        PropCase{"ExposureBiasNegativeNumerator", GET(ExposureBiasValue()), "-1/3", kNone, {.exif = {xt::srationals(37380, {{-1, 3}})}}},
        PropCase{"BrightnessNegativeDenominator", GET(BrightnessValue()), "-1/3", kNone, {.exif = {xt::srationals(37379, {{1, -3}})}}},
        PropCase{"ShutterSpeedBothNegative", GET(ShutterSpeedValue()), "2/4", kNone, {.exif = {xt::srationals(37377, {{-2, -4}})}}},
        PropCase{"RationalOfAShortEntry", GET(ExposureTime()), "0/0", k5, {.exif = {xt::shorts(33434, {250})}}},
        PropCase{"XResolution", GET(XResolution()), "300/1", kNone, {.ifd0 = {xt::rationals(282, {{300, 1}})}}},
        PropCase{"ColorSpaceUncalibrated", GET(ColorSpaceText()), "Uncalibrated", kNone, {.exif = {xt::shorts(40961, {65535})}}},
        PropCase{"ColorSpaceUnlisted", GET(ColorSpaceText()), "", kNone, {.exif = {xt::shorts(40961, {2})}}},
        PropCase{"ComponentsYCbCr", GET(ComponentsConfigurationText()), "YCbCr ", kNone,
                 {.exif = {xt::undefined(37121, QByteArray("\x01\x02\x03\x00", 4))}}},
        PropCase{"ComponentsRGBAndUnknown", GET(ComponentsConfigurationText()), "RGB  ", kNone,
                 {.exif = {xt::undefined(37121, QByteArray("\x04\x05\x06\x07\x00", 5))}}},
        PropCase{"ComponentsIndex0", GET(ComponentsConfiguration(0)), "1", kNone,
                 {.exif = {xt::undefined(37121, QByteArray("\x01\x02\x03\x00", 4))}}},
        PropCase{"ComponentsIndex3", GET(ComponentsConfiguration(3)), "0", kNone,
                 {.exif = {xt::undefined(37121, QByteArray("\x01\x02\x03\x00", 4))}}},
        PropCase{"OrientationReserved", GET(Orientation()), "0", kNone, {.ifd0 = {xt::shorts(274, {9})}}},
        PropCase{"OrientationZero", GET(Orientation()), "0", kNone, {.ifd0 = {xt::shorts(274, {0})}}},
        PropCase{"OrientationRightTop", GET(Orientation()), "6", kNone, {.ifd0 = {xt::shorts(274, {6})}}},
        PropCase{"ThmOrientationZero", GET(ThmOrientation()), "0", kNone, {.ifd0 = {xt::ascii(305, "s")}, .ifd1 = {xt::shorts(274, {0})}}},
        PropCase{"ThmOrientation8", GET(ThmOrientation()), "8", kNone, {.ifd0 = {xt::ascii(305, "s")}, .ifd1 = {xt::shorts(274, {8})}}},
        PropCase{"SubSampling422", GET(YCbCrSubSampling()), "1", kNone, {.ifd0 = {xt::shorts(530, {2, 1})}}},
        PropCase{"SubSampling420", GET(YCbCrSubSampling()), "2", kNone, {.ifd0 = {xt::shorts(530, {2, 2})}}},
        PropCase{"SubSamplingOther", GET(YCbCrSubSampling()), "0", kNone, {.ifd0 = {xt::shorts(530, {1, 1})}}},
        PropCase{"PlanarConfiguration2", GET(PlanarConfiguration()), "2", kNone, {.ifd0 = {xt::shorts(284, {2})}}},
        PropCase{"PlanarConfiguration3", GET(PlanarConfiguration()), "0", kNone, {.ifd0 = {xt::shorts(284, {3})}}},
        PropCase{"YCbCrPositioningCosited", GET(YCbCrPositioning()), "2", kNone, {.ifd0 = {xt::shorts(531, {2})}}},
        PropCase{"YCbCrPositioningZero", GET(YCbCrPositioning()), "0", kNone, {.ifd0 = {xt::shorts(531, {0})}}},
        PropCase{"ThmYCbCrPositioning", GET(ThmYCbCrPositioning()), "1", kNone, {.ifd0 = {xt::ascii(305, "s")}, .ifd1 = {xt::shorts(531, {1})}}},
        PropCase{"FocalPlaneUnitZero", GET(FocalPlaneResolutionUnit()), "2", kNone, {.exif = {xt::shorts(41488, {0})}}},
        PropCase{"FocalPlaneUnitText", GET(FocalPlaneResolutionUnitText()), "センチメートル", kNone, {.exif = {xt::shorts(41488, {3})}}},
        PropCase{"ImageWidthShort", GET(ImageWidth()), "640", kNone, {.ifd0 = {xt::shorts(256, {640})}}},
        PropCase{"ImageWidthLong", GET(ImageWidth()), "70000", kNone, {.ifd0 = {xt::longs(256, {70000})}}},
        PropCase{"ImageWidthRational", GET(ImageWidth()), "0", k5, {.ifd0 = {xt::rationals(256, {{640, 1}})}}},
        PropCase{"ImageLengthRational", GET(ImageLength()), "0", kNone, {.ifd0 = {xt::rationals(257, {{480, 1}})}}},
        PropCase{"PixelXShort", GET(PixelXDimension()), "1280", kNone, {.exif = {xt::shorts(40962, {1280})}}},
        PropCase{"PixelXLong", GET(PixelXDimension()), "5472", kNone, {.exif = {xt::longs(40962, {5472})}}},
        PropCase{"PixelXAscii", GET(PixelXDimension()), "0", k5, {.exif = {xt::ascii(40962, "5472")}}},
        PropCase{"PixelYLong", GET(PixelYDimension()), "3648", kNone, {.exif = {xt::longs(40963, {3648})}}},
        PropCase{"IsoCount", GET(ISOSpeedRatingCount()), "2", kNone, {.exif = {xt::shorts(34855, {100, 200})}}},
        PropCase{"IsoSecond", GET(ISOSpeedRatings(1)), "200", kNone, {.exif = {xt::shorts(34855, {100, 200})}}},
        PropCase{"IsoPastTheValues", GET(ISOSpeedRatings(2)), "0", kNone, {.exif = {xt::shorts(34855, {100, 200})}}},
        PropCase{"IsoOfTypeLong", GET(ISOSpeedRatings(0)), "0", kNone, {.exif = {xt::longs(34855, {1600})}}},
        PropCase{"BitsPerSampleLast", GET(BitsPerSample(2)), "8", kNone, {.ifd0 = {xt::shorts(258, {8, 8, 8})}}},
        PropCase{"BitsPerSamplePastTheValues", GET(BitsPerSample(3)), "0", k6, {.ifd0 = {xt::shorts(258, {8, 8, 8})}}},
        PropCase{"StripByteCountsPastTheValues", GET(StripByteCounts(5)), "0", kNone, {.ifd0 = {xt::longs(279, {10, 20})}}},
        PropCase{"StripOffsetsShort", GET(StripOffsets(1)), "300", kNone, {.ifd0 = {xt::shorts(273, {100, 300})}}},
        PropCase{"StripOffsetsCount", GET(StripOffsetsCount()), "2", kNone, {.ifd0 = {xt::shorts(273, {100, 300})}}},
        PropCase{"ThmStripByteCounts", GET(ThmStripByteCounts(1)), "20", kNone, {.ifd0 = {xt::ascii(305, "s")}, .ifd1 = {xt::longs(279, {10, 20})}}},
        PropCase{"ThmStripByteCountsPastTheValues", GET(ThmStripByteCounts(2)), "0", k6,
                 {.ifd0 = {xt::ascii(305, "s")}, .ifd1 = {xt::longs(279, {10, 20})}}},
        PropCase{"ThmStripOffsetsOfTypeRational", GET(ThmStripOffsets(0)), "0", k5,
                 {.ifd0 = {xt::ascii(305, "s")}, .ifd1 = {xt::rationals(273, {{1, 1}})}}},
        PropCase{"TransferFunctionPastTheValues", GET(TransferFunction(767)), "0", kNone, {.ifd0 = {xt::shorts(301, {1, 2, 3})}}},
        PropCase{"TransferFunction", GET(TransferFunction(2)), "3", kNone, {.ifd0 = {xt::shorts(301, {1, 2, 3})}}},
        PropCase{"WhitePointSecondPairMissing", GET(WhitePoint(1)), "0/0", k6, {.ifd0 = {xt::rationals(318, {{313, 1000}})}}},
        PropCase{"GPSLatitudeSeconds", GET(GPSLatitude(2)), "3000/100", kNone,
                 {.gps = {xt::rationals(2, {{35, 1}, {40, 1}, {3000, 100}})}}},
        PropCase{"GPSLatitudeRef", GET(GPSLatitudeRef()), "N", kNone, {.gps = {xt::ascii(1, "N")}}},
        PropCase{"GPSLatitudeRefEmpty", GET(GPSLatitudeRef()), "", kNone, {.gps = {xt::asciiRaw(1, "")}}},
        PropCase{"GPSVersionID1", GET(GPSVersionID(1)), "3", kNone, {.gps = {xt::bytes(0, {2, 3, 0, 0})}}},
        PropCase{"GPSAltitudeRef", GET(GPSAltitudeRef()), "1", kNone, {.gps = {xt::bytes(5, {1})}}},
        PropCase{"GPSMapDatum", GET(GPSMapDatum()), "WGS-84", kNone, {.gps = {xt::ascii(18, "WGS-84")}}},
        PropCase{"MinFNumber", GET(MinFNumber()), "2", kNone, {.exif = {xt::rationals(37381, {{2, 1}})}}},
        PropCase{"ShutterSpeedTime", GET(ShutterSpeedTime()), "0.00390625", kNone, {.exif = {xt::srationals(37377, {{8, 1}})}}},
        PropCase{"ExifVersion", GET(ExifVersion()), "0220", kNone, {.exif = {xt::undefined(36864, "0220")}}},
        PropCase{"FlashPixVersion", GET(FlashPixVersion()), "0100", kNone, {.exif = {xt::undefined(40960, "0100")}}},
        PropCase{"ExifVersionOfTypeAscii", GET(ExifVersion()), "", k5, {.exif = {xt::ascii(36864, "022")}}},
        PropCase{"InteroperabilityVersion", GET(InteroperabilityVersion()), "0100", kNone,
                 {.interop = {xt::undefined(2, "0100")}}},
        PropCase{"InteroperabilityIndex", GET(InteroperabilityIndex()), "R98", kNone, {.interop = {xt::ascii(1, "R98")}}},
        PropCase{"RelatedImageWidth", GET(RelatedImageWidth()), "1024", kNone, {.interop = {xt::shorts(4097, {1024})}}},
        PropCase{"FileSource", GET(FileSource()), "1", kNone, {.exif = {xt::undefined(41728, "\x01")}}},
        PropCase{"SceneType", GET(SceneType()), "7", kNone, {.exif = {xt::undefined(41729, "\x07")}}},
        PropCase{"SubsecTime", GET(SubsecTime()), "45", kNone, {.exif = {xt::ascii(37520, "45")}}},
        PropCase{"SubsecTimeOriginalPadded", GET(SubsecTimeOriginal()), "7", kNone, {.exif = {xt::ascii(37521, "  7 ")}}},
        PropCase{"SubsecTimeDigitizedNotANumber", GET(SubsecTimeDigitized()), "0", k8, {.exif = {xt::ascii(37522, "4a")}}},
        PropCase{"SubjectLocationY", GET(SubjectLocationY()), "600", kNone, {.exif = {xt::shorts(41492, {800, 600})}}},
        PropCase{"ModelAsStored", GET(Model()), "PENTAX K10D        ", kNone, {.ifd0 = {xt::ascii(272, "PENTAX K10D        ")}}},
        PropCase{"ModelShiftJis", GET(Model()), "星空カメラ", kNone,
                 {.ifd0 = {xt::ascii(272, QByteArray("\x90\xAF\x8B\xF3\x83\x4A\x83\x81\x83\x89"))}}},
        PropCase{"ModelUtf8", GET(Model()), "星空", kNone, {.ifd0 = {xt::ascii(272, "\xE6\x98\x9F\xE7\xA9\xBA")}}},
        PropCase{"ModelOfTypeShort", GET(Model()), "", kNone, {.ifd0 = {xt::shorts(272, {1})}}},
        PropCase{"ThmMake", GET(ThmMake()), "Thumb Maker", kNone, {.ifd0 = {xt::ascii(305, "s")}, .ifd1 = {xt::ascii(271, "Thumb Maker")}}},
        PropCase{"ThmCompressionText", GET(ThmCompressionText()), "JPEG", kNone, {.ifd0 = {xt::ascii(305, "s")}, .ifd1 = {xt::shorts(259, {6})}}},
        PropCase{"ThmJPEGInterchangeFormat", GET(ThmJPEGInterchangeFormat()), "5000", kNone,
                 {.ifd0 = {xt::ascii(305, "s")}, .ifd1 = {xt::longs(513, {5000})}}},
        PropCase{"ThmBitsPerSample", GET(ThmBitsPerSample(1)), "5", kNone, {.ifd0 = {xt::ascii(305, "s")}, .ifd1 = {xt::shorts(258, {4, 5, 6})}}},
        PropCase{"ThmDateTimeText", GET(ThmDateTimeText()), "2001:02:03 04:05:06", kNone,
                 {.ifd0 = {xt::ascii(305, "s")}, .ifd1 = {xt::ascii(306, "2001:02:03 04:05:06")}}}),
    [](const auto& info) { return caseName(info.param.name); });

// ---------------------------------------------------------------------------------------------
// Display-text tables

struct TextTable {
    // Used for the gtest case name and printed with each failing code.
    const char* name;
    // Written as a single SHORT entry holding each code in turn.
    std::uint16_t tag;
    // Only eiTIFF puts the entry in IFD0; any other value puts it in the Exif directory.
    TExifIFD ifd;
    Getter get;
    // Code and expected text in UTF-8. An empty text marks a code the getter has no text for.
    std::vector<std::pair<int, const char*>> texts;
};

// Same PrintTo pattern as for PropCase, so failures name the table.
void PrintTo(const TextTable& t, std::ostream* os) { *os << t.name; }

class DisplayTextTest : public ::testing::TestWithParam<TextTable> {};

// For each code, a fresh block holds one SHORT entry with that code. The getter's text must match
// and nothing may be reported, so a code without a text, such as Compression 7, gives "" silently
// rather than an error.
TEST_P(DisplayTextTest, EveryCodeGivesItsText) {
    const TextTable& t = GetParam();
    for (auto [code, text] : t.texts) {
        // A new Dirs per code, so the entry for the previous code is gone.
        xt::Dirs d;
        (t.ifd == eiTIFF ? d.ifd0 : d.exif).push_back(xt::shorts(t.tag, {std::uint64_t(code)}));
        // A new reader per code, whose constructor also checks that the block reads cleanly.
        Recorder r(d);
        // The literals are UTF-8 source text, so they are decoded as UTF-8 before comparing. The
        // code goes into the message to tell which entry of the table failed.
        EXPECT_EQ(t.get(r.info), QString::fromUtf8(text)) << t.name << " " << code;
        EXPECT_TRUE(r.errors.empty());
    }
}

// The tables pin the gaps as well as the hits: LightSource gives "" for 4 and 23 but text for 17
// to 22 and 255, and SensingMethod skips 6. In the Flash row, 6 is binary 110, so bit 0 is clear
// and Flash is false. Its two-bit field is 3, which FlashReturn gives as 2. 0x19 sets bit 0 and
// leaves the field 0, and its bits 3 and 4 change neither result.
INSTANTIATE_TEST_SUITE_P(
    Tables, DisplayTextTest,
    ::testing::Values(
        TextTable{"Compression", 259, eiTIFF, GET(CompressionText()), {{1, "非圧縮"}, {6, "JPEG"}, {7, ""}, {0, ""}}},
        TextTable{"Photometric", 262, eiTIFF, GET(PhotometricText()), {{2, "RGB"}, {6, "YCbCr"}, {1, ""}}},
        TextTable{"ResolutionUnit", 296, eiTIFF, GET(ResolutionUnitText()), {{2, "インチ"}, {3, "センチメートル"}, {1, ""}}},
        TextTable{"ColorSpace", 40961, eiExif, GET(ColorSpaceText()), {{1, "sRGB"}, {65535, "Uncalibrated"}, {2, ""}}},
        TextTable{"ExposureProgram", 34850, eiExif, GET(ExposureProgramText()),
                  {{0, "未定義"}, {1, "マニュアル"}, {2, "ノーマルプログラム"}, {3, "露出優先"}, {4, "シャッタ優先"},
                   {5, "creativeプログラム"}, {6, "actionプログラム"}, {7, "ポートレイトモード"},
                   {8, "ランドスケープモード"}, {9, ""}}},
        TextTable{"LightSource", 37384, eiExif, GET(LightSourceText()),
                  {{0, ""}, {1, "昼光"}, {2, "蛍光灯"}, {3, "タングステン"}, {4, ""}, {17, "標準光 A"}, {18, "標準光 B"},
                   {19, "標準光 C"}, {20, "D55"}, {21, "D65"}, {22, "D75"}, {23, ""}, {255, "その他"}}},
        TextTable{"MeteringMode", 37383, eiExif, GET(MeteringModeText()),
                  {{0, ""}, {1, "平均"}, {2, "中央重点"}, {3, "スポット"}, {4, "マルチスポット"}, {5, "分割測光"},
                   {6, "部分測光"}, {7, ""}, {255, "その他"}}},
        TextTable{"SensingMethod", 41495, eiExif, GET(SensingMethodText()),
                  {{0, ""}, {1, "未定義"}, {2, "単チップカラーセンサ"}, {3, "2チップカラーセンサ"}, {4, "3チップカラーセンサ"},
                   {5, "色順次カラーセンサ"}, {6, ""}, {7, "3線リニアセンサ"}, {8, "色順次リニアセンサ"}, {9, ""}}},
        TextTable{"Flash", 37385, eiExif, [](TExifInfo& i) { return str(i.Flash()) + " " + str(i.FlashReturn()); },
                  // bit 0 fires; bits 1-2: 0 no detector, 1 reserved, 2 not detected, 3 detected
                  {{0, "false 0"}, {1, "true 0"}, {2, "false 3"}, {4, "false 1"}, {6, "false 2"}, {7, "true 2"}, {0x19, "true 0"}}}),
    [](const auto& info) { return caseName(info.param.name); });

// ---------------------------------------------------------------------------------------------
// User comments

struct CommentCase {
    // The whole entry: an eight-byte character code followed by the comment's bytes.
    const char* name;
    QByteArray value;
    // The style the first eight bytes should select.
    TExifUserCommentStyle style;
    // The text expected after decoding. It may hold zero characters, which is why several rows
    // build it with an explicit length.
    QString text;
};

void PrintTo(const CommentCase& c, std::ostream* os) { *os << c.name; }

class UserCommentTest : public ::testing::TestWithParam<CommentCase> {};

// Each row stores its bytes as one UNDEFINED entry under 37510, which the tag table lists as
// UserComment. Reading and both getters must report nothing.
TEST_P(UserCommentTest, StyleAndText) {
    const CommentCase& c = GetParam();
    Recorder r({.exif = {xt::undefined(37510, c.value)}});
    EXPECT_EQ(r.info.UserCommentStyle(), c.style);
    EXPECT_EQ(r.info.UserComment(), c.text);
    EXPECT_TRUE(r.errors.empty());
}

// Eight zero bytes that the rows expecting ucUndefined put before their text.
const QByteArray kZeros8(8, '\0');

// The code is matched without regard to case, as "ascii" shows. An entry shorter than eight bytes
// gives ucUnknown, while an empty one gives ucUndefined. ASCII and Undefined texts keep zero
// bytes, but JIS text ends at the first zero. Unicode text follows a byte-order mark and reads
// big-endian without one. It drops a trailing odd byte and keeps a lone surrogate. An unknown code
// still yields the bytes after it ("t"). 264 zero bytes give 256 zero characters, all that follows
// the eight-byte code.
INSTANTIATE_TEST_SUITE_P(
    Comments, UserCommentTest,
    ::testing::Values(
        CommentCase{"Ascii", QByteArray("ASCII\0\0\0Hello", 13), ucAscii, "Hello"},
        CommentCase{"AsciiLowerCase", QByteArray("ascii\0\0\0x", 9), ucAscii, "x"},
        CommentCase{"AsciiZerosInsideTheCode", QByteArray("ASC\0II\0\0", 8), ucAscii, ""},
        CommentCase{"AsciiKeepsZeros", QByteArray("ASCII\0\0\0a\0b\0", 12), ucAscii, QString::fromUtf8("a\0b\0", 4)},
        // ISO-2022-JP 日本, a zero byte, then bytes that are not part of the text
        CommentCase{"Jis", QByteArray("JIS\0\0\0\0\0\x1B$BF|K\\\x1B(B\0junk", 23), ucJIS, "日本"},
        CommentCase{"UnicodeLittleEndianMark", QByteArray("UNICODE\0\xFF\xFE\x41\x00\x42\x30", 14), ucUnicode, "Aあ"},
        CommentCase{"UnicodeBigEndianMark", QByteArray("UNICODE\0\xFE\xFF\x00\x41\x30\x42", 14), ucUnicode, "Aあ"},
        CommentCase{"UnicodeNoMarkIsBigEndian", QByteArray("UNICODE\0\x00\x41\x00\x00\x30\x42", 14), ucUnicode, QString::fromUtf8("A\0あ", 5)},
        CommentCase{"UnicodeOddByteDropped", QByteArray("UNICODE\0\xFF\xFE\x41\x00\x42", 13), ucUnicode, "A"},
        CommentCase{"UnicodeLoneSurrogateKept", QByteArray("UNICODE\0\xFF\xFE\x00\xD8", 12), ucUnicode, QString(QChar(0xD800))},
        CommentCase{"UndefinedKeepsZeros", kZeros8 + QByteArray("abc\0d", 5), ucUndefined, QString::fromUtf8("abc\0d", 5)},
        CommentCase{"UndefinedShiftJis", kZeros8 + QByteArray("\x90\xAF"), ucUndefined, "星"},
        CommentCase{"UndefinedUtf8", kZeros8 + QByteArray("\xE6\x98\x9F\xE7\xA9\xBA"), ucUndefined, "星空"},
        CommentCase{"AllZeros", QByteArray(264, '\0'), ucUndefined, QString(256, QChar(0))},
        CommentCase{"UnknownCode", QByteArray("XYZ\0\0\0\0\0t", 9), ucUnknown, "t"},
        CommentCase{"Empty", QByteArray(), ucUndefined, ""},
        CommentCase{"ShorterThanTheCode", QByteArray("ASC"), ucUnknown, ""}),
    [](const auto& info) { return caseName(info.param.name); });

// The same bytes stored with ASCII type still have their first eight bytes taken as the code. The
// text then holds the 13 characters after the code plus one trailing zero character, which the
// ASCII style keeps as it keeps inner zeros.
TEST(UserComment, AsciiTypedCommentReadsAsUndefined) {
    Recorder r({.exif = {xt::ascii(37510, QByteArray("ASCII\0\0\0typed as text", 21))}});
    EXPECT_EQ(r.info.UserCommentStyle(), ucAscii);
    EXPECT_EQ(r.info.UserComment(), QString::fromUtf8("typed as text\0", 14));
}

// ---------------------------------------------------------------------------------------------
// Dates

namespace {
// Days from 1899-12-30 by the civil-from-days algorithm, independent of any date library.
double serialDay(int y, int m, int d) {
    // Returns a day count whose origin cancels in the subtraction below; only differences between
    // two counts are used.
    const auto days = [](int yy, int mm, int dd) {
        // Moves January and February to the end of the previous year, so a leap day is the last
        // day of its year and the month formula needs no leap test. The comparison converts to 1
        // or 0.
        yy -= mm <= 2;
        // Floor division by 400. C++ division truncates toward zero, so negative years subtract
        // 399 first: -1 gives era -1 instead of 0.
        const long era = (yy >= 0 ? yy : yy - 399) / 400;
        // Year within the era, from 0 to 399 for any input.
        const long yoe = yy - era * 400;
        // Day of the year counted from March 1. December 30 gives (153*9+2)/5 = 275, plus 29 =
        // 304. January 1 gives (153*10+2)/5 = 306.
        const long doy = (153 * (mm + (mm > 2 ? -3 : 9)) + 2) / 5 + dd - 1;
        // Each 400-year era has 146097 days. Within the era, every year adds 365 days, plus one
        // leap day every fourth year, less one every hundredth.
        return era * 146097 + yoe * 365 + yoe / 4 - yoe / 100 + doy;
    };
    // Subtracting the count for 1899-12-30 puts day 0 there, the origin the parse results are
    // compared against. The double matches ParseExifDateTime's result type.
    return static_cast<double>(days(y, m, d) - days(1899, 12, 30));
}
}  // namespace

// A date-time becomes days since 1899-12-30 plus the time as a fraction of a day. The rows show
// the text is read by position, so a space in the year or '/' separators still parse.
TEST(DateTime, ParsesTheExifLayout) {
    EXPECT_EQ(serialDay(2014, 8, 15), 41866.0);  // the reference itself, checked against a known serial
    const struct {
        const char* text;
        double expected;
    } cases[] = {
        {"2014:08:15 21:30:45", 41866.0 + (21 * 3600 + 30 * 60 + 45) / 86400.0},
        {"1899:12:30 00:00:00", 0.0},
        {"2000:02:29 12:00:00", serialDay(2000, 2, 29) + 0.5},
        {" 999:01:01 00:00:00", serialDay(999, 1, 1)},
        {"2014/08/15 21:30:45", 41866.0 + (21 * 3600 + 30 * 60 + 45) / 86400.0},  // only positions count
    };
    // 1e-9 of a day is under 0.1 millisecond, far below the one-second steps of the format.
    for (const auto& c : cases) EXPECT_NEAR(TExifInfo::ParseExifDateTime(c.text), c.expected, 1e-9) << c.text;
}

TEST(DateTime, UnknownAndInvalidDates) {
    // Text that does not fit the layout raises EExifError with the unknown-date message. That
    // covers empty text, a dash layout, blanks, a date without time and a letter in the year.
    for (const char* text : {"", "2014-08-15", "    :  :     :  :  ", "2014:08:15", "20x4:08:15 21:30:45"}) {
        // try/catch rather than EXPECT_THROW, so that the message can be checked as well as the
        // type.
        try {
            TExifInfo::ParseExifDateTime(text);
            ADD_FAILURE() << "no error for '" << text << "'";
        } catch (const EExifError& e) {
            EXPECT_EQ(e.Message(), QString("TExifInfo: 日時は不明です")) << text;
        }
    }
    // Text that fits the layout but names no real date or time raises std::out_of_range instead:
    // month 13, February 30, hour 25, year 0 and minute 60.
    for (const char* text : {"2014:13:15 21:30:45", "2014:02:30 00:00:00", "2014:08:15 25:00:00", "0000:01:01 00:00:00",
                             "2014:08:15 21:60:00"})
        EXPECT_THROW(TExifInfo::ParseExifDateTime(text), std::out_of_range) << text;
}

// Each date property parses its own tag's text from its own directory. Blank text raises from the
// getter instead of giving a number.
TEST(DateTime, PropertiesParseTheirTexts) {
    Recorder r({.ifd0 = {xt::ascii(306, "2014:08:15 21:30:45")},
                .exif = {xt::ascii(36867, "2008:05:30 15:56:01"), xt::ascii(36868, "    :  :     :  :  ")},
                .ifd1 = {xt::ascii(306, "2001:02:03 04:05:06")}});
    // 77445 is 21*3600 + 30*60 + 45 seconds, the time 21:30:45.
    EXPECT_NEAR(r.info.DateTime(), 41866.0 + 77445 / 86400.0, 1e-9);
    EXPECT_NEAR(r.info.DateTimeOriginal(), serialDay(2008, 5, 30) + (15 * 3600 + 56 * 60 + 1) / 86400.0, 1e-9);
    EXPECT_NEAR(r.info.ThmDateTime(), serialDay(2001, 2, 3) + (4 * 3600 + 5 * 60 + 6) / 86400.0, 1e-9);
    // The digitized text is only spaces and colons, which the parser rejects as an unknown date.
    EXPECT_THROW(r.info.DateTimeDigitized(), EExifError);
    // A second reader with no date tags at all.
    Recorder none({.ifd0 = {xt::ascii(305, "s")}});
    EXPECT_THROW(none.info.DateTimeOriginal(), EExifError);  // no tag: empty text, no colon
    EXPECT_TRUE(none.errors.empty());                         // and nothing through DoError
}

// TagExists looks only in the main picture's directory of the given kind, and ThmTagExists only in
// the thumbnail's, where eiTIFF names IFD1.
TEST(TagExists, LooksInTheNamedDirectoryOnly) {
    Recorder r({.ifd0 = {xt::ascii(272, "m")}, .exif = {xt::ascii(36867, "2014:08:15 21:30:45")}, .ifd1 = {xt::shorts(259, {6})}});
    EXPECT_TRUE(r.info.TagExists(36867, eiExif));
    // The tag sits in the Exif directory, so asking under eiTIFF finds nothing.
    EXPECT_FALSE(r.info.TagExists(36867, eiTIFF));
    EXPECT_TRUE(r.info.TagExists(272, eiTIFF));
    // This tag sits only in IFD1, so the main-picture lookup misses it.
    EXPECT_FALSE(r.info.TagExists(259, eiTIFF));
    EXPECT_TRUE(r.info.ThmTagExists(259, eiTIFF));
    EXPECT_FALSE(r.info.ThmTagExists(272, eiTIFF));
}

// ---------------------------------------------------------------------------------------------
// The rational result

TEST(Rational, TextAndValue) {
    // Text writes numerator/denominator unreduced and moves a negative denominator's sign to the
    // numerator, even onto zero: 0/-5 gives "-0/5". INT32_MIN and 4294967295 show that both ends
    // of the 32-bit signed and unsigned ranges come through.
    const struct {
        std::int64_t n, d;
        const char* text;
    } cases[] = {{1, 200, "1/200"}, {-1, 3, "-1/3"}, {1, -3, "-1/3"}, {-2, -4, "2/4"}, {0, 5, "0/5"}, {0, -5, "-0/5"},
                 {30, 1, "30/1"},   {INT32_MIN, 1, "-2147483648/1"},  {4294967295, 1, "4294967295/1"}};
    for (const auto& c : cases) {
        TExifRational r;
        r.SetValue(c.n, c.d);
        EXPECT_EQ(r.Text(), c.text);
        // Value divides as doubles with the signs as given, so -2/-4 gives 0.5.
        EXPECT_DOUBLE_EQ(r.Value(), static_cast<double>(c.n) / static_cast<double>(c.d));
    }
    // A zero denominator is stored as given. Text still works; only Value throws EZeroDivide.
    TExifRational zero;
    zero.SetValue(28, 0);
    EXPECT_THROW(zero.Value(), EZeroDivide);
    TExifRational copy;
    // Assign copies both parts, including the zero denominator, as the "28/0" text shows.
    copy.Assign(zero);
    EXPECT_EQ(copy.Text(), "28/0");
}

TEST(Rational, OneSharedObjectForEveryGetter) {
    Recorder r({.exif = {xt::rationals(33434, {{1, 250}}), xt::rationals(33437, {{28, 10}})}});
    // Every rational getter hands back the same object, refilled on each call.
    TExifRational* exposure = r.info.ExposureTime();
    EXPECT_EQ(exposure->Text(), "1/250");
    TExifRational* fnumber = r.info.FNumber();
    // FNumber refilled the object that exposure points to, so its text changed too.
    EXPECT_EQ(fnumber, exposure);
    EXPECT_EQ(exposure->Text(), "28/10");
    // A missing tag leaves the object as the last getter set it.
    EXPECT_EQ(r.info.FocalLength()->Text(), "28/10");
    // Only FocalLength was missing, hence exactly one report.
    EXPECT_EQ(r.errors, k7);
}

TEST(Rational, DestroyingTheSharedObjectGivesANewOne) {
    Recorder r({.exif = {xt::rationals(33434, {{1, 250}})}});
    // The shared object is owned by info, and deleting it through a getter's pointer is allowed.
    TExifRational* first = r.info.ExposureTime();
    EXPECT_EQ(first->Owner(), &r.info);
    delete first;
    // The next request makes a new object with the same owner and the text 0/0.
    TExifRational* second = r.info.RationalValue();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->Owner(), &r.info);
    EXPECT_EQ(second->Text(), "0/0");
    // The new object is the one getters fill from now on.
    EXPECT_EQ(r.info.ExposureTime()->Text(), "1/250");
    // An object of our own is not the component's business.
    { TExifRational other(&r.info); }
    // Constructing and destroying another object with the same owner leaves the shared object in
    // place.
    EXPECT_EQ(r.info.RationalValue(), second);
}

// Setting allow to true turns a report into an exception raised from the getter; leaving it false
// lets the getter return its fallback.
TEST(Errors, AllowErrorRaisesFromAGetter) {
    Recorder r({.ifd0 = {xt::ascii(305, "s")}});
    // Replaces the Recorder's handler, so from here on r.errors no longer collects codes.
    r.info.setOnError([](TExifInfo* sender, int code, bool& allow) {
        EXPECT_NE(sender, nullptr);
        // Only the missing-tag code raises; every other code stays a silent report.
        allow = code == kExifTagNotFound;
    });
    try {
        r.info.ExposureTime();
        ADD_FAILURE() << "no exception";
    } catch (const EExifError& e) {
        EXPECT_EQ(e.Message(), QString("TExifInfo: タグが見つかりません"));
    }
    // 1000 is past the last index TransferFunction accepts, so the report carries the bad-index
    // code.
    EXPECT_EQ(r.info.TransferFunction(1000), 0);  // -6 is not allowed here: silent
}

// ---------------------------------------------------------------------------------------------
// The getters the main picture (IFD0) and the thumbnail (IFD1) share

namespace {

// One row checked in both directories: the same entry, a getter for each side, and the value and
// reports expected from each.
struct PictureCase {
    const char* name;
    Getter main, thumbnail;
    std::optional<xt::Entry> entry;  // none: the directory lacks the tag
    QString mainValue;
    std::vector<int> mainErrors;
    QString thumbnailValue;
    std::vector<int> thumbnailErrors;
};

void PrintTo(const PictureCase& c, std::ostream* os) { *os << c.name; }

}  // namespace

class PictureGetterTest : public ::testing::TestWithParam<PictureCase> {};

// The same entry in IFD0 and in IFD1. The directories part only where a missing tag has its
// own default (the frame header's size for the main picture), and in the one wrong type that
// IFD0's ImageLength reads quietly as 0 while the other size getters report -5.
TEST_P(PictureGetterTest, SameEntryInEitherDirectory) {
    const PictureCase& c = GetParam();
    // Used in place of the row's entry when it has none, so the getter finds its tag missing while
    // the directory still holds an entry.
    const xt::Entry filler = xt::ascii(305, "s");
    const std::vector<xt::Entry> entries{c.entry.value_or(filler)};
    Recorder main({.ifd0 = entries});
    EXPECT_EQ(c.main(main.info), c.mainValue) << "IFD0";
    EXPECT_EQ(main.errors, c.mainErrors) << "IFD0";
    // The thumbnail run keeps the filler in IFD0 and puts the row's entry only in IFD1, so
    // whatever the thumbnail getter finds came from IFD1.
    Recorder thumbnail({.ifd0 = {filler}, .ifd1 = entries});
    EXPECT_EQ(c.thumbnail(thumbnail.info), c.thumbnailValue) << "IFD1";
    EXPECT_EQ(thumbnail.errors, c.thumbnailErrors) << "IFD1";
}

// Pastes Thm onto the start of the getter expression, so BOTH(ImageWidth()) gives the pair
// GET(ImageWidth()), GET(ThmImageWidth()). The expression must therefore begin with the getter's
// name.
#define BOTH(expr) GET(expr), GET(Thm##expr)

// Rows to note: a missing width or length gives 64 or 48 silently in IFD0, but 0 with k7 in IFD1.
// A RATIONAL or ASCII length reads 0 silently in IFD0 but reports k5 in IFD1. Orientation 9 and
// PlanarConfiguration 3 read 0 on both sides, and missing defaults otherwise agree.
INSTANTIATE_TEST_SUITE_P(
    Properties, PictureGetterTest,
    ::testing::Values(
        PictureCase{"WidthShort", BOTH(ImageWidth()), xt::shorts(256, {640}), "640", kNone, "640", kNone},
        PictureCase{"WidthLong", BOTH(ImageWidth()), xt::longs(256, {70000}), "70000", kNone, "70000", kNone},
        PictureCase{"WidthRational", BOTH(ImageWidth()), xt::rationals(256, {{640, 1}}), "0", k5, "0", k5},
        PictureCase{"WidthAscii", BOTH(ImageWidth()), xt::ascii(256, "640"), "0", k5, "0", k5},
        PictureCase{"WidthMissing", BOTH(ImageWidth()), std::nullopt, "64", kNone, "0", k7},
        PictureCase{"LengthShort", BOTH(ImageLength()), xt::shorts(257, {480}), "480", kNone, "480", kNone},
        PictureCase{"LengthLong", BOTH(ImageLength()), xt::longs(257, {70000}), "70000", kNone, "70000", kNone},
        PictureCase{"LengthRational", BOTH(ImageLength()), xt::rationals(257, {{480, 1}}), "0", kNone, "0", k5},
        PictureCase{"LengthAscii", BOTH(ImageLength()), xt::ascii(257, "480"), "0", kNone, "0", k5},
        PictureCase{"LengthMissing", BOTH(ImageLength()), std::nullopt, "48", kNone, "0", k7},
        PictureCase{"Orientation6", BOTH(Orientation()), xt::shorts(274, {6}), "6", kNone, "6", kNone},
        PictureCase{"Orientation0", BOTH(Orientation()), xt::shorts(274, {0}), "0", kNone, "0", kNone},
        PictureCase{"Orientation8", BOTH(Orientation()), xt::shorts(274, {8}), "8", kNone, "8", kNone},
        PictureCase{"Orientation9", BOTH(Orientation()), xt::shorts(274, {9}), "0", kNone, "0", kNone},
        PictureCase{"OrientationMissing", BOTH(Orientation()), std::nullopt, "1", kNone, "1", kNone},
        PictureCase{"Planar2", BOTH(PlanarConfiguration()), xt::shorts(284, {2}), "2", kNone, "2", kNone},
        PictureCase{"Planar3", BOTH(PlanarConfiguration()), xt::shorts(284, {3}), "0", kNone, "0", kNone},
        PictureCase{"PlanarMissing", BOTH(PlanarConfiguration()), std::nullopt, "1", kNone, "1", kNone},
        PictureCase{"ResolutionUnit3", BOTH(ResolutionUnit()), xt::shorts(296, {3}), "3", kNone, "3", kNone},
        PictureCase{"ResolutionUnitMissing", BOTH(ResolutionUnit()), std::nullopt, "2", kNone, "2", kNone},
        PictureCase{"SamplesPerPixel1", BOTH(SamplesPerPixel()), xt::shorts(277, {1}), "1", kNone, "1", kNone},
        PictureCase{"SamplesPerPixelMissing", BOTH(SamplesPerPixel()), std::nullopt, "3", kNone, "3", kNone},
        PictureCase{"TransferFunction1", BOTH(TransferFunction(1)), xt::shorts(301, {5, 7}), "7", kNone, "7",
                    kNone},
        PictureCase{"TransferFunctionIndex768", BOTH(TransferFunction(768)), xt::shorts(301, {5, 7}), "0", k6,
                    "0", k6},
        PictureCase{"TransferFunctionMissing", BOTH(TransferFunction(0)), std::nullopt, "0", k7, "0", k7},
        PictureCase{"StripOffsetsCount", BOTH(StripOffsetsCount()), xt::longs(273, {8, 9, 10}), "3", kNone, "3",
                    kNone},
        PictureCase{"StripByteCountsCountMissing", BOTH(StripByteCountsCount()), std::nullopt, "0", kNone, "0",
                    kNone}),
    [](const auto& info) { return caseName(info.param.name); });

#undef BOTH

// ---------------------------------------------------------------------------------------------
// The tag table

TEST(TagFacts, LookupByTagAndDirectoryFindsEveryRow) {
    // Each row must be found by its own tag and directory, and the pointer must be that very row,
    // so two rows sharing a tag and directory would fail here. Each row's types must also be
    // non-zero.
    for (const ExifTagFact& f : kExifTagFacts) {
        SCOPED_TRACE(std::string(f.name));
        const ExifTagFact* found = findExifTag(f.tag, f.ifd);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found, &f);
        EXPECT_NE(f.types, 0);
    }
    // One number, different tags in different directories; none where the table has none.
    EXPECT_EQ(findExifTag(1, eiGPS)->name, "GPSLatitudeRef");
    EXPECT_EQ(findExifTag(1, eiInteroperability)->name, "InteroperabilityIndex");
    EXPECT_EQ(findExifTag(1, eiTIFF), nullptr);
    // A number the table holds only for the Exif directory gives nullptr under eiTIFF.
    EXPECT_EQ(findExifTag(36867, eiTIFF), nullptr);
}

TEST(TagFacts, NumbersTypesAndCountsOfTheStandard) {
    // Rows fetched by name must carry the listed tag, directory, an allowed type and count. None
    // of the sampled rows allows efDouble. Model and UserComment expect count 0, where fixed-size
    // entries give their number, such as 20 for DateTimeOriginal.
    const struct {
        ExifTagFact fact;
        std::uint16_t tag;
        TExifIFD ifd;
        TExifFormat type;
        std::uint16_t count;
    } cases[] = {
        {exifTag("ImageWidth"), 256, eiTIFF, efLong, 1},
        {exifTag("Model"), 272, eiTIFF, efAscii, 0},
        {exifTag("JPEGInterchangeFormat"), 513, eiTIFF, efLong, 1},
        {exifTag("ExifIFDPointer"), 34665, eiTIFF, efLong, 1},
        {exifTag("GPSInfoIFDPointer"), 34853, eiTIFF, efLong, 1},
        {exifTag("ExposureTime"), 33434, eiExif, efRational, 1},
        {exifTag("ShutterSpeedValue"), 37377, eiExif, efSRational, 1},
        {exifTag("DateTimeOriginal"), 36867, eiExif, efAscii, 20},
        {exifTag("OffsetTime"), 36880, eiExif, efAscii, 7},
        {exifTag("OffsetTimeOriginal"), 36881, eiExif, efAscii, 7},
        {exifTag("OffsetTimeDigitized"), 36882, eiExif, efAscii, 7},
        {exifTag("UserComment"), 37510, eiExif, efUndefined, 0},
        {exifTag("InteroperabilityIFDPointer"), 40965, eiExif, efLong, 1},
        {exifTag("GPSVersionID"), 0, eiGPS, efByte, 4},
        {exifTag("GPSLongitude"), 4, eiGPS, efRational, 3},
        {exifTag("GPSTimeStamp"), 7, eiGPS, efRational, 3},
        {exifTag("GPSDateStamp"), 29, eiGPS, efAscii, 11},
        {exifTag("RelatedImageLength"), 4098, eiInteroperability, efShort, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.fact.name));
        EXPECT_EQ(c.fact.tag, c.tag);
        EXPECT_EQ(c.fact.ifd, c.ifd);
        // allows is checked per type, so a row may accept more than the listed type; only the
        // listed one is required.
        EXPECT_TRUE(c.fact.allows(c.type));
        EXPECT_FALSE(c.fact.allows(efDouble));
        EXPECT_EQ(c.fact.count, c.count);
    }
}
