/*
 * Turns a whole file's bytes into a DecodedPicture by telling the format from the bytes and
 * handing them to that format's decoder; PNG is decoded here through Qt, the other formats
 * elsewhere. A JPEG comes back with only its format set, so the caller decodes it. Linear or
 * high-bit-depth samples collected into a LinearImage all go through finishLinear, which settles
 * the tone mapping and writes the 8-bit working image. Every failure is thrown as a FormatError
 * whose text starts with the format's name, for example "PNG: ...".
 */
#include "formats/picture_decoder.h"

#include "common/input_file.h"
#include "formats/decoders.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <algorithm>
#include <cstring>

#include <unistd.h>

namespace nocturo::formats {

namespace detail {

// Prefixes the reason with the format name and a colon before throwing.
void fail(const char* what, const Wording& text) {
    throw FormatError(Wording(QString::fromUtf8(what) + QStringLiteral(": ")) + text);
}

// Re-throws the dimension check's JpegError as a FormatError labelled with the format, so every
// decoder reports size limits the same way.
void checkPictureSize(const char* what, std::int64_t width, std::int64_t height) {
    try {
        jpeg::checkDimensions(width, height);
    } catch (const jpeg::JpegError& e) {
        fail(what, e.wording());
    }
}

DecodedPicture finishLinear(PictureFormat format, LinearImage&& image, int bitsPerSample, ToneMapping tone) {
    DecodedPicture out;
    out.format = format;
    out.bitsPerSample = bitsPerSample;
    out.linear = true;
    // Auto is resolved from the data: background statistics that look linear pick the stretch,
    // anything else a plain linear scale. DecodedPicture.stretched then reports what toEightBit
    // actually did.
    if (tone == ToneMapping::Auto) {
        double lo = 0, hi = 0;
        dataRange(image, lo, hi);
        tone = looksLinear(backgroundStats(image, lo, hi)) ? ToneMapping::Stretch : ToneMapping::Linear;
    }
    out.image = WorkImage(image.width, image.height);
    out.stretched = toEightBit(image, tone, out.image.bits(), out.image.stride());
    return out;
}

// PNG through Qt's reader, which keeps 16-bit samples (Grayscale16, RGBX64/RGBA64); an alpha
// channel is dropped, as the working image has none.
DecodedPicture decodePng(const QByteArray& bytes, const DecodeOptions& options) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    // Pixels stay in stored order; orientation metadata is not applied here.
    reader.setAutoTransform(false);
    // Only the header is read, so an oversized picture is refused before any pixel memory is
    // allocated.
    const QSize size = reader.size();
    if (!size.isValid())
        fail("PNG", Wording::translate("nocturo::formats", "ヘッダを読めません (%1)").arg(reader.errorString()));
    checkPictureSize("PNG", size.width(), size.height());
    // Qt refuses pictures beyond 256 MB on its own; the size was judged above against the
    // loader's limit, which Qt is given once (a 16-bit RGBA picture of the most pixels allowed).
    static const bool limitRaised = [] {
        QImageReader::setAllocationLimit(static_cast<int>(jpeg::kMaxPixels * 8 / (1024 * 1024)) + 1);
        return true;
    }();
    (void)limitRaised;
    QImage image = reader.read();
    if (image.isNull())
        fail("PNG", Wording::translate("nocturo::formats", "復号できません (%1)").arg(reader.errorString()));

    const QImage::Format f = image.format();
    if (f == QImage::Format_Grayscale16 || f == QImage::Format_RGBX64 || f == QImage::Format_RGBA64 ||
        f == QImage::Format_RGBA64_Premultiplied) {
        const bool grey = f == QImage::Format_Grayscale16;
        // Alpha and premultiplied layouts become four 16-bit samples a pixel with alpha ignored,
        // which is why the colour loop below reads samples 4x to 4x+2.
        if (!grey) image.convertTo(QImage::Format_RGBX64);
        LinearImage li;
        li.width = image.width();
        li.height = image.height();
        li.channels = grey ? 1 : 3;
        li.lo = 0;
        li.hi = 65535;
        li.samples.resize(static_cast<std::size_t>(li.width) * li.height * li.channels);
        float* out = li.samples.data();
        for (int y = 0; y < li.height; ++y) {
            const auto* row = reinterpret_cast<const std::uint16_t*>(image.constScanLine(y));
            for (int x = 0; x < li.width; ++x) {
                if (grey) {
                    *out++ = row[x];
                } else {
                    *out++ = row[4 * x];
                    *out++ = row[4 * x + 1];
                    *out++ = row[4 * x + 2];
                }
            }
        }
        // Frees the Qt copy before finishLinear allocates the 8-bit image, so three full-size
        // buffers are never held at once.
        image = QImage();
        return finishLinear(PictureFormat::Png, std::move(li), 16, options.tone);
    }
    // Every other PNG (8-bit, palette, grey) goes straight to 8-bit BGR. Rows are copied one by
    // one because QImage pads each scanline to a multiple of 4 bytes.
    image.convertTo(QImage::Format_BGR888);
    DecodedPicture out;
    out.format = PictureFormat::Png;
    out.image = WorkImage(image.width(), image.height());
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(out.image.row(y), image.constScanLine(y), static_cast<std::size_t>(image.width()) * 3);
    return out;
}

}  // namespace detail

DecodedPicture decodePicture(const QByteArray& bytes, const DecodeOptions& options) {
    // Refused before detection, so an empty file gets its own message rather than "unsupported
    // format".
    if (bytes.isEmpty())
        detail::fail("picture", Wording::translate("nocturo::formats", "ファイルが空です (empty file)"));
    const PictureFormat format = detectFormat(bytes);
    switch (format) {
    case PictureFormat::Jpeg: {
        DecodedPicture jpegOnly;
        jpegOnly.format = PictureFormat::Jpeg;
        return jpegOnly;
    }
    case PictureFormat::Png: return detail::decodePng(bytes, options);
    case PictureFormat::Tiff: return detail::decodeTiff(bytes, options);
    case PictureFormat::Raw: return detail::decodeRaw(bytes, options);
    case PictureFormat::Heif: return detail::decodeHeif(bytes, options);
    case PictureFormat::Fits: return detail::decodeFits(bytes, options);
    case PictureFormat::Unknown: break;
    }
    detail::fail("picture",
                 Wording::translate("nocturo::formats",
                                    "対応していない形式です (not a JPEG, PNG, TIFF, camera RAW, HEIF or FITS file)"));
}

DecodedPicture decodePictureFile(const QString& path, const DecodeOptions& options) {
    return decodePicture(readInputFile(path, kMaxPictureFileBytes), options);
}

PictureFormat detectFileFormat(const QString& path) {
    InputFile file(path);
    // The buffer is no larger than the file, and at most kDetectBytes. read() may return fewer
    // bytes than asked, so it loops; end of file or an error stops it, and the buffer is cut to
    // what actually arrived.
    QByteArray head(static_cast<qsizetype>(std::min<std::int64_t>(file.size(), kDetectBytes)), '\0');
    qsizetype got = 0;
    while (got < head.size()) {
        const ssize_t n = ::read(file.descriptor(), head.data() + got, static_cast<std::size_t>(head.size() - got));
        if (n <= 0) break;
        got += n;
    }
    head.truncate(got);
    return detectFormat(head);
}

}  // namespace nocturo::formats
