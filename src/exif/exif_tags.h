// The EXIF tags this component knows, in one table: number, name, directory, the types the
// standard allows and its number of values. The reader, the typed getters, the writer, the
// photo facts and `nocturo-cli exif` take their tag numbers from here and nowhere else.
#pragma once

#include <cstdint>
#include <string_view>

namespace nocturo {

// The directory an entry came from.
enum TExifIFD : std::uint8_t { eiTIFF, eiExif, eiGPS, eiInteroperability };

// TIFF field types as the type byte of an entry holds them.
enum TExifFormat : std::uint8_t {
    efByte = 1,
    efAscii = 2,
    efShort = 3,
    efLong = 4,
    efRational = 5,
    efSByte = 6,
    efUndefined = 7,
    efSShort = 8,
    efSLong = 9,
    efSRational = 10,
    efFloat = 11,
    efDouble = 12
};
// TIFF's type of an offset to a directory (a LONG by another name), used by libtiff-written files.
inline constexpr std::uint8_t kTiffTypeIfd = 13;

// One bit per TExifFormat: the set of types a tag may come in.
constexpr std::uint16_t exifTypeBit(TExifFormat format) { return static_cast<std::uint16_t>(1u << format); }

struct ExifTagFact {
    std::uint16_t tag;
    std::string_view name;  // as the EXIF standard spells it
    TExifIFD ifd;           // eiTIFF stands for IFD0 and for IFD1 alike
    std::uint16_t types;    // exifTypeBit of each type the standard allows
    std::uint16_t count;    // values the standard asks for (bytes for ASCII); 0 when it fixes none

    constexpr bool allows(TExifFormat format) const { return (types & exifTypeBit(format)) != 0; }
};

namespace exif_tag_table {

inline constexpr std::uint16_t B = exifTypeBit(efByte), A = exifTypeBit(efAscii), S = exifTypeBit(efShort),
                               L = exifTypeBit(efLong), R = exifTypeBit(efRational), SR = exifTypeBit(efSRational),
                               U = exifTypeBit(efUndefined);

inline constexpr ExifTagFact kFacts[] = {
    // IFD0 (and IFD1)
    {256, "ImageWidth", eiTIFF, S | L, 1},
    {257, "ImageLength", eiTIFF, S | L, 1},
    {258, "BitsPerSample", eiTIFF, S, 3},
    {259, "Compression", eiTIFF, S, 1},
    {262, "PhotometricInterpretation", eiTIFF, S, 1},
    {270, "ImageDescription", eiTIFF, A, 0},
    {271, "Make", eiTIFF, A, 0},
    {272, "Model", eiTIFF, A, 0},
    {273, "StripOffsets", eiTIFF, S | L, 0},
    {274, "Orientation", eiTIFF, S, 1},
    {277, "SamplesPerPixel", eiTIFF, S, 1},
    {278, "RowsPerStrip", eiTIFF, S | L, 1},
    {279, "StripByteCounts", eiTIFF, S | L, 0},
    {282, "XResolution", eiTIFF, R, 1},
    {283, "YResolution", eiTIFF, R, 1},
    {284, "PlanarConfiguration", eiTIFF, S, 1},
    {296, "ResolutionUnit", eiTIFF, S, 1},
    {301, "TransferFunction", eiTIFF, S, 768},
    {305, "Software", eiTIFF, A, 0},
    {306, "DateTime", eiTIFF, A, 20},
    {315, "Artist", eiTIFF, A, 0},
    {318, "WhitePoint", eiTIFF, R, 2},
    {319, "PrimaryChromaticities", eiTIFF, R, 6},
    {513, "JPEGInterchangeFormat", eiTIFF, L, 1},
    {514, "JPEGInterchangeFormatLength", eiTIFF, L, 1},
    {529, "YCbCrCoefficients", eiTIFF, R, 3},
    {530, "YCbCrSubSampling", eiTIFF, S, 2},
    {531, "YCbCrPositioning", eiTIFF, S, 1},
    {532, "ReferenceBlackWhite", eiTIFF, R, 6},
    {33432, "Copyright", eiTIFF, A, 0},
    {34665, "ExifIFDPointer", eiTIFF, L, 1},
    {34853, "GPSInfoIFDPointer", eiTIFF, L, 1},
    // Exif IFD
    {33434, "ExposureTime", eiExif, R, 1},
    {33437, "FNumber", eiExif, R, 1},
    {34850, "ExposureProgram", eiExif, S, 1},
    {34852, "SpectralSensitivity", eiExif, A, 0},
    {34855, "ISOSpeedRatings", eiExif, S, 0},
    {36864, "ExifVersion", eiExif, U, 4},
    {36867, "DateTimeOriginal", eiExif, A, 20},
    {36868, "DateTimeDigitized", eiExif, A, 20},
    {36880, "OffsetTime", eiExif, A, 7},
    {36881, "OffsetTimeOriginal", eiExif, A, 7},
    {36882, "OffsetTimeDigitized", eiExif, A, 7},
    {37121, "ComponentsConfiguration", eiExif, U, 4},
    {37122, "CompressedBitsPerPixel", eiExif, R, 1},
    {37377, "ShutterSpeedValue", eiExif, SR, 1},
    {37378, "ApertureValue", eiExif, R, 1},
    {37379, "BrightnessValue", eiExif, SR, 1},
    {37380, "ExposureBiasValue", eiExif, SR, 1},
    {37381, "MaxApertureValue", eiExif, R, 1},
    {37382, "SubjectDistance", eiExif, R, 1},
    {37383, "MeteringMode", eiExif, S, 1},
    {37384, "LightSource", eiExif, S, 1},
    {37385, "Flash", eiExif, S, 1},
    {37386, "FocalLength", eiExif, R, 1},
    {37500, "MakerNote", eiExif, U, 0},
    {37510, "UserComment", eiExif, U, 0},
    {37520, "SubSecTime", eiExif, A, 0},
    {37521, "SubSecTimeOriginal", eiExif, A, 0},
    {37522, "SubSecTimeDigitized", eiExif, A, 0},
    {40960, "FlashpixVersion", eiExif, U, 4},
    {40961, "ColorSpace", eiExif, S, 1},
    {40962, "PixelXDimension", eiExif, S | L, 1},
    {40963, "PixelYDimension", eiExif, S | L, 1},
    {40964, "RelatedSoundFile", eiExif, A, 13},
    {40965, "InteroperabilityIFDPointer", eiExif, L, 1},
    {41483, "FlashEnergy", eiExif, R, 1},
    {41486, "FocalPlaneXResolution", eiExif, R, 1},
    {41487, "FocalPlaneYResolution", eiExif, R, 1},
    {41488, "FocalPlaneResolutionUnit", eiExif, S, 1},
    {41492, "SubjectLocation", eiExif, S, 2},
    {41493, "ExposureIndex", eiExif, R, 1},
    {41495, "SensingMethod", eiExif, S, 1},
    {41728, "FileSource", eiExif, U, 1},
    {41729, "SceneType", eiExif, U, 1},
    // GPS IFD
    {0, "GPSVersionID", eiGPS, B, 4},
    {1, "GPSLatitudeRef", eiGPS, A, 2},
    {2, "GPSLatitude", eiGPS, R, 3},
    {3, "GPSLongitudeRef", eiGPS, A, 2},
    {4, "GPSLongitude", eiGPS, R, 3},
    {5, "GPSAltitudeRef", eiGPS, B, 1},
    {6, "GPSAltitude", eiGPS, R, 1},
    {7, "GPSTimeStamp", eiGPS, R, 3},
    {8, "GPSSatellites", eiGPS, A, 0},
    {9, "GPSStatus", eiGPS, A, 2},
    {10, "GPSMeasureMode", eiGPS, A, 2},
    {11, "GPSDOP", eiGPS, R, 1},
    {12, "GPSSpeedRef", eiGPS, A, 2},
    {13, "GPSSpeed", eiGPS, R, 1},
    {14, "GPSTrackRef", eiGPS, A, 2},
    {15, "GPSTrack", eiGPS, R, 1},
    {16, "GPSImgDirectionRef", eiGPS, A, 2},
    {17, "GPSImgDirection", eiGPS, R, 1},
    {18, "GPSMapDatum", eiGPS, A, 0},
    {19, "GPSDestLatitudeRef", eiGPS, A, 2},
    {20, "GPSDestLatitude", eiGPS, R, 3},
    {21, "GPSDestLongitudeRef", eiGPS, A, 2},
    {22, "GPSDestLongitude", eiGPS, R, 3},
    {23, "GPSDestBearingRef", eiGPS, A, 2},
    {24, "GPSDestBearing", eiGPS, R, 1},
    {25, "GPSDestDistanceRef", eiGPS, A, 2},
    {26, "GPSDestDistance", eiGPS, R, 1},
    {29, "GPSDateStamp", eiGPS, A, 11},
    // Interoperability IFD
    {1, "InteroperabilityIndex", eiInteroperability, A, 0},
    {2, "InteroperabilityVersion", eiInteroperability, U, 4},
    {4096, "RelatedImageFileFormat", eiInteroperability, A, 0},
    {4097, "RelatedImageWidth", eiInteroperability, S | L, 1},
    {4098, "RelatedImageLength", eiInteroperability, S | L, 1},
};

// Every name once and every tag once per directory, or the lookups below would be ambiguous.
consteval bool unique() {
    for (const ExifTagFact& a : kFacts)
        for (const ExifTagFact& b : kFacts)
            if (&a != &b && (a.name == b.name || (a.tag == b.tag && a.ifd == b.ifd))) return false;
    return true;
}
static_assert(unique(), "an EXIF tag name or number appears twice");

}  // namespace exif_tag_table

inline constexpr const auto& kExifTagFacts = exif_tag_table::kFacts;

// The fact of a tag in a directory; nullptr for one the table does not hold.
constexpr const ExifTagFact* findExifTag(std::uint16_t tag, TExifIFD ifd) {
    for (const ExifTagFact& f : kExifTagFacts)
        if (f.tag == tag && f.ifd == ifd) return &f;
    return nullptr;
}

// The fact of a named tag, resolved while compiling: a name the table lacks does not compile.
consteval ExifTagFact exifTag(std::string_view name) {
    for (const ExifTagFact& f : kExifTagFacts)
        if (f.name == name) return f;
    throw "unknown EXIF tag name";
}

// The tags that several files name.
inline constexpr std::uint16_t kTagImageWidth = exifTag("ImageWidth").tag;
inline constexpr std::uint16_t kTagImageLength = exifTag("ImageLength").tag;
inline constexpr std::uint16_t kTagCompression = exifTag("Compression").tag;
inline constexpr std::uint16_t kTagModel = exifTag("Model").tag;
inline constexpr std::uint16_t kTagJpegOffset = exifTag("JPEGInterchangeFormat").tag;
inline constexpr std::uint16_t kTagJpegLength = exifTag("JPEGInterchangeFormatLength").tag;
inline constexpr std::uint16_t kTagExposureTime = exifTag("ExposureTime").tag;
inline constexpr std::uint16_t kTagFNumber = exifTag("FNumber").tag;
inline constexpr std::uint16_t kTagExifPointer = exifTag("ExifIFDPointer").tag;
inline constexpr std::uint16_t kTagGpsPointer = exifTag("GPSInfoIFDPointer").tag;
inline constexpr std::uint16_t kTagIsoSpeedRatings = exifTag("ISOSpeedRatings").tag;
inline constexpr std::uint16_t kTagDateTimeOriginal = exifTag("DateTimeOriginal").tag;
inline constexpr std::uint16_t kTagFocalLength = exifTag("FocalLength").tag;
inline constexpr std::uint16_t kTagMakerNote = exifTag("MakerNote").tag;
inline constexpr std::uint16_t kTagUserComment = exifTag("UserComment").tag;
inline constexpr std::uint16_t kTagPixelXDimension = exifTag("PixelXDimension").tag;
inline constexpr std::uint16_t kTagPixelYDimension = exifTag("PixelYDimension").tag;
inline constexpr std::uint16_t kTagInteropPointer = exifTag("InteroperabilityIFDPointer").tag;

// The entries that lead to another directory: the Exif and GPS pointers of IFD0, the
// Interoperability pointer of the Exif IFD.
constexpr bool isDirectoryPointer(std::uint16_t tag, TExifIFD ifd) {
    return (ifd == eiTIFF && (tag == kTagExifPointer || tag == kTagGpsPointer)) ||
           (ifd == eiExif && tag == kTagInteropPointer);
}

}  // namespace nocturo
