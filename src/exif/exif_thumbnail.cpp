// The thumbnail of a picture: IFD1's JPEG when there is one, else the picture itself fitted
// into 160 x 120.

#include "exif/exif_info.h"
#include "exif/exif_tags.h"
#include "exif/thumbnail_codec.h"

#include "common/jpeg_codec.h"
#include "common/work_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace nocturo {

namespace {

constexpr int kThumbWidth = 160;
constexpr int kThumbHeight = 120;
constexpr int kDefaultJpegQuality = 75;  // libjpeg's own default

std::unique_ptr<FileStream> openRead(const QString& path) {
    try {
        return std::make_unique<FileStream>(path);
    } catch (const StreamError& e) {
        throw EExifError(e.wording());
    }
}

// Columns summed at a time: bounds the scratch of a very wide picture and keeps it in the cache.
constexpr int kStripPixels = 8192;
constexpr std::size_t kBlock = 32;

// Rows summed in 16 bits before they go into the 32-bit totals: 257 x 255 still fits.
constexpr int kShortRows = 257;

// sums[i] += bytes[i] ^ flip, in blocks of a fixed length over memory that cannot overlap, so that
// the compiler adds a vector at a time.
void addRow(std::uint16_t* __restrict sums, const std::uint8_t* __restrict bytes, std::size_t n, std::uint8_t flip) {
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock)
        for (std::size_t k = 0; k < kBlock; ++k)
            sums[i + k] = static_cast<std::uint16_t>(sums[i + k] + static_cast<std::uint8_t>(bytes[i + k] ^ flip));
    for (; i < n; ++i) sums[i] = static_cast<std::uint16_t>(sums[i] + static_cast<std::uint8_t>(bytes[i] ^ flip));
}

// A row of which a parts go to the thumbnail row being summed (into edge) and b parts to the next
// one (into next, which it starts). a, b <= th <= 120: the products fit 16 bits.
void splitRow(std::uint32_t* __restrict edge, std::uint32_t* __restrict next, const std::uint8_t* __restrict bytes,
              std::size_t n, int a, int b, std::uint8_t flip) {
    const auto wa = static_cast<std::uint16_t>(a), wb = static_cast<std::uint16_t>(b);
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock)
        for (std::size_t k = 0; k < kBlock; ++k) {
            const auto v = static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[i + k] ^ flip));
            edge[i + k] += static_cast<std::uint16_t>(wa * v);
            next[i + k] = static_cast<std::uint16_t>(wb * v);
        }
    for (; i < n; ++i) {
        const auto v = static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[i] ^ flip));
        edge[i] += static_cast<std::uint16_t>(wa * v);
        next[i] = static_cast<std::uint16_t>(wb * v);
    }
}

// The same for two rows at once: half the trips through the sums.
void addRows(std::uint16_t* __restrict sums, const std::uint8_t* __restrict first,
             const std::uint8_t* __restrict second, std::size_t n, std::uint8_t flip) {
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock)
        for (std::size_t k = 0; k < kBlock; ++k)
            sums[i + k] = static_cast<std::uint16_t>(sums[i + k] + static_cast<std::uint8_t>(first[i + k] ^ flip) +
                                                     static_cast<std::uint8_t>(second[i + k] ^ flip));
    for (; i < n; ++i)
        sums[i] = static_cast<std::uint16_t>(sums[i] + static_cast<std::uint8_t>(first[i] ^ flip) +
                                             static_cast<std::uint8_t>(second[i] ^ flip));
}

// Moves the 16-bit sums into the 32-bit totals.
void flushRows(std::uint32_t* __restrict totals, std::uint16_t* __restrict sums, std::size_t n) {
    std::size_t i = 0;
    for (; i + kBlock <= n; i += kBlock)
        for (std::size_t k = 0; k < kBlock; ++k) totals[i + k] += sums[i + k];
    for (; i < n; ++i) totals[i] += sums[i];
    std::fill(sums, sums + n, std::uint16_t{0});
}

// Adds one band of column totals (columns x0.. of the strip, each th * full + edge) into the
// thumbnail row `out`, splitting a column that straddles two thumbnail columns by its overlap.
void addBand(const std::vector<std::uint32_t>& full, const std::vector<std::uint32_t>& edge, int x0, int w, int tw,
             int th, std::uint64_t* out) {
    const int columns = static_cast<int>(full.size() / 3);
    int ox = static_cast<int>(static_cast<std::int64_t>(x0) * tw / w);
    for (int i = 0; i < columns; ++i) {
        const std::int64_t left = static_cast<std::int64_t>(x0 + i) * tw, right = left + tw;
        const std::int64_t boundary = static_cast<std::int64_t>(ox + 1) * w;
        const std::uint64_t a = static_cast<std::uint64_t>(std::min(right, boundary) - left);
        for (int c = 0; c < 3; ++c) {
            const std::uint64_t t = static_cast<std::uint64_t>(th) * full[3 * i + c] + edge[3 * i + c];
            out[3 * ox + c] += a * t;
            if (right > boundary) out[3 * ox + 3 + c] += (tw - a) * t;
        }
        if (right >= boundary) ++ox;
    }
}

// The exact mean of the picture over every pixel of a tw x th grid (tw <= w, th <= h), each
// picture pixel read once; flip 0xFF inverts every channel as it is read. In units where a
// picture pixel is tw wide and th high, a thumbnail pixel is w wide and h high: every overlap
// is a whole number and the sums are exact.
QImage reduceArea(const WorkImage& picture, int tw, int th, std::uint8_t flip) {
    const int w = picture.width(), h = picture.height();
    std::vector<std::uint64_t> sums(static_cast<std::size_t>(tw) * th * 3, 0);
    std::vector<std::uint32_t> full, edge, next;
    std::vector<std::uint16_t> recent;
    for (int x0 = 0; x0 < w; x0 += kStripPixels) {
        const std::size_t n = static_cast<std::size_t>(std::min(w - x0, kStripPixels)) * 3;
        int recentRows = 0;
        const std::uint8_t* waiting = nullptr;
        recent.assign(n, 0);
        full.assign(n, 0);
        edge.assign(n, 0);
        next.assign(n, 0);
        int oy = 0;
        for (int y = 0; y < h; ++y) {
            const std::uint8_t* row = picture.row(y) + static_cast<std::size_t>(x0) * 3;
            const std::int64_t top = static_cast<std::int64_t>(y) * th, bottom = top + th;
            const std::int64_t boundary = static_cast<std::int64_t>(oy + 1) * h;
            if (bottom <= boundary) {
                // Rows wholly inside go in pairs; the odd one waits for its partner.
                if (!waiting) {
                    waiting = row;
                } else {
                    addRows(recent.data(), waiting, row, n, flip);
                    waiting = nullptr;
                    if ((recentRows += 2) >= kShortRows - 1) {
                        flushRows(full.data(), recent.data(), n);
                        recentRows = 0;
                    }
                }
            } else {
                // A row across two thumbnail rows: its share of each.
                const int a = static_cast<int>(boundary - top);
                splitRow(edge.data(), next.data(), row, n, a, th - a, flip);
            }
            if (bottom < boundary) continue;
            if (waiting) addRow(recent.data(), waiting, n, flip);
            waiting = nullptr;
            flushRows(full.data(), recent.data(), n);
            recentRows = 0;
            addBand(full, edge, x0, w, tw, th, sums.data() + static_cast<std::size_t>(oy) * tw * 3);
            std::fill(full.begin(), full.end(), 0u);
            if (bottom > boundary)
                edge.swap(next);
            else
                std::fill(edge.begin(), edge.end(), 0u);
            ++oy;
        }
    }
    QImage out(tw, th, QImage::Format_BGR888);
    const std::uint64_t area = static_cast<std::uint64_t>(w) * static_cast<std::uint64_t>(h);
    for (int y = 0; y < th; ++y) {
        std::uint8_t* line = out.scanLine(y);
        const std::uint64_t* s = sums.data() + static_cast<std::size_t>(y) * tw * 3;
        for (int i = 0; i < 3 * tw; ++i) line[i] = static_cast<std::uint8_t>((s[i] + area / 2) / area);
    }
    return out;
}

}  // namespace

QImage FitThumbnail(const WorkImage& picture, bool invert) {
    if (picture.isNull()) return QImage();
    const int w = picture.width(), h = picture.height();
    double s = std::min(static_cast<double>(kThumbWidth) / w, static_cast<double>(kThumbHeight) / h);
    if (s > 1.0) s = 1.0;
    // A very long, thin picture keeps at least one pixel across.
    const int tw = std::max(1, static_cast<int>(std::trunc(w * s)));
    const int th = std::max(1, static_cast<int>(std::trunc(h * s)));
    if (tw == w && th == h) {
        // A picture that fits is its own thumbnail.
        QImage copy = picture.wrap().copy();
        if (invert)
            for (int y = 0; y < h; ++y) invertRow(copy.scanLine(y), copy.scanLine(y), w);
        return copy;
    }
    return reduceArea(picture, tw, th, invert ? 0xFF : 0x00);
}

namespace {

QImage toImage(const WorkImage& picture) { return picture.wrap().copy(); }
QImage fitted(const WorkImage& picture) { return FitThumbnail(picture); }

}  // namespace

QByteArray encodeThumbnailJpeg(const QImage& image) {
    const QImage bgr = image.convertToFormat(QImage::Format_BGR888);
    WorkImage work(bgr.width(), bgr.height());
    for (int y = 0; y < bgr.height(); ++y)
        std::memcpy(work.row(y), bgr.constScanLine(y), static_cast<std::size_t>(bgr.width()) * 3);
    return jpeg::encode(work, kDefaultJpegQuality);
}

QImage TExifInfo::MakeThumbnail(ByteStream& Source) {
    const QByteArray bytes = Source.readAll();
    const WorkImage picture = jpeg::decodeMemory(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                                 static_cast<std::size_t>(bytes.size()));
    return fitted(picture);
}

QByteArray TExifInfo::ReadThumbnailSource(ByteStream* Stream, std::int64_t Offset, std::int64_t Length) {
    std::unique_ptr<FileStream> file;
    if (!Stream) {
        file = openRead(FImageFileName);
        Stream = file.get();
    }
    if (Offset < 0 || Offset >= Stream->size()) throw EExifError(ExifErrorWording(kExifInvalidStream));
    Stream->setPosition(Offset);
    const std::int64_t available = Stream->remaining();
    // The stated length when it fits, else everything to the end (the decoder stops at EOI).
    const std::int64_t n = Length > 0 && Length <= available ? Length : available;
    if (n > std::numeric_limits<int>::max() / 2) throw EExifError(ExifErrorWording(kExifInvalidStream));
    QByteArray bytes(static_cast<qsizetype>(n), Qt::Uninitialized);
    Stream->readBuffer(bytes.data(), n);
    return bytes;
}

bool TExifInfo::ThumbnailLocation(std::int64_t& Offset, std::int64_t& Length) {
    if (!ThmTagExists(kTagCompression, eiTIFF) || ThmCompression() != 6) return false;
    const std::uint32_t offset = ThmJPEGInterchangeFormat();
    if (offset == 0) return false;
    Offset = FOffsetCardinalPoint + offset;
    Length = ThmTagExists(kTagJpegLength, eiTIFF) ? static_cast<std::int64_t>(ThmJPEGInterchangeFormatLength()) : 0;
    return true;
}

QImage TExifInfo::BuildThumbnail(ByteStream* Stream) {
    if (Stream) return MakeThumbnail(*Stream);
    return fitted(jpeg::decodeFile(FImageFileName));
}

void TExifInfo::GetThumbnail(QByteArray& Thumb, ByteStream* Stream) {
    std::int64_t offset = 0, length = 0;
    if (ThumbnailLocation(offset, length))
        Thumb = ReadThumbnailSource(Stream, offset, length);
    else
        Thumb = encodeThumbnailJpeg(BuildThumbnail(Stream));
}

void TExifInfo::GetThumbnail(QImage& Thumb, ByteStream* Stream) {
    std::int64_t offset = 0, length = 0;
    if (ThumbnailLocation(offset, length)) {
        const QByteArray bytes = ReadThumbnailSource(Stream, offset, length);
        Thumb = toImage(jpeg::decodeMemory(reinterpret_cast<const std::uint8_t*>(bytes.constData()),
                                           static_cast<std::size_t>(bytes.size())));
    } else {
        Thumb = BuildThumbnail(Stream);
    }
}

}  // namespace nocturo
