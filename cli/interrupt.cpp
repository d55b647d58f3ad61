#include "interrupt.h"

#include <atomic>
#include <csignal>

namespace nocturo::cli {

namespace {

std::atomic<bool> interruptFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void onInterrupt(int) { interruptFlag.store(true); }

}  // namespace

void catchInterrupt() {
    interruptFlag.store(false);
    struct sigaction old {};
    if (sigaction(SIGINT, nullptr, &old) != 0 || old.sa_handler == SIG_IGN) return;
    struct sigaction sa {};
    sa.sa_handler = onInterrupt;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESETHAND;
    sigaction(SIGINT, &sa, nullptr);
}

bool interrupted() { return interruptFlag.load(); }

}  // namespace nocturo::cli
