// Files that are no regular files, for the tests of the readers that must refuse them: a FIFO
// (whose blocking open would wait for ever), a socket, links to devices. A reader that regresses
// into waiting on the FIFO is let go by opening its other end, so the test fails instead of
// hanging.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <thread>

namespace nocturo::testing {

inline bool makeFifo(const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }

// A bound UNIX socket at path; the descriptor is left open for the test's lifetime.
inline bool makeSocket(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (fd < 0 || static_cast<std::size_t>(native.size()) >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, native.constData(), static_cast<std::size_t>(native.size()));
    return ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
}

inline bool makeLink(const QString& target, const QString& path) { return QFile::link(target, path); }

// Runs call() on a thread of its own and tells whether it came back within the limit without
// help. One that waits on a FIFO among `fifos` is then released by opening the FIFO's writing
// end over and over, until it returns: the caller fails the test, which does not hang.
template <class Call>
[[nodiscard]] bool returnsWithoutWaiting(Call&& call, std::initializer_list<QString> fifos,
                                         std::chrono::milliseconds limit = std::chrono::seconds(10)) {
    std::future<void> done = std::async(std::launch::async, std::forward<Call>(call));
    if (done.wait_for(limit) == std::future_status::ready) {
        done.get();
        return true;
    }
    while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        for (const QString& fifo : fifos) {
            const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) ::close(fd);
        }
    }
    done.get();
    return false;
}

// For a read that cannot run on a thread of its own (the window's thread): from `after` on, the
// FIFO's writing end is opened over and over until this object goes, so that a read that waits
// in the open is let go. released() tells whether one was waiting.
class FifoReleaser {
public:
    explicit FifoReleaser(const QString& fifo, std::chrono::milliseconds after = std::chrono::seconds(10))
        : thread_([this, native = QFile::encodeName(fifo), after] {
              const auto start = std::chrono::steady_clock::now();
              while (!stop_) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(50));
                  if (std::chrono::steady_clock::now() - start < after) continue;
                  const int fd = ::open(native.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                  if (fd >= 0) {
                      released_ = true;
                      ::close(fd);
                  }
              }
          }) {}
    ~FifoReleaser() {
        stop_ = true;
        thread_.join();
    }
    FifoReleaser(const FifoReleaser&) = delete;
    FifoReleaser& operator=(const FifoReleaser&) = delete;
    bool released() const { return released_; }

private:
    std::atomic<bool> stop_{false};
    std::atomic<bool> released_{false};
    std::thread thread_;
};

}  // namespace nocturo::testing
