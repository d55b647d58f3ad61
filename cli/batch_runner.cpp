#include "batch_runner.h"

#include "console.h"
#include "interrupt.h"
#include "progress_line.h"

#include "common/error_text.h"
#include "solve/plate_solve.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace nocturo::cli {

namespace {

// The jobs and their results, shared by the workers and the printing thread.
class Batch {
public:
    Batch(const std::vector<Job>& jobs, const InputTask& task, int threadsPerPicture)
        : jobs_(jobs),
          task_(task),
          threadsPerPicture_(threadsPerPicture),
          n_(static_cast<int>(jobs.size())),
          results_(jobs.size()) {}

    // One worker: takes the next input until none is left or Ctrl+C came.
    void work() {
        for (;;) {
            int i;
            {
                std::lock_guard<std::mutex> lock(mutex_);
                if (interrupted() || next_ >= n_) return;
                i = next_++;
                current_ = jobs_[static_cast<std::size_t>(i)].input;
            }
            Result r = runOne(i);
            {
                std::lock_guard<std::mutex> lock(mutex_);
                results_[static_cast<std::size_t>(i)] = std::move(r);
            }
            ready_.notify_all();
        }
    }

    // Input i's result once it is done, the progress line kept up meanwhile; nothing when Ctrl+C
    // came before it started.
    std::optional<Result> waitFor(int i, ProgressLine& progress, int finished) {
        const auto at = static_cast<std::size_t>(i);
        std::unique_lock<std::mutex> lock(mutex_);
        while (!results_[at].done && !(interrupted() && i >= next_)) {
            const QString name = current_;
            lock.unlock();
            progress.show(finished, name);
            lock.lock();
            ready_.wait_for(lock, std::chrono::milliseconds(200));
        }
        if (!results_[at].done) return std::nullopt;
        return results_[at];
    }

    // The input started last, for the progress line.
    QString current() {
        std::lock_guard<std::mutex> lock(mutex_);
        return current_;
    }

    // Once the workers have ended.
    std::vector<Result> takeResults() { return std::move(results_); }

private:
    Result runOne(int i) {
        Result r;
        try {
            task_(jobs_[static_cast<std::size_t>(i)], i, threadsPerPicture_, r);
        } catch (...) {
            r.ok = false;
            r.error = exceptionWording(std::current_exception());
        }
        r.done = true;
        return r;
    }

    const std::vector<Job>& jobs_;
    const InputTask& task_;
    const int threadsPerPicture_;
    const int n_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::vector<Result> results_;  // guarded by mutex_
    int next_ = 0;                 // the next input to start; guarded by mutex_
    QString current_;              // guarded by mutex_
};

// One input's lines; false when it failed.
bool printResult(const QString& input, const Result& r, bool time) {
    if (!r.ok) {
        printErr(QStringLiteral("%1: %2").arg(input, r.error.shown()));
        return false;
    }
    if (!r.warning.isEmpty()) printErr(QStringLiteral("%1: %2").arg(input, r.warning));
    if (!r.solveError.isEmpty()) printErr(QStringLiteral("%1: %2").arg(input, notSolvedText(r.solveError)));
    printOut(QStringLiteral("%1: stars: %2").arg(input).arg(r.stars));
    if (time) printErr(r.timing);
    return true;
}

}  // namespace

BatchOutcome runBatch(const std::vector<Job>& jobs, const Settings& s, int workers, const QString& scratchFolder) {
    const InputTask task = [&s, &scratchFolder](const Job& job, int index, int threadsPerPicture, Result& r) {
        processOne(job, s, scratchFolder, index, threadsPerPicture, r);
    };
    return runBatch(jobs, task, workers, s.quiet, s.time);
}

BatchOutcome runBatch(const std::vector<Job>& jobs, const InputTask& task, int workers, bool quiet, bool time) {
    const int n = static_cast<int>(jobs.size());
    // Files run side by side up to -j; a picture alone may use two threads for its first pass.
    Batch batch(jobs, task, workers > 1 ? 1 : 0);
    catchInterrupt();
    std::vector<std::thread> pool;
    for (int t = 0; t < workers; ++t) pool.emplace_back([&batch] { batch.work(); });
    ProgressLine progress(n > 1 && !quiet && isatty(STDERR_FILENO), n);
    // This thread prints the results in input order as they complete; after Ctrl+C it waits only
    // for the inputs already started.
    BatchOutcome outcome;
    for (int i = 0; i < n; ++i) {
        const std::optional<Result> r = batch.waitFor(i, progress, outcome.finished);
        if (!r) break;
        ++outcome.finished;
        progress.clear();
        if (!printResult(jobs[static_cast<std::size_t>(i)].input, *r, time)) outcome.anyFailed = true;
        if (outcome.finished < n) progress.show(outcome.finished, batch.current());
    }
    progress.clear();
    for (std::thread& t : pool) t.join();
    outcome.results = batch.takeResults();
    return outcome;
}

void printInterrupted(const QString& command, bool inputsLeft, int finished, int n) {
    printErr(QStringLiteral("nocturo-cli %1: %2")
                 .arg(command, inputsLeft ? Words::tr("interrupted after %1 of %2 inputs").arg(finished).arg(n)
                                          : Words::tr("interrupted")));
}

void printBatchReport(const std::vector<Result>& results, double wallMs, int workers) {
    double decode = 0, draw = 0, encode = 0;
    int done = 0;
    for (const Result& r : results) {
        if (!r.ok) continue;
        ++done;
        decode += r.decodeMs;
        draw += r.drawMs;
        encode += r.encodeMs;
    }
    const double all = std::max(decode + draw + encode, 1e-9);
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    printErr(Words::tr("batch: %1 files in %2 ms at -j %3: %4 files/s, %5 ms per file; decode %6 %, draw %7 %, "
                       "encode %8 %; peak memory %9 MiB")
                 .arg(done)
                 .arg(wallMs, 0, 'f', 0)
                 .arg(workers)
                 .arg(done / (wallMs / 1000.0), 0, 'f', 2)
                 .arg(done > 0 ? wallMs / done : 0.0, 0, 'f', 0)
                 .arg(100.0 * decode / all, 0, 'f', 0)
                 .arg(100.0 * draw / all, 0, 'f', 0)
                 .arg(100.0 * encode / all, 0, 'f', 0)
                 .arg(static_cast<double>(usage.ru_maxrss) / 1024.0, 0, 'f', 0));
}

}  // namespace nocturo::cli
