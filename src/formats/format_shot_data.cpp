/*
 * Fills the EXIF component from a whole file of any detected format and builds the shown shooting
 * texts from it. shotDataFromBytes clears both entry lists, then, by format, either has the
 * component parse an EXIF or TIFF block itself or calls a per-format reader. Those readers add
 * entries through addText, addRational, addShort, addDateTimeOriginal and addPosition, which
 * overwrite an existing entry of the same tag and directory rather than adding a second one. The
 * reader's PictureSize then supplies the pixel size where the entries give none, and a recorded
 * gain stands in for an empty ISO line.
 */
#include "formats/format_shot_data.h"

#include "common/input_file.h"
#include "common/jpeg_codec.h"
#include "exif/byte_stream.h"
#include "formats/decoders.h"
#include "formats/picture_decoder.h"

#include <cmath>
#include <cstring>

namespace nocturo::formats {

namespace detail {

namespace {

// Reuses the entry for tag in ifd when there is one, else adds one; either way it is cleared and
// given the directory and format, so callers always append to an empty entry.
TEntryItem* freshEntry(TExifInfo& exif, std::uint16_t tag, TExifIFD ifd, std::uint8_t format) {
    TEntryItems& items = exif.Entrys();
    const int index = items.IndexOfTag(tag, ifd);
    TEntryItem* item = index >= 0 ? items.Items(index) : items.AddTag(tag);
    item->Clear();
    item->setIFDNumber(ifd);
    item->setFormat(format);
    return item;
}

// The nearest of the forms a camera writes: 1/N for short exposures, else a decimal fraction
// with the fewest digits (at most four) that gives the value back.
TExifURational rational(double v) {
    // Zero, negative and NaN values (the negated test catches NaN), and values past 4e9 that would
    // not fit a 32-bit numerator, give 0/1.
    if (!(v > 0) || v > 4.0e9) return {0, 1};
    if (v < 1) {
        const double n = std::round(1 / v);
        // Accepted only within 0.01% of the value: 0.004 gives n = 250 and 1/250 exactly, while
        // 0.3 gives n = 3, misses, and falls through to 3/10.
        if (n <= 4.0e9 && std::fabs(1 / n - v) <= 1e-4 * v) return {1, static_cast<std::uint32_t>(n)};
    }
    std::uint32_t den = 1;
    // Tries denominators 1, 10, 100 and 1000 for the first that gives v back; with no match the
    // loop leaves den at 10000, e.g. 2.5 stops at 10 and gives 25/10.
    for (; den < 10000; den *= 10)
        if (std::fabs(std::round(v * den) / den - v) <= 1e-9 * v) break;
    while (den > 1 && v * den > 4.0e9) den /= 10;
    return {static_cast<std::uint32_t>(std::round(v * den)), den};
}

}  // namespace

void addText(TExifInfo& exif, std::uint16_t tag, TExifIFD ifd, const QString& text) {
    exif.Entrys().SetTagText(tag, ifd, text);
}

void addRational(TExifInfo& exif, std::uint16_t tag, TExifIFD ifd, double value) {
    freshEntry(exif, tag, ifd, efRational)->AddData(rational(value));
}

void addShort(TExifInfo& exif, std::uint16_t tag, TExifIFD ifd, int value) {
    // Clamped before narrowing, so -5 is stored as 0 and 70000 as 65535.
    freshEntry(exif, tag, ifd, efShort)->AddData(static_cast<std::uint16_t>(std::clamp(value, 0, 65535)));
}

void addDateTimeOriginal(TExifInfo& exif, const QString& exifDate) {
    addText(exif, exifTag("DateTimeOriginal").tag, eiExif, exifDate);
}

void addPosition(TExifInfo& exif, double latitude, double longitude) {
    // Splits the absolute degrees into whole degrees, whole minutes and seconds in thousandths:
    // 43.2085 gives 43/1, 12/1 and 30600/1000.
    const auto dms = [](double deg, TEntryItem* item) {
        deg = std::fabs(deg);
        const double d = std::floor(deg);
        const double m = std::floor((deg - d) * 60);
        const double s = ((deg - d) * 60 - m) * 60;
        item->AddData(TExifURational{static_cast<std::uint32_t>(d), 1});
        item->AddData(TExifURational{static_cast<std::uint32_t>(m), 1});
        item->AddData(TExifURational{static_cast<std::uint32_t>(std::lround(s * 1000)), 1000});
    };
    // The rationals are unsigned, so the sign lives only in the reference tags: S or W for
    // negative values.
    addText(exif, exifTag("GPSLatitudeRef").tag, eiGPS, latitude < 0 ? QStringLiteral("S") : QStringLiteral("N"));
    dms(latitude, freshEntry(exif, exifTag("GPSLatitude").tag, eiGPS, efRational));
    addText(exif, exifTag("GPSLongitudeRef").tag, eiGPS, longitude < 0 ? QStringLiteral("W") : QStringLiteral("E"));
    dms(longitude, freshEntry(exif, exifTag("GPSLongitude").tag, eiGPS, efRational));
}

// PNG: the size from IHDR, the shooting data from an eXIf chunk (a bare TIFF block).
PictureSize pngShotEntries(TExifInfo& exif, const QByteArray& bytes) {
    PictureSize size;
    const auto* d = reinterpret_cast<const std::uint8_t*>(bytes.constData());
    const std::size_t n = static_cast<std::size_t>(bytes.size());
    const auto be32 = [d](std::size_t at) {
        return std::uint32_t{d[at]} << 24 | std::uint32_t{d[at + 1]} << 16 | std::uint32_t{d[at + 2]} << 8 | d[at + 3];
    };
    // Chunks start after the 8-byte signature; each is a length, a type, the data and a 4-byte
    // CRC, hence the step of 12 + length.
    for (std::size_t at = 8; at + 8 <= n;) {
        const std::uint32_t length = be32(at);
        // A length running past the bytes ends the walk; written as n - at - 8 it cannot wrap,
        // since at + 8 <= n holds here.
        if (length > n - at - 8) break;
        const char* type = reinterpret_cast<const char*>(d + at + 4);
        // IHDR's data begins with the big-endian width and height; values above INT32_MAX are
        // capped.
        if (std::memcmp(type, "IHDR", 4) == 0 && length >= 8) {
            size.width = static_cast<int>(std::min<std::uint32_t>(be32(at + 8), INT32_MAX));
            size.height = static_cast<int>(std::min<std::uint32_t>(be32(at + 12), INT32_MAX));
        } else if (std::memcmp(type, "eXIf", 4) == 0) {
            MemoryStream tiff(bytes.mid(static_cast<qsizetype>(at + 8), length));
            exif.ReadTiffBlock(tiff);
            break;
        } else if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) {
            // eXIf comes before the pixels in the files that carry it; nothing to read further.
            break;
        }
        at += 12 + static_cast<std::size_t>(length);
    }
    return size;
}

}  // namespace detail

ShotData shotDataFromBytes(TExifInfo& exif, const QByteArray& bytes, ShotWords words) {
    using namespace detail;
    // The component is reused between files, so both lists are emptied first or a file without
    // shooting data would show the previous file's entries.
    exif.Entrys().Clear();
    exif.ThmEntrys().Clear();
    PictureSize size;
    const PictureFormat format = detectFormat(bytes);
    // Only the RAW case uses this: a little-endian ("II*") or big-endian ("MM\0*") TIFF header
    // means the raw may carry its own directories.
    const bool tiffStructure = bytes.startsWith("II*") || bytes.startsWith("MM\0*");
    switch (format) {
    case PictureFormat::Jpeg: {
        MemoryStream stream(bytes);
        exif.ReadExifData(stream);
        // A JPEG header that cannot be parsed leaves the size at 0; the EXIF already read still
        // counts.
        try {
            const jpeg::HeaderInfo header = jpeg::readHeader(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                             static_cast<std::size_t>(bytes.size()));
            size = {header.width, header.height, {}};
        } catch (const jpeg::JpegError&) {
        }
        break;
    }
    case PictureFormat::Png: size = pngShotEntries(exif, bytes); break;
    case PictureFormat::Tiff: {
        // A TIFF's own directories are its EXIF structure.
        MemoryStream stream(bytes);
        exif.ReadTiffBlock(stream);
        size = tiffSize(bytes);
        break;
    }
    case PictureFormat::Raw: {
        // LibRaw's entries go into a separate component; the file's own directories win only when
        // they parse and name a Model in the TIFF directory, otherwise LibRaw's list replaces
        // them.
        TExifInfo fromLibRaw;
        size = rawShotEntries(fromLibRaw, bytes);
        bool ownDirectories = false;
        if (tiffStructure) {
            MemoryStream stream(bytes);
            ownDirectories = exif.ReadTiffBlock(stream) && exif.Entrys().IndexOfTag(exifTag("Model").tag, eiTIFF) >= 0;
        }
        if (!ownDirectories) exif.Entrys().Assign(fromLibRaw.Entrys());
        break;
    }
    case PictureFormat::Heif: size = heifShotEntries(exif, bytes); break;
    case PictureFormat::Fits: size = fitsShotEntries(exif, bytes); break;
    case PictureFormat::Unknown: break;
    }
    ShotData d = ShotDataFromEntries(exif, words);
    // A width of "0" means the entries gave no size, so the reader's size is used.
    if (d.ShotPixelWidth == u"0" && size.width > 0) {
        d.ShotPixelWidth = QString::number(size.width);
        d.ShotPixelHeight = QString::number(size.height);
    }
    // A gain of 120 with no ISO line gives "Gain: 120" and "Gain:120".
    if (d.ShotIsoLine.isEmpty() && size.gain) {
        const QString gain = QString::number(*size.gain, 'g', 6);
        d.ShotIsoLine = QStringLiteral("Gain: ") + gain;
        d.ShotIsoShort = QStringLiteral("Gain:") + gain;
    }
    return d;
}

ShotData readAnyShotData(TExifInfo& exif, const QString& path, ShotWords words) {
    // Other formats are read whole, up to kMaxPictureFileBytes.
    if (detectFileFormat(path) == PictureFormat::Jpeg) return ReadShotData(exif, path, words);
    return shotDataFromBytes(exif, readInputFile(path, kMaxPictureFileBytes), words);
}

}  // namespace nocturo::formats
