// Work split into two bands of rows, the second on another thread, when the machine has a second
// core and the work is large enough to pay for the thread.
#pragma once

#include <exception>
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
    std::exception_ptr otherError;
    std::thread other([&] {
        try {
            work(middle, count);
        } catch (...) {
            otherError = std::current_exception();
        }
    });
    try {
        work(0, middle);
    } catch (...) {
        other.join();
        throw;
    }
    other.join();
    if (otherError) std::rethrow_exception(otherError);
}

}  // namespace nocturo::catalogue
