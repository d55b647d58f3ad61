/*
 * Encodes and decodes fixed-width integers in either byte order, and implements ByteStream's
 * shared helpers on top of each subclass's read, write, seek and size. Typed reads and writes go
 * through readBuffer and writeBuffer, which turn a short transfer into StreamError, while the
 * subclasses' own read and write return the count they managed. MemoryStream keeps its bytes in a
 * QByteArray that grows, zero-filled, when written past its end. FileStream opens its file
 * unbuffered and serves small reads from one 16 KiB cache window, which any write drops. Seeks in
 * both only compute a checked position, and the file is moved at the next transfer.
 */
#include "exif/byte_stream.h"

#include "common/input_file.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace nocturo {

namespace {

// Size of FileStream's read window; a remaining request of at least this many bytes bypasses it.
constexpr std::int64_t kCacheSize = 16 * 1024;

// The base is 0, the current position or the size, and offset is added to it: offset -4 from End
// on a 10-byte stream gives 6, while -11 gives -1 and throws. Positions past the end are accepted.
std::int64_t resolve(std::int64_t offset, SeekOrigin origin, std::int64_t pos, std::int64_t size) {
    std::int64_t base = 0;
    switch (origin) {
    case SeekOrigin::Beginning: base = 0; break;
    case SeekOrigin::Current: base = pos; break;
    case SeekOrigin::End: base = size; break;
    }
    // Overflow-checked: a hostile offset must not wrap into a valid position.
    std::int64_t target = 0;
    if (__builtin_add_overflow(base, offset, &target) || target < 0)
        throw StreamError("seek before the start of the stream");
    return target;
}

// Builds the value from its most significant byte down, reading b[N-1] first for little-endian:
// bytes 01 02 give 0x0201 little-endian and 0x0102 otherwise. Any order other than kLittleEndian
// is treated as big-endian.
template <int N>
std::uint64_t decode(const std::uint8_t* b, std::uint16_t order) {
    std::uint64_t v = 0;
    for (int i = 0; i < N; ++i) v = (v << 8) | b[order == kLittleEndian ? N - 1 - i : i];
    return v;
}
// Byte i of the value, lowest first, goes to b[i] for little-endian and to b[N-1-i] otherwise;
// bits above 8*N are dropped.
template <int N>
void encode(std::uint8_t* b, std::uint64_t v, std::uint16_t order) {
    for (int i = 0; i < N; ++i) b[order == kLittleEndian ? i : N - 1 - i] = static_cast<std::uint8_t>(v >> (8 * i));
}

}  // namespace

std::uint16_t decodeU16(const std::uint8_t* bytes, std::uint16_t order) {
    return static_cast<std::uint16_t>(decode<2>(bytes, order));
}
std::uint32_t decodeU32(const std::uint8_t* bytes, std::uint16_t order) {
    return static_cast<std::uint32_t>(decode<4>(bytes, order));
}
std::uint64_t decodeU64(const std::uint8_t* bytes, std::uint16_t order) { return decode<8>(bytes, order); }
void encodeU16(std::uint8_t* bytes, std::uint16_t value, std::uint16_t order) { encode<2>(bytes, value, order); }
void encodeU32(std::uint8_t* bytes, std::uint32_t value, std::uint16_t order) { encode<4>(bytes, value, order); }
void encodeU64(std::uint8_t* bytes, std::uint64_t value, std::uint16_t order) { encode<8>(bytes, value, order); }

// The typed reads throw through readBuffer unless every byte arrives, so a truncated field never
// yields a partial value.
std::uint16_t ByteStream::readU16(std::uint16_t order) {
    std::uint8_t b[2];
    readBuffer(b, 2);
    return decodeU16(b, order);
}
std::uint32_t ByteStream::readU32(std::uint16_t order) {
    std::uint8_t b[4];
    readBuffer(b, 4);
    return decodeU32(b, order);
}
std::uint64_t ByteStream::readU64(std::uint16_t order) {
    std::uint8_t b[8];
    readBuffer(b, 8);
    return decodeU64(b, order);
}
void ByteStream::writeU16(std::uint16_t value, std::uint16_t order) {
    std::uint8_t b[2];
    encodeU16(b, value, order);
    writeBuffer(b, 2);
}
void ByteStream::writeU32(std::uint32_t value, std::uint16_t order) {
    std::uint8_t b[4];
    encodeU32(b, value, order);
    writeBuffer(b, 4);
}
void ByteStream::writeU64(std::uint64_t value, std::uint16_t order) {
    std::uint8_t b[8];
    encodeU64(b, value, order);
    writeBuffer(b, 8);
}

// Zero, not negative, once a seek has put the position past the end.
std::int64_t ByteStream::remaining() {
    const std::int64_t left = size() - position();
    return left > 0 ? left : 0;
}

// A subclass read may return fewer bytes at the end of the data; any shortfall becomes StreamError
// here. A count of 0 returns without calling read.
void ByteStream::readBuffer(void* buffer, std::int64_t count) {
    if (count < 0) throw StreamError("negative read");
    if (count == 0) return;
    if (read(buffer, count) != count) throw StreamError("read past the end of the stream");
}

void ByteStream::writeBuffer(const void* buffer, std::int64_t count) {
    if (count < 0) throw StreamError("negative write");
    if (count == 0) return;
    if (write(buffer, count) != count) throw StreamError("stream write failed");
}

std::uint8_t ByteStream::readByte() {
    std::uint8_t b = 0;
    readBuffer(&b, 1);
    return b;
}

QByteArray ByteStream::readAll() {
    const std::int64_t n = remaining();
    // A remainder above half of int's maximum is refused before anything is allocated.
    if (n > std::numeric_limits<int>::max() / 2) throw StreamError("stream too large to hold in memory");
    QByteArray bytes(static_cast<qsizetype>(n), Qt::Uninitialized);
    readBuffer(bytes.data(), n);
    return bytes;
}

// ---- MemoryStream ----

std::int64_t MemoryStream::read(void* buffer, std::int64_t count) {
    // At or past the end this returns 0, which readBuffer reports as a read past the end.
    if (count <= 0 || pos_ >= data_.size()) return 0;
    const std::int64_t n = std::min<std::int64_t>(count, data_.size() - pos_);
    std::memcpy(buffer, data_.constData() + pos_, static_cast<std::size_t>(n));
    pos_ += n;
    return n;
}

std::int64_t MemoryStream::write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    std::int64_t end = 0;
    // The new end is checked for overflow and kept below half of qsizetype's maximum before the
    // buffer grows.
    if (__builtin_add_overflow(pos_, count, &end) || end > std::numeric_limits<qsizetype>::max() / 2)
        throw StreamError("memory stream too large");
    // Writing past the current size grows the array first; setSize zero-fills any gap left by a
    // seek beyond the end.
    if (end > data_.size()) setSize(end);
    std::memcpy(data_.data() + pos_, buffer, static_cast<std::size_t>(count));
    pos_ = end;
    return count;
}

std::int64_t MemoryStream::seek(std::int64_t offset, SeekOrigin origin) {
    pos_ = resolve(offset, origin, pos_, data_.size());
    return pos_;
}

// Shrinking truncates. Growing zero-fills the new bytes, which QByteArray::resize leaves
// uninitialised.
void MemoryStream::setSize(std::int64_t newSize) {
    if (newSize < 0) throw StreamError("negative stream size");
    const qsizetype old = data_.size();
    data_.resize(static_cast<qsizetype>(newSize));
    if (newSize > old) std::memset(data_.data() + old, 0, static_cast<std::size_t>(newSize - old));
}

// ---- FileStream ----

FileStream::FileStream(const QString& path, Mode mode) : file_(path) {
    QIODevice::OpenMode flags = QIODevice::ReadOnly;
    if (mode == Mode::ReadWrite) flags = QIODevice::ReadWrite;
    // Create empties an existing file; ReadWrite keeps its contents.
    if (mode == Mode::Create) flags = QIODevice::ReadWrite | QIODevice::Truncate;
    // Our own cache replaces Qt's buffering, which would be flushed by every seek.
    bool opened = false;
    // A read-only open goes through InputFile, and QFile takes its descriptor with
    // AutoCloseHandle; release runs only when that open succeeded. An InputFileError becomes a
    // StreamError carrying its wording.
    if (mode == Mode::ReadOnly) {
        // A picture to read: a regular file only, opened without waiting on a FIFO.
        try {
            InputFile input(path);
            opened = file_.open(input.descriptor(), flags | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle);
            if (opened) input.release();
        } catch (const InputFileError& e) {
            throw StreamError(e.wording());
        }
    } else {
        opened = file_.open(flags | QIODevice::Unbuffered);
    }
    if (!opened) throw StreamError("cannot open " + path.toStdString() + ": " + file_.errorString().toStdString());
    // size_ is read once here and afterwards only raised by write, so size() never queries the
    // file.
    size_ = file_.size();
}

std::int64_t FileStream::size() const { return size_; }

// Loads up to 16 KiB starting at at into the window. It returns false when the seek fails or
// nothing is left, leaving an empty window so the next read refills it. A read error throws.
bool FileStream::fill(std::int64_t at) {
    cache_.resize(kCacheSize);
    cacheStart_ = at;
    cacheLength_ = 0;
    if (!file_.seek(at)) return false;
    const qint64 n = file_.read(cache_.data(), kCacheSize);
    if (n < 0) throw StreamError("read error: " + file_.errorString().toStdString());
    cacheLength_ = n;
    return n > 0;
}

// Copies from the window while pos_ lies inside it. Otherwise a remainder of at least kCacheSize
// is read straight from the file, and a smaller one refills the window at pos_: four bytes at 100
// with an empty cache load 100..16483, so later reads there touch no file. At end of file it
// returns fewer than count.
std::int64_t FileStream::read(void* buffer, std::int64_t count) {
    auto* out = static_cast<char*>(buffer);
    std::int64_t done = 0;
    while (done < count) {
        if (pos_ < cacheStart_ || pos_ >= cacheStart_ + cacheLength_) {
            const std::int64_t left = count - done;
            if (left >= kCacheSize) {
                // A large read goes straight to the file.
                if (!file_.seek(pos_)) break;
                const qint64 n = file_.read(out + done, left);
                if (n < 0) throw StreamError("read error: " + file_.errorString().toStdString());
                done += n;
                pos_ += n;
                // The direct read ends the call even when it came up short, and the cache window
                // is left as it was.
                break;
            }
            if (!fill(pos_)) break;
        }
        // Bytes of the window from pos_ to its end, at least 1 here because pos_ lies inside it.
        const std::int64_t inCache = cacheStart_ + cacheLength_ - pos_;
        const std::int64_t n = std::min(inCache, count - done);
        std::memcpy(out + done, cache_.data() + (pos_ - cacheStart_), static_cast<std::size_t>(n));
        done += n;
        pos_ += n;
    }
    return done;
}

std::int64_t FileStream::write(const void* buffer, std::int64_t count) {
    if (count <= 0) return 0;
    // A write empties the window, so a later read fetches the new bytes rather than the stale
    // copy.
    cacheLength_ = 0;
    if (!file_.seek(pos_)) throw StreamError("seek failed: " + file_.errorString().toStdString());
    const qint64 n = file_.write(static_cast<const char*>(buffer), count);
    if (n < 0) throw StreamError("write error: " + file_.errorString().toStdString());
    pos_ += n;
    // The size grows only when the write ran past the old end.
    size_ = std::max(size_, pos_);
    return n;
}

// Only the position is recorded; file_ is moved at the next read or write.
std::int64_t FileStream::seek(std::int64_t offset, SeekOrigin origin) {
    pos_ = resolve(offset, origin, pos_, size_);
    return pos_;
}

}  // namespace nocturo
