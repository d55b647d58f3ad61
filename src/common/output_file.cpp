#include "common/output_file.h"

#include "common/error_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

namespace nocturo {

namespace {

std::atomic<OutputWriteFunction> writeHook{nullptr};

ssize_t writeSome(int fd, const void* data, std::size_t n) {
    const OutputWriteFunction hook = writeHook.load();
    return hook ? hook(fd, data, n) : ::write(fd, data, n);
}

// A name beside the target that no one else uses: hidden, with a random tail. A name too long for
// the file system gets a short one instead.
QByteArray tempNameFor(const QFileInfo& target, bool shortName) {
    const QString tail = QString::number(QRandomGenerator::system()->generate64() & 0xffffffffffffULL, 36);
    const QString name = shortName ? QStringLiteral(".nocturo-%1.tmp").arg(tail)
                                   : QStringLiteral(".%1.%2.tmp").arg(target.fileName(), tail);
    return QFile::encodeName(target.absoluteDir().filePath(name));
}

}  // namespace

void setOutputWriteFunction(OutputWriteFunction write) { writeHook.store(write); }

OutputFile::OutputFile(QString path, Durability durability) : path_(std::move(path)), durability_(durability) {}

OutputFile::~OutputFile() { cancel(); }

bool OutputFile::fail(int errorNumber) {
    failed_ = true;
    error_ = systemErrorText(errorNumber);
    return false;
}

bool OutputFile::open() {
    cancel();
    failed_ = false;
    error_.clear();
    if (path_.isEmpty()) return fail(ENOENT);
    const QFileInfo target(path_);
    // O_EXCL with O_NOFOLLOW: a name that exists in any form, a link above all, is never opened.
    const int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    bool shortName = false;
    for (int attempt = 0; attempt < 64; ++attempt) {
        const QByteArray name = tempNameFor(target, shortName);
        const int fd = ::open(name.constData(), flags, 0666);
        if (fd >= 0) {
            fd_ = fd;
            tempName_ = name;
            break;
        }
        if (errno == ENAMETOOLONG && !shortName) {
            shortName = true;
            continue;
        }
        if (errno != EEXIST) return fail(errno);
    }
    if (fd_ < 0) return fail(EEXIST);
    // A replaced file keeps its permissions, as an editor's save does.
    struct stat old {};
    if (::lstat(QFile::encodeName(path_).constData(), &old) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd_, old.st_mode & 07777);
    return true;
}

bool OutputFile::write(const void* data, std::size_t n) {
    if (fd_ < 0 || failed_) return false;
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t done = writeSome(fd_, p, n);
        if (done < 0) {
            if (errno == EINTR) continue;
            return fail(errno);
        }
        if (done == 0) return fail(ENOSPC);  // a regular file takes nothing only when it has no room
        p += done;
        n -= static_cast<std::size_t>(done);
    }
    return true;
}

bool OutputFile::commit() {
    if (fd_ < 0 || failed_) {
        cancel();
        return failed_ ? false : fail(EBADF);
    }
    // Some file systems (NFS, FUSE) report a failed write only at the flush or the close.
    if (durability_ == Durability::Sync && ::fsync(fd_) != 0) {
        const int e = errno;
        cancel();
        return fail(e);
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0) {
        const int e = errno;
        ::unlink(tempName_.constData());
        tempName_.clear();
        return fail(e);
    }
    if (::rename(tempName_.constData(), QFile::encodeName(path_).constData()) != 0) {
        const int e = errno;
        ::unlink(tempName_.constData());
        tempName_.clear();
        return fail(e);
    }
    tempName_.clear();
    if (durability_ == Durability::Sync) {
        // The rename itself reaches the disk with the folder.
        const int dir = ::open(QFile::encodeName(QFileInfo(path_).absolutePath()).constData(), O_RDONLY | O_CLOEXEC);
        if (dir >= 0) {
            ::fsync(dir);
            ::close(dir);
        }
    }
    return true;
}

void OutputFile::cancel() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    if (!tempName_.isEmpty()) {
        ::unlink(tempName_.constData());
        tempName_.clear();
    }
}

QString writeOutputFile(const QString& path, const QByteArray& bytes, OutputFile::Durability durability) {
    OutputFile file(path, durability);
    if (file.open() && file.write(bytes) && file.commit()) return {};
    return file.errorString();
}

Wording writeFailureWording(const QString& path, const QString& reason) {
    return Wording::translate("nocturo::files", "ファイルを書き込めません: %1 (%2)").arg(path, reason);
}

QString writeFailureText(const QString& path, const QString& reason) {
    return writeFailureWording(path, reason).shown();
}

}  // namespace nocturo
