/*
 * Keeps one lock-free atomic flag that a SIGINT handler sets; callers read it through
 * interrupted() or poll the pointer that interruptFlag() returns.
 */
#include "interrupt.h"

#include <atomic>
#include <csignal>

namespace nocturo::cli {

namespace {

std::atomic<bool> flag{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onInterrupt(int) { flag.store(true); }

}  // namespace

void catchInterrupt() {
    flag.store(false);
    struct sigaction old {};
    // When SIGINT is already ignored or its action cannot be read, no handler is installed and the
    // flag stays false.
    if (sigaction(SIGINT, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &sa, nullptr);
}

bool interrupted() { return flag.load(); }

const std::atomic<bool>* interruptFlag() { return &flag; }

}  // namespace nocturo::cli
