// The decoders behind decodePicture and the readers behind the shooting data, one file per
// format. Internal to nocturo_formats.
#pragma once

#include "exif/exif_info.h"
#include "formats/picture_decoder.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>

namespace nocturo::formats::detail {

// Throws FormatError, before anything is allocated, when a w x h picture exceeds what the loader
// takes (too many pixels, or working images that do not fit into memory). `what` names the format.
void checkPictureSize(const char* what, std::int64_t width, std::int64_t height);

// A FormatError "<format>: <text>".
[[noreturn]] void fail(const char* what, const Wording& text);

// Turns linear samples into the 8-bit picture, resolving ToneMapping::Auto.
DecodedPicture finishLinear(PictureFormat format, LinearImage&& image, int bitsPerSample, ToneMapping tone);

DecodedPicture decodePng(const QByteArray& bytes, const DecodeOptions& options);
DecodedPicture decodeTiff(const QByteArray& bytes, const DecodeOptions& options);
DecodedPicture decodeRaw(const QByteArray& bytes, const DecodeOptions& options);
DecodedPicture decodeHeif(const QByteArray& bytes, const DecodeOptions& options);
DecodedPicture decodeFits(const QByteArray& bytes, const DecodeOptions& options);

// Shooting data into ExifInfo1's entries, and the picture's size where it is known (0 else).
// None throws for what a file holds.
struct PictureSize {
    int width = 0;
    int height = 0;
    std::optional<double> gain;  // a sensor gain recorded instead of an ISO speed (FITS GAIN)
};
PictureSize tiffSize(const QByteArray& bytes);
PictureSize pngShotEntries(TExifInfo& ExifInfo1, const QByteArray& bytes);
PictureSize heifShotEntries(TExifInfo& ExifInfo1, const QByteArray& bytes);
PictureSize rawShotEntries(TExifInfo& ExifInfo1, const QByteArray& bytes);
PictureSize fitsShotEntries(TExifInfo& ExifInfo1, const QByteArray& bytes);

// Adding entries to the component, for formats whose shooting data is no EXIF block.
void addText(TExifInfo& ExifInfo1, std::uint16_t tag, TExifIFD ifd, const QString& text);
void addRational(TExifInfo& ExifInfo1, std::uint16_t tag, TExifIFD ifd, double value);
void addShort(TExifInfo& ExifInfo1, std::uint16_t tag, TExifIFD ifd, int value);
// "YYYY:MM:DD hh:mm:ss" as DateTimeOriginal.
void addDateTimeOriginal(TExifInfo& ExifInfo1, const QString& exifDate);
// Signed decimal degrees as GPS latitude and longitude with their references.
void addPosition(TExifInfo& ExifInfo1, double latitude, double longitude);

}  // namespace nocturo::formats::detail
