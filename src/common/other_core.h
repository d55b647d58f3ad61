// A task run on another thread (the machine's other core) while the calling thread does its own
// share of the work.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <functional>
#include <thread>
#include <utility>

namespace nocturo {

// Below about this many pixels the wait for a core on a busy machine and the split of the work
// cost more than the share of a picture's work the other core takes over (measured for the
// catalogue, the load and the encode).
constexpr std::int64_t kOtherCorePixels = 2'000'000;

// Hands the task to a thread that waits parked for such work (starting a thread costs more than
// the share of a small picture's work it would take), or to a thread of its own when that one is
// busy. join() makes sure the task has run: it waits for a task that a thread has begun, and runs
// one that no thread has taken yet on the calling thread, so a busy machine never makes the
// caller wait for the other core to be given the processor. It rethrows the task's failure.
// When the calling thread's share fails instead, the destructor waits for a begun task while that
// failure unwinds and drops one not begun (a begun task's own failure is then dropped too: the
// first one is reported).
class OtherCore {
public:
    // onFailure runs on the thread of the task when the task throws, so that the calling thread's
    // share can stop early.
    template <class Task>
    explicit OtherCore(Task task, std::function<void()> onFailure = {})
        : body_([this, task = std::move(task), onFailure = std::move(onFailure)]() mutable {
              try {
                  task();
              } catch (...) {
                  error_ = std::current_exception();
                  if (onFailure) onFailure();
              }
          }) {
        start();
    }
    OtherCore(const OtherCore&) = delete;
    OtherCore& operator=(const OtherCore&) = delete;
    ~OtherCore();

    void join();

private:
    void start();
    // Runs the task unless another thread took it first; true if this call ran it.
    bool claimAndRun();
    // Returns once the task has run (here when no thread took it and runHere) or been dropped, and
    // no thread runs any of it any more.
    void finish(bool runHere);

    std::exception_ptr error_;  // before body_: it exists before the task starts
    std::function<void()> body_;
    bool parked_ = false;  // handed to the parked thread
    bool finished_ = false;
    std::atomic<bool> claimed_{false};  // a thread of its own: who runs the task
    std::thread thread_;
};

}  // namespace nocturo
