// One way in for every picture format beyond JPEG: the file is read once through input_file, its
// kind told from its bytes, and the matching decoder turns it into the program's working image
// (8-bit BGR, rows from the top), with linear and high-bit-depth data brought to 8 bits by the
// stretch or a linear scale. JPEG is only recognised: the loader keeps decoding it itself.
#pragma once

#include "common/jpeg_codec.h"
#include "common/work_image.h"
#include "formats/astro_stretch.h"
#include "formats/picture_format.h"

#include <QByteArray>
#include <QString>

namespace nocturo::formats {

// Any failure of a decoder: unreadable, truncated, hostile or too large a picture. A JpegError
// so that the loader's existing handlers report it; what() is a readable UTF-8 reason that
// carries the library's own text where there is one.
class FormatError : public jpeg::JpegError {
public:
    using jpeg::JpegError::JpegError;
};

// The largest file read into memory for decoding (a FITS cube or a RAW of a large sensor fits).
constexpr std::int64_t kMaxPictureFileBytes = std::int64_t{1} << 30;

struct DecodeOptions {
    ToneMapping tone = ToneMapping::Auto;
    // The long side the caller will scale to (0: full size). A camera RAW whose long side is at
    // least twice this is developed at half size, four times as fast.
    int wantedLongSide = 0;
};

struct DecodedPicture {
    PictureFormat format = PictureFormat::Unknown;
    WorkImage image;         // empty for JPEG: the caller decodes it as before
    int bitsPerSample = 8;   // of the data in the file (32 and 64 for floating point)
    bool linear = false;     // the data were linear or high bit depth and went through a tone mapping
    bool stretched = false;  // that tone mapping was the automatic stretch
    bool halfSize = false;   // a RAW developed at half size
    // The picture's own size, upright, where the image is smaller: a half-size RAW's full size
    // (0 x 0: the image's size).
    int fileWidth = 0;
    int fileHeight = 0;
};

// Decodes the bytes of a whole file. Throws FormatError (and std::bad_alloc for memory).
DecodedPicture decodePicture(const QByteArray& bytes, const DecodeOptions& options = {});

// Reads the file through input_file (regular files only, at most kMaxPictureFileBytes) and
// decodes it. Throws FormatError, InputFileError for a file that cannot be read.
DecodedPicture decodePictureFile(const QString& path, const DecodeOptions& options = {});

// The format of a file from its first bytes (InputFileError when it cannot be read).
PictureFormat detectFileFormat(const QString& path);

}  // namespace nocturo::formats
