#include "formats/picture_format.h"

#include <cstring>

namespace nocturo::formats {

namespace {

bool startsWith(const std::uint8_t* d, std::size_t n, const char* magic, std::size_t len, std::size_t at = 0) {
    return n >= at + len && std::memcmp(d + at, magic, len) == 0;
}

// A bounded walk over a TIFF's directories (IFD0, its chain and its SubIFDs) looking for what
// only RAW files carry. Every read is checked against the bytes given; the walk visits at most
// a handful of directories, so a hostile loop ends.
class TiffWalk {
public:
    TiffWalk(const std::uint8_t* d, std::size_t n) : d_(d), n_(n), le_(d[0] == 'I') {}

    bool looksRaw() {
        std::uint32_t ifd = u32(4);
        for (int i = 0; i < 4 && ifd != 0; ++i) ifd = directory(ifd, 0);
        return raw_;
    }

private:
    std::uint16_t u16(std::size_t at) const {
        if (at + 2 > n_) return 0;
        return le_ ? static_cast<std::uint16_t>(d_[at] | d_[at + 1] << 8)
                   : static_cast<std::uint16_t>(d_[at] << 8 | d_[at + 1]);
    }
    std::uint32_t u32(std::size_t at) const {
        if (at + 4 > n_) return 0;
        const std::uint32_t a = d_[at], b = d_[at + 1], c = d_[at + 2], e = d_[at + 3];
        return le_ ? (a | b << 8 | c << 16 | e << 24) : (a << 24 | b << 16 | c << 8 | e);
    }

    // Returns the next directory's offset (0 at the end or on a fault).
    std::uint32_t directory(std::uint32_t at, int depth) {
        if (at == 0 || at + 2 > n_ || ++visited_ > 16) return 0;
        const std::uint16_t count = u16(at);
        for (std::uint32_t i = 0; i < count && i < 512; ++i) {
            const std::size_t e = at + 2 + 12 * static_cast<std::size_t>(i);
            if (e + 12 > n_) return 0;
            const std::uint16_t tag = u16(e), type = u16(e + 2);
            const std::uint32_t value = type == 3 ? u16(e + 8) : u32(e + 8);
            switch (tag) {
            case 50706:  // DNGVersion
                raw_ = true;
                break;
            case 262:  // PhotometricInterpretation: colour filter array, linear raw
                if (value == 32803 || value == 34892) raw_ = true;
                break;
            case 259:  // Compression: Nikon, Sony, Pentax, Kodak and Canon raw packings
                if (value == 34713 || value == 32767 || value == 32769 || value == 32770 || value == 65000 ||
                    value == 65535 || value == 34892)
                    raw_ = true;
                break;
            case 330:  // SubIFDs: the full-size raw usually sits in one
                if (depth == 0) {
                    const std::uint32_t n = u32(e + 4);
                    if (n == 1) {
                        directory(value, 1);
                    } else {
                        for (std::uint32_t k = 0; k < n && k < 4; ++k) directory(u32(value + 4 * k), 1);
                    }
                }
                break;
            default: break;
            }
        }
        return u32(at + 2 + 12 * static_cast<std::size_t>(count));
    }

    const std::uint8_t* d_;
    std::size_t n_;
    bool le_;
    bool raw_ = false;
    int visited_ = 0;
};

bool isHeifBrand(const std::uint8_t* b) {
    static const char* const brands[] = {"heic", "heix", "hevc", "hevx", "heim", "heis",
                                         "hevm", "hevs", "mif1", "msf1", "avif", "avis"};
    for (const char* brand : brands)
        if (std::memcmp(b, brand, 4) == 0) return true;
    return false;
}

PictureFormat isobmff(const std::uint8_t* d, std::size_t n) {
    // ftyp box: size, "ftyp", major brand, minor version, compatible brands.
    if (!startsWith(d, n, "ftyp", 4, 4)) return PictureFormat::Unknown;
    std::size_t boxSize = static_cast<std::size_t>(d[0]) << 24 | d[1] << 16 | d[2] << 8 | d[3];
    if (boxSize < 16 || boxSize > n) boxSize = std::min<std::size_t>(n, 64);
    if (startsWith(d, n, "crx ", 4, 8)) return PictureFormat::Raw;  // Canon CR3
    if (n >= 12 && isHeifBrand(d + 8)) return PictureFormat::Heif;
    for (std::size_t at = 16; at + 4 <= boxSize; at += 4)
        if (isHeifBrand(d + at)) return PictureFormat::Heif;
    return PictureFormat::Unknown;
}

}  // namespace

PictureFormat detectFormat(const std::uint8_t* d, std::size_t n) {
    if (startsWith(d, n, "\xFF\xD8\xFF", 3)) return PictureFormat::Jpeg;
    if (startsWith(d, n, "\x89PNG\r\n\x1A\n", 8)) return PictureFormat::Png;
    if (startsWith(d, n, "SIMPLE  =", 9)) return PictureFormat::Fits;
    // RAW formats with a signature of their own, before the TIFF test that some would pass.
    if (startsWith(d, n, "FUJIFILMCCD-RAW", 15) || startsWith(d, n, "\0MRM", 4) || startsWith(d, n, "FOVb", 4) ||
        startsWith(d, n, "HEAPCCDR", 8, 6) || startsWith(d, n, "IIRO", 4) || startsWith(d, n, "IIRS", 4) ||
        startsWith(d, n, "IIU\0", 4))
        return PictureFormat::Raw;
    if (startsWith(d, n, "II*\0", 4) || startsWith(d, n, "MM\0*", 4)) {
        if (startsWith(d, n, "CR", 2, 8)) return PictureFormat::Raw;  // Canon CR2
        return TiffWalk(d, n).looksRaw() ? PictureFormat::Raw : PictureFormat::Tiff;
    }
    return isobmff(d, n);
}

QString formatName(PictureFormat format) {
    switch (format) {
    case PictureFormat::Jpeg: return QStringLiteral("JPEG");
    case PictureFormat::Png: return QStringLiteral("PNG");
    case PictureFormat::Tiff: return QStringLiteral("TIFF");
    case PictureFormat::Raw: return QStringLiteral("RAW");
    case PictureFormat::Heif: return QStringLiteral("HEIF");
    case PictureFormat::Fits: return QStringLiteral("FITS");
    case PictureFormat::Unknown: break;
    }
    return QStringLiteral("unknown");
}

}  // namespace nocturo::formats
