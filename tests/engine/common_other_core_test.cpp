// The other core's tasks: each runs exactly once whoever takes it, failures come back to the
// caller, and tasks one after another find the same waiting thread instead of starting one each.
#include "common/other_core.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

using nocturo::OtherCore;

namespace {

long kernelThreadId() { return static_cast<long>(syscall(SYS_gettid)); }

// Waits (with a deadline) until flag is set; false when the deadline passed.
bool waitFor(const std::atomic<bool>& flag) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!flag.load()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

}  // namespace

// The tasks of one caller, one after another, each taken by another thread before the caller
// joins: always the same thread (a new thread per task would have a new kernel id each time).
TEST(OtherCore, TasksOneAfterAnotherRunOnOneWaitingThread) {
    std::set<long> threads;
    const long caller = kernelThreadId();
    for (int i = 0; i < 20; ++i) {
        std::atomic<bool> started{false};
        long ranOn = 0;
        OtherCore task([&] {
            ranOn = kernelThreadId();
            started = true;
        });
        ASSERT_TRUE(waitFor(started)) << "task " << i << " never started on another thread";
        task.join();
        EXPECT_NE(ranOn, caller);
        threads.insert(ranOn);
    }
    EXPECT_EQ(threads.size(), 1u);
}

// Failures: the task's comes back from join() (after onFailure ran), and a task that the
// caller's own failure leaves behind has finished by the time that failure has unwound.
TEST(OtherCore, FailuresComeBackToTheCaller) {
    std::atomic<bool> told{false};
    OtherCore failing([] { throw std::runtime_error("task failed"); }, [&] { told = true; });
    try {
        failing.join();
        FAIL() << "join() did not rethrow";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "task failed");
    }
    EXPECT_TRUE(told.load());

    std::atomic<bool> started{false}, finished{false};
    try {
        OtherCore slow([&] {
            started = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            finished = true;
        });
        ASSERT_TRUE(waitFor(started));
        throw std::logic_error("caller failed");
    } catch (const std::logic_error&) {
        EXPECT_TRUE(finished.load()) << "the begun task was left running past its caller";
    }
}

// Callers on several threads at once, tasks that start tasks of their own, and tasks that no
// thread has taken by the time of join(): every task runs exactly once.
TEST(OtherCore, EveryTaskRunsExactlyOnceUnderContention) {
    constexpr int kCallers = 4, kTasks = 300;
    std::vector<std::atomic<int>> runs(kCallers * kTasks * 2);
    for (auto& r : runs) r = 0;
    std::vector<std::thread> callers;
    for (int c = 0; c < kCallers; ++c)
        callers.emplace_back([&, c] {
            for (int t = 0; t < kTasks; ++t) {
                const std::size_t at = static_cast<std::size_t>(2 * (c * kTasks + t));
                OtherCore outer([&runs, at] {
                    OtherCore inner([&runs, at] { ++runs[at + 1]; });
                    ++runs[at];
                    inner.join();
                });
                if (t % 3 == 0) std::this_thread::yield();
                outer.join();
            }
        });
    for (auto& c : callers) c.join();
    for (std::size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), 1) << "task " << i;
}
