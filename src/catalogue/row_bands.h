// Work split into two bands of rows, the second on another thread, when the machine has a second
// core and the work is large enough to pay for the thread.
#pragma once

#include "common/other_core.h"

#include <thread>

namespace nocturo::catalogue {

// Calls work(first, last) over [0, count) as one or two half-open bands. The first failure is
// rethrown after both bands have stopped.
template <class Work>
void inRowBands(int count, bool bothCores, Work&& work) {
    if (!bothCores || count < 64 || std::thread::hardware_concurrency() < 2) {
        work(0, count);
        return;
    }
    const int middle = count / 2;
    OtherCore other([&] { work(middle, count); });
    work(0, middle);
    other.join();
}

}  // namespace nocturo::catalogue
