// A task run on another thread (the machine's other core) while the calling thread does its own
// share of the work.
#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <thread>
#include <utility>

namespace nocturo {

// Below about this many pixels a second thread's start and its wait for a core cost more than the
// share of a picture's work it takes over (measured for the catalogue, the load and the encode).
constexpr std::int64_t kOtherCorePixels = 2'000'000;

// Starts the task at once. join() waits for it and rethrows its failure. When the calling
// thread's share fails instead, the destructor waits for the task while that failure unwinds
// (the task's own failure, if any, is then dropped: the first one is reported).
class OtherCore {
public:
    // onFailure runs on the other thread when the task throws, so that the calling thread's share
    // can stop early.
    template <class Task>
    explicit OtherCore(Task task, std::function<void()> onFailure = {})
        : thread_([this, task = std::move(task), onFailure = std::move(onFailure)]() mutable {
              try {
                  task();
              } catch (...) {
                  error_ = std::current_exception();
                  if (onFailure) onFailure();
              }
          }) {}
    OtherCore(const OtherCore&) = delete;
    OtherCore& operator=(const OtherCore&) = delete;
    ~OtherCore() {
        if (thread_.joinable()) thread_.join();
    }

    void join() {
        thread_.join();
        if (error_) std::rethrow_exception(error_);
    }

private:
    std::exception_ptr error_;  // before thread_: it exists before the task starts
    std::thread thread_;
};

}  // namespace nocturo
