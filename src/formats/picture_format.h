// Which kind of picture a file holds, told from its first bytes and never from its name: a PNG
// saved as ".jpg" is a PNG, a camera's ".TIF" that is really a RAW is a RAW.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>

namespace nocturo::formats {

enum class PictureFormat { Unknown, Jpeg, Png, Tiff, Raw, Heif, Fits };

// How many leading bytes detectFormat looks at (the TIFF directory walk may look further into
// what it is given, within the bytes given).
constexpr std::size_t kDetectBytes = 64 * 1024;

// The format of the bytes (the whole file, or at least its first kDetectBytes). TIFF files are
// told apart from TIFF-based camera RAW by their directories: a colour filter array or linear
// raw photometry, a DNG version, or a maker's RAW compression makes it RAW.
PictureFormat detectFormat(const std::uint8_t* data, std::size_t size);
inline PictureFormat detectFormat(const QByteArray& bytes) {
    return detectFormat(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                        static_cast<std::size_t>(bytes.size()));
}

// "JPEG", "PNG", "TIFF", "RAW", "HEIF", "FITS" or "unknown".
QString formatName(PictureFormat format);

}  // namespace nocturo::formats
