// TIFF through libtiff, read from memory: 8-bit pictures of any photometry through libtiff's
// RGBA reader, 16- and 32-bit integer and floating-point grey and RGB as linear samples.
#include "formats/decoders.h"

#include <tiffio.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <memory>
#include <vector>

namespace nocturo::formats::detail {

namespace {

// Client handle that libtiff passes back to every callback below. The QByteArray is not owned and
// must outlive the TIFF handle. position is the current offset, and error holds the last message
// from errorHandler.
struct MemoryTiff {
    const QByteArray* bytes = nullptr;
    toff_t position = 0;
    QString error;  // libtiff's last error text
};

tmsize_t readProc(thandle_t h, void* buf, tmsize_t size) {
    auto* m = static_cast<MemoryTiff*>(h);
    const auto total = static_cast<toff_t>(m->bytes->size());
    // Returns 0 at or past the end, which a seek may have left the position at, and for a
    // non-positive size.
    if (size <= 0 || m->position >= total) return 0;
    const auto n = static_cast<tmsize_t>(std::min<toff_t>(static_cast<toff_t>(size), total - m->position));
    std::memcpy(buf, m->bytes->constData() + m->position, static_cast<std::size_t>(n));
    m->position += static_cast<toff_t>(n);
    return n;
}
// The file is opened read-only, so any write is refused with -1.
tmsize_t writeProc(thandle_t, void*, tmsize_t) { return -1; }
toff_t seekProc(thandle_t h, toff_t off, int whence) {
    auto* m = static_cast<MemoryTiff*>(h);
    const auto total = static_cast<toff_t>(m->bytes->size());
    // No bounds check is made here. A position beyond the end is simply kept, and readProc then
    // yields nothing. For example, position 100 with SEEK_CUR and an offset of 2^64 - 10 lands on
    // 90.
    toff_t base = whence == SEEK_CUR ? m->position : whence == SEEK_END ? total : 0;
    // Unsigned wrap: libtiff passes negative relative offsets as large numbers.
    m->position = base + off;
    return m->position;
}
int closeProc(thandle_t) { return 0; }
toff_t sizeProc(thandle_t h) { return static_cast<toff_t>(static_cast<MemoryTiff*>(h)->bytes->size()); }
// Returning 0 refuses mapping, so libtiff reads only through readProc.
int mapProc(thandle_t, void**, toff_t*) { return 0; }
void unmapProc(thandle_t, void*, toff_t) {}

// Keeps only the latest error, formatted into a 512-byte buffer that vsnprintf truncates, and
// prefixed by the module name when there is one. Returning 1 marks the message as handled.
int errorHandler(TIFF*, void* user, const char* module, const char* fmt, va_list ap) {
    char text[512];
    std::vsnprintf(text, sizeof text, fmt, ap);
    auto* m = static_cast<MemoryTiff*>(user);
    m->error = module && *module ? QStringLiteral("%1: %2").arg(QString::fromUtf8(module), QString::fromUtf8(text))
                                 : QString::fromUtf8(text);
    return 1;
}
// Warnings are swallowed without being stored.
int warningHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

struct TiffCloser {
    void operator()(TIFF* t) const { TIFFClose(t); }
};
using TiffPtr = std::unique_ptr<TIFF, TiffCloser>;

// The options are needed only while opening and are freed straight after. Each single allocation
// is capped at 16 bytes a pixel of the largest picture allowed, enough for four 32-bit or two
// 64-bit samples.
TiffPtr openTiff(MemoryTiff& m) {
    TIFFOpenOptions* opts = TIFFOpenOptionsAlloc();
    TIFFOpenOptionsSetErrorHandlerExtR(opts, errorHandler, &m);
    TIFFOpenOptionsSetWarningHandlerExtR(opts, warningHandler, &m);
    // One allocation never needs more than the largest picture the loader takes.
    TIFFOpenOptionsSetMaxSingleMemAlloc(opts, static_cast<tmsize_t>(jpeg::kMaxPixels) * 16);
    // Mode "rm" means read with no memory mapping.
    TIFF* t = TIFFClientOpenExt("memory", "rm", &m, readProc, writeProc, seekProc, closeProc, sizeProc, mapProc,
                                unmapProc, opts);
    TIFFOpenOptionsFree(opts);
    return TiffPtr(t);
}

// Adds libtiff's own text in parentheses after the reason when an error was captured.
[[noreturn]] void tiffFail(const MemoryTiff& m, const Wording& what) {
    fail("TIFF", m.error.isEmpty() ? what : what + Wording(QStringLiteral(" (") + m.error + u')'));
}

// step and dstStep count samples, not bytes. memcpy reads each value without alignment or aliasing
// trouble; libtiff has already swapped samples to host byte order. For example, contiguous 16-bit
// RGB with step 3 and c = 1 reads bytes 2, 8, 14 and so on.
template <typename T>
void storeRow(const std::uint8_t* src, int count, int step, float* dst, int dstStep) {
    for (int i = 0; i < count; ++i) {
        T v;
        std::memcpy(&v, src + sizeof(T) * static_cast<std::size_t>(i) * step, sizeof(T));
        dst[static_cast<std::size_t>(i) * dstStep] = static_cast<float>(v);
    }
}

// Converts count samples, step apart in src, to floats dstStep apart.
void convertSamples(int bits, int format, const std::uint8_t* src, int count, int step, float* dst, int dstStep) {
    // 64 bits reaches this point only as floating point, because decodeTiff treats 64-bit data as
    // wide only in that case. Integers are either 16 or 32 bits.
    if (format == SAMPLEFORMAT_IEEEFP) {
        if (bits == 32)
            storeRow<float>(src, count, step, dst, dstStep);
        else
            storeRow<double>(src, count, step, dst, dstStep);
    } else if (format == SAMPLEFORMAT_INT) {
        if (bits == 16)
            storeRow<std::int16_t>(src, count, step, dst, dstStep);
        else
            storeRow<std::int32_t>(src, count, step, dst, dstStep);
    } else {
        if (bits == 16)
            storeRow<std::uint16_t>(src, count, step, dst, dstStep);
        else
            storeRow<std::uint32_t>(src, count, step, dst, dstStep);
    }
}

// libtiff's RGBA reader handles any photometry and bit depth up to 16, packing each pixel into 32
// bits with the top row first. The final 0 lets it carry on past damaged strips instead of
// stopping. The raster's size was bounded by checkPictureSize beforehand.
DecodedPicture decodeEightBit(TIFF* tif, MemoryTiff& m, std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(w) * h);
    if (!TIFFReadRGBAImageOriented(tif, w, h, raster.data(), ORIENTATION_TOPLEFT, 0))
        tiffFail(m, Wording::translate("nocturo::formats", "画素を読めません (cannot read the pixels)"));
    DecodedPicture out;
    out.format = PictureFormat::Tiff;
    out.image = WorkImage(static_cast<int>(w), static_cast<int>(h));
    for (std::uint32_t y = 0; y < h; ++y) {
        const std::uint32_t* src = raster.data() + static_cast<std::size_t>(y) * w;
        std::uint8_t* dst = out.image.row(static_cast<int>(y));
        for (std::uint32_t x = 0; x < w; ++x, dst += 3) {
            // The packed RGBA value is split into the working image's B, G, R order.
            dst[0] = static_cast<std::uint8_t>(TIFFGetB(src[x]));
            dst[1] = static_cast<std::uint8_t>(TIFFGetG(src[x]));
            dst[2] = static_cast<std::uint8_t>(TIFFGetR(src[x]));
        }
    }
    return out;
}

}  // namespace

DecodedPicture decodeTiff(const QByteArray& bytes, const DecodeOptions& options) {
    MemoryTiff m;
    m.bytes = &bytes;
    TiffPtr tif = openTiff(m);
    if (!tif) tiffFail(m, Wording::translate("nocturo::formats", "TIFF として開けません (not a readable TIFF)"));
    std::uint32_t w = 0, h = 0;
    std::uint16_t spp = 1, bits = 1, format = SAMPLEFORMAT_UINT, photometric = PHOTOMETRIC_MINISBLACK,
                  planar = PLANARCONFIG_CONTIG;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    // Tags that are absent fall back to libtiff's defaults; only the first directory is read.
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLESPERPIXEL, &spp);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_BITSPERSAMPLE, &bits);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_SAMPLEFORMAT, &format);
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_PLANARCONFIG, &planar);
    if (!TIFFGetField(tif.get(), TIFFTAG_PHOTOMETRIC, &photometric))
        photometric = spp >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    checkPictureSize("TIFF", w, h);

    const bool plainPhotometry = photometric == PHOTOMETRIC_MINISBLACK || photometric == PHOTOMETRIC_MINISWHITE ||
                                 (photometric == PHOTOMETRIC_RGB && spp >= 3);
    const bool wide = bits == 16 || bits == 32 || (bits == 64 && format == SAMPLEFORMAT_IEEEFP);
    // Anything outside plain grey or RGB at 16, 32 or 64 bits takes the 8-bit RGBA path if its
    // depth allows. Deeper data of another kind cannot be decoded and is refused.
    if (!wide || !plainPhotometry || format == SAMPLEFORMAT_VOID) {
        if (bits > 16)
            tiffFail(m,
                     Wording::translate("nocturo::formats", "%1 ビットのこの画素形式には対応していません").arg(bits));
        return decodeEightBit(tif.get(), m, w, h);
    }

    LinearImage li;
    li.width = static_cast<int>(w);
    li.height = static_cast<int>(h);
    // Samples beyond the first one (grey) or three (RGB), such as alpha, are skipped: contiguous
    // pixels advance by spp, and separate planes past the channel count are never read.
    li.channels = photometric == PHOTOMETRIC_RGB ? 3 : 1;
    li.samples.resize(static_cast<std::size_t>(w) * h * li.channels);
    const int bytesPerSample = bits / 8;
    const bool separate = planar == PLANARCONFIG_SEPARATE;
    const int planes = separate ? li.channels : 1;
    const int step = separate ? 1 : spp;  // samples from one pixel to the next in the decoded bytes
    const int perPixel = separate ? 1 : li.channels;

    // Puts a decoded run of `count` pixels starting at (x, y) into the image.
    const auto put = [&](const std::uint8_t* src, std::uint32_t x, std::uint32_t y, std::uint32_t count, int plane) {
        for (int c = 0; c < perPixel; ++c) {
            float* dst = li.samples.data() + (static_cast<std::size_t>(y) * w + x) * li.channels + plane + c;
            convertSamples(bits, format, src + static_cast<std::size_t>(c) * bytesPerSample, static_cast<int>(count),
                           step, dst, li.channels);
        }
    };
    if (TIFFIsTiled(tif.get())) {
        std::uint32_t tw = 0, th = 0;
        TIFFGetField(tif.get(), TIFFTAG_TILEWIDTH, &tw);
        TIFFGetField(tif.get(), TIFFTAG_TILELENGTH, &th);
        const tmsize_t tileSize = TIFFTileSize(tif.get());
        if (tw == 0 || th == 0 || tileSize <= 0)
            tiffFail(m, Wording::translate("nocturo::formats", "タイルの大きさが不正です"));
        std::vector<std::uint8_t> tile(static_cast<std::size_t>(tileSize));
        // Bytes in one row of a tile. Tiles are stored full size even at the right and bottom
        // edges, so rows and runs are clipped: with w = 1000 and tw = 256, the last tile starts at
        // 768 and contributes 232 pixels a row.
        const std::size_t tileRow = static_cast<std::size_t>(tileSize) / th;
        for (int plane = 0; plane < planes; ++plane)
            for (std::uint32_t ty = 0; ty < h; ty += th)
                for (std::uint32_t tx = 0; tx < w; tx += tw) {
                    if (TIFFReadTile(tif.get(), tile.data(), tx, ty, 0, static_cast<std::uint16_t>(plane)) < 0)
                        tiffFail(m, Wording::translate("nocturo::formats", "タイルを読めません (cannot read a tile)"));
                    for (std::uint32_t r = 0; r < th && ty + r < h; ++r)
                        put(tile.data() + r * tileRow, tx, ty + r, std::min(tw, w - tx), plane);
                }
    } else {
        const tmsize_t lineSize = TIFFScanlineSize(tif.get());
        if (lineSize <= 0) tiffFail(m, Wording::translate("nocturo::formats", "行の大きさが不正です"));
        std::vector<std::uint8_t> line(static_cast<std::size_t>(lineSize));
        for (int plane = 0; plane < planes; ++plane)
            for (std::uint32_t y = 0; y < h; ++y) {
                if (TIFFReadScanline(tif.get(), line.data(), y, static_cast<std::uint16_t>(plane)) < 0)
                    tiffFail(m,
                             Wording::translate("nocturo::formats", "%1 行目を読めません (cannot read row %1)").arg(y));
                put(line.data(), 0, y, w, plane);
            }
    }

    // Samples are in the file's own units. The range set here is what finishLinear scales to 8
    // bits against.
    if (format == SAMPLEFORMAT_IEEEFP) {
        // Stackers write floating point normalised to [0, 1]; other data keep their own range.
        double lo = 0, hi = 0;
        dataRange(li, lo, hi);
        if (lo >= 0 && hi <= 1) li.hi = 1;
    } else if (format == SAMPLEFORMAT_INT) {
        // Signed data span the full range of their type.
        li.lo = bits == 16 ? -32768.0 : -2147483648.0;
        li.hi = bits == 16 ? 32767.0 : 2147483647.0;
    } else {
        li.hi = bits == 16 ? 65535.0 : 4294967295.0;
    }
    // Mirrors each value within the range so white comes out high. For signed 16-bit data, 32767
    // becomes -32768. The lo < hi test avoids inverting an empty range.
    if (photometric == PHOTOMETRIC_MINISWHITE && li.lo < li.hi)
        for (float& v : li.samples) v = static_cast<float>(li.hi + li.lo - v);
    return finishLinear(PictureFormat::Tiff, std::move(li), bits, options.tone);
}

// Opens only far enough to read the header's size. An unreadable file or a missing tag gives 0,
// and values are capped at INT32_MAX so the cast to int never wraps.
PictureSize tiffSize(const QByteArray& bytes) {
    MemoryTiff m;
    m.bytes = &bytes;
    TiffPtr tif = openTiff(m);
    PictureSize s;
    if (!tif) return s;
    std::uint32_t w = 0, h = 0;
    TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &w);
    TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &h);
    s.width = static_cast<int>(std::min<std::uint32_t>(w, INT32_MAX));
    s.height = static_cast<int>(std::min<std::uint32_t>(h, INT32_MAX));
    return s;
}

}  // namespace nocturo::formats::detail
