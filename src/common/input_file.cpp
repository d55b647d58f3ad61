/*
 * Opens a path that the user named for reading, without ever blocking on the open, and accepts it
 * only if fstat on the open descriptor reports a regular file; it then clears O_NONBLOCK and keeps
 * the descriptor and its size in an InputFile that closes it on destruction. openInputStream hands
 * that descriptor to a stdio stream, and readInputFile reads the whole file into memory within a
 * byte limit. Every failure is thrown as an InputFileError carrying the path and either the
 * system's text or the refusal.
 */
#include "common/input_file.h"

#include "common/error_text.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstring>

namespace nocturo {

namespace {

QString kindOf(mode_t mode) {
    if (S_ISDIR(mode)) return QStringLiteral("folder");
    if (S_ISFIFO(mode)) return QStringLiteral("FIFO");
    if (S_ISCHR(mode)) return QStringLiteral("character device");
    if (S_ISBLK(mode)) return QStringLiteral("block device");
    if (S_ISSOCK(mode)) return QStringLiteral("socket");
    return QStringLiteral("unknown kind");
}

QString tooLarge(std::int64_t size, std::int64_t maxBytes) {
    return QStringLiteral("file too large: %1 bytes, at most %2 are read").arg(size).arg(maxBytes);
}

}  // namespace

InputFileError::InputFileError(const QString& path, const QString& reason)
    : WordedError(Wording::translate("nocturo::files", "ファイルを開けません: %1 (%2)").arg(path, reason)),
      path_(path),
      reason_(reason) {}

QString InputFileError::message() const { return QString::fromUtf8(what()); }

InputFile::InputFile(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    int fd;
    // Retried when a signal interrupts the open.
    do fd = ::open(native.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0) throw InputFileError(path, systemErrorText(errno));
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        // errno is saved first because close may overwrite it.
        const int err = errno;
        ::close(fd);
        throw InputFileError(path, systemErrorText(err));
    }
    if (!S_ISREG(info.st_mode)) {
        ::close(fd);
        throw InputFileError(path, QStringLiteral("not a regular file: %1").arg(kindOf(info.st_mode)));
    }
    // Non-blocking was only for the open; the readers expect an ordinary descriptor.
    const int flags = ::fcntl(fd, F_GETFL);
    // If F_GETFL fails, the descriptor keeps whatever flags it had.
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    fd_ = fd;
    size_ = static_cast<std::int64_t>(info.st_size);
}

InputFile::~InputFile() {
    if (fd_ >= 0) ::close(fd_);
}

// The moved-from object gets -1, so its destructor closes nothing.
InputFile::InputFile(InputFile&& other) noexcept : fd_(other.fd_), size_(other.size_) { other.fd_ = -1; }

int InputFile::release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
}

FILE* openInputStream(const QString& path) {
    InputFile file(path);
    FILE* stream = ::fdopen(file.descriptor(), "rb");
    if (!stream) throw InputFileError(path, systemErrorText(errno));
    // Ownership passes only after fdopen succeeded; if fdopen fails, the InputFile destructor
    // still closes the descriptor.
    file.release();
    return stream;
}

QByteArray readInputFile(const QString& path, std::int64_t maxBytes) {
    InputFile file(path);
    if (file.size() > maxBytes) throw InputFileError(path, tooLarge(file.size(), maxBytes));
    // One byte more than the limit tells a file that grew past it since the open.
    QByteArray bytes(static_cast<qsizetype>(file.size()) + 1, Qt::Uninitialized);
    qsizetype done = 0;
    for (;;) {
        // Example with maxBytes 100 and a file of 10 bytes at open that grew to 200: the buffer of
        // 11 fills, and 11 is at most 100, so it grows to min(4118, 101) = 101; that fills too,
        // and 101 > 100 throws.
        if (done == bytes.size()) {
            if (done > maxBytes) throw InputFileError(path, tooLarge(done, maxBytes));
            bytes.resize(std::min<qsizetype>(done * 2 + 4096, static_cast<qsizetype>(maxBytes) + 1));
        }
        const ssize_t n = ::read(file.descriptor(), bytes.data() + done, static_cast<std::size_t>(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw InputFileError(path, systemErrorText(errno));
        if (n == 0) break;
        done += n;
    }
    // Drops the unused spare byte, and any tail left unfilled if the file shrank since the open.
    bytes.truncate(done);
    return bytes;
}

}  // namespace nocturo
