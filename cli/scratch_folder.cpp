#include "scratch_folder.h"

#include "common/error_text.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace nocturo::cli {

namespace {

// nocturo-cli-<pid>-XXXXXX: the pid says whose it is while the lock is being taken.
const QRegularExpression& folderName() {
    static const QRegularExpression re(QStringLiteral("^nocturo-cli-(\\d+)-[A-Za-z0-9]{6}$"));
    return re;
}

// The scratch pictures and OutputFile's temporary names for them.
const QRegularExpression& scratchName() {
    static const QRegularExpression re(QStringLiteral("^(scaled-\\d+\\.jpg|\\.scaled-\\d+\\.jpg\\.[a-z0-9]+\\.tmp)$"));
    return re;
}

bool processAlive(long pid) { return pid > 0 && (::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH); }

// Empties one stale folder of our names and removes it; anything else keeps it.
void removeIfStale(int parentFd, const char* name, long pid) {
    if (processAlive(pid)) return;
    const int fd = ::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st {};
    // Ours only, and only when no live run holds it (a run in another pid namespace still would).
    if (::fstat(fd, &st) != 0 || st.st_uid != ::geteuid() || ::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        return;
    }
    const int listFd = ::dup(fd);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (dir) {
        while (const dirent* e = ::readdir(dir)) {
            if (scratchName().match(QString::fromLocal8Bit(e->d_name)).hasMatch()) ::unlinkat(fd, e->d_name, 0);
        }
        ::closedir(dir);
    } else if (listFd >= 0) {
        ::close(listFd);
    }
    ::unlinkat(parentFd, name, AT_REMOVEDIR);  // fails, harmlessly, when something else is inside
    ::close(fd);
}

}  // namespace

void removeStaleScratchFolders(const QString& parent) {
    const int parentFd = ::open(QFile::encodeName(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parentFd < 0) return;
    const int listFd = ::dup(parentFd);
    DIR* dir = listFd >= 0 ? ::fdopendir(listFd) : nullptr;
    if (!dir) {
        if (listFd >= 0) ::close(listFd);
        ::close(parentFd);
        return;
    }
    while (const dirent* e = ::readdir(dir)) {
        const QRegularExpressionMatch m = folderName().match(QString::fromLocal8Bit(e->d_name));
        if (m.hasMatch()) removeIfStale(parentFd, e->d_name, m.captured(1).toLong());
    }
    ::closedir(dir);
    ::close(parentFd);
}

ScratchFolder::ScratchFolder(const QString& parent) {
    removeStaleScratchFolders(parent);
    QByteArray name = QFile::encodeName(QDir(parent).filePath(QStringLiteral("nocturo-cli-%1-XXXXXX").arg(::getpid())));
    if (!::mkdtemp(name.data())) {
        error_ = systemErrorText(errno);
        return;
    }
    const int fd = ::open(name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0 || ::flock(fd, LOCK_SH) != 0) {
        error_ = systemErrorText(errno);
        if (fd >= 0) ::close(fd);
        ::rmdir(name.constData());
        return;
    }
    fd_ = fd;
    path_ = QFile::decodeName(name);
}

ScratchFolder::~ScratchFolder() {
    if (fd_ < 0) return;
    QDir(path_).removeRecursively();
    ::close(fd_);
}

}  // namespace nocturo::cli
