// The thread that waits parked for the other core's tasks, one for the whole process.
#include "common/other_core.h"

#include <linux/futex.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <system_error>

namespace nocturo {

namespace {

using Clock = std::chrono::steady_clock;

// The parked thread's one place for a task: a caller claims it, puts its task in and offers it;
// the thread takes it (running) and reports it done, or the caller takes an offered task back
// unrun; the caller frees the place again.
enum Place : int { kFree, kClaimed, kOffered, kRunning, kDone };

// After a task the thread looks out for the next one this long before it sleeps (a draw hands
// over its phases one after another, and a sleeping core takes tens of microseconds to wake); a
// caller spins as long for the thread's share before it sleeps.
constexpr auto kStayAwake = std::chrono::microseconds(50);

void relax() {
#if defined(__x86_64__) || defined(__i386__)
    for (int i = 0; i < 32; ++i) __builtin_ia32_pause();
#else
    std::this_thread::yield();
#endif
}

// The kernel's own wait on a word (std::atomic::wait of this library version may oversleep a
// notification by milliseconds).
static_assert(sizeof(std::atomic<int>) == sizeof(int) && std::atomic<int>::is_always_lock_free);

void sleepWhile(std::atomic<int>& word, int value) {
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

void wakeAll(std::atomic<int>& word) {
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

class ParkedThread {
public:
    // nullptr when the process cannot have another thread.
    static ParkedThread* get() {
        // Never destroyed: the thread sleeps until the process ends, and no task outlives its caller.
        static ParkedThread* const parked = start();
        return parked;
    }

    // false when the thread has another caller's task.
    bool offer(std::function<void()>* task) {
        int free = kFree;
        if (!place_.compare_exchange_strong(free, kClaimed, std::memory_order_acquire, std::memory_order_relaxed))
            return false;
        task_ = task;
        place_.store(kOffered, std::memory_order_release);
        wakeAll(place_);
        return true;
    }

    // Frees the place once the offered task has run (true) or has been taken back unrun (false).
    bool settle() {
        int offered = kOffered;
        if (place_.compare_exchange_strong(offered, kFree, std::memory_order_acq_rel)) return false;
        const Clock::time_point spinUntil = Clock::now() + kStayAwake;
        int now = place_.load(std::memory_order_acquire);
        while (now != kDone && Clock::now() < spinUntil) {
            relax();
            now = place_.load(std::memory_order_acquire);
        }
        while (now != kDone) {
            sleepWhile(place_, now);
            now = place_.load(std::memory_order_acquire);
        }
        place_.store(kFree, std::memory_order_release);
        return true;
    }

private:
    static ParkedThread* start() {
        auto* parked = new ParkedThread;
        // Signals are for the program's own threads (the command line's Ctrl+C), not for this one.
        sigset_t all, old;
        sigfillset(&all);
        pthread_sigmask(SIG_SETMASK, &all, &old);
        try {
            std::thread([parked] { parked->run(); }).detach();
        } catch (const std::system_error&) {
            parked = nullptr;  // reachable no longer, and never used
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
        return parked;
    }

    [[noreturn]] void run() {
        pthread_setname_np(pthread_self(), "nocturo-other");
        Clock::time_point awakeUntil{};
        for (;;) {
            int now = place_.load(std::memory_order_acquire);
            if (now == kOffered) {
                if (place_.compare_exchange_strong(now, kRunning, std::memory_order_acquire)) {
                    (*task_)();  // never throws: OtherCore keeps the task's failure
                    place_.store(kDone, std::memory_order_release);
                    wakeAll(place_);
                    awakeUntil = Clock::now() + kStayAwake;
                }
                continue;
            }
            if (Clock::now() < awakeUntil)
                relax();
            else
                sleepWhile(place_, now);
        }
    }

    std::atomic<int> place_{kFree};
    std::function<void()>* task_ = nullptr;
};

}  // namespace

void OtherCore::start() {
    if (ParkedThread* parked = ParkedThread::get(); parked && parked->offer(&body_)) {
        parked_ = true;
        return;
    }
    try {
        thread_ = std::thread([this] { claimAndRun(); });
    } catch (const std::system_error&) {
        // No thread to be had: join() runs the task on the calling thread.
    }
}

bool OtherCore::claimAndRun() {
    if (claimed_.exchange(true, std::memory_order_acq_rel)) return false;
    body_();
    return true;
}

void OtherCore::finish(bool runHere) {
    if (finished_) return;
    finished_ = true;
    if (parked_) {
        if (!ParkedThread::get()->settle() && runHere) body_();
        return;
    }
    if (runHere)
        claimAndRun();
    else
        claimed_.store(true, std::memory_order_release);
    if (thread_.joinable()) thread_.join();
}

OtherCore::~OtherCore() {
    // Left without join(): the calling thread's share failed, or its owner ended early.
    finish(false);
}

void OtherCore::join() {
    finish(true);
    if (error_) std::rethrow_exception(error_);
}

}  // namespace nocturo
