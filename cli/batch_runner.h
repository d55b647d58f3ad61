// The batch of nocturo-cli extract: the inputs run side by side on a pool of threads, and their
// results are printed in input order as they complete.
#pragma once

#include "extract_file.h"

#include <QString>

#include <functional>
#include <vector>

namespace nocturo::cli {

struct BatchOutcome {
    std::vector<Result> results;  // one per job; those after `finished` may not have run
    int finished = 0;             // the inputs reported, from the first on without a gap
    bool anyFailed = false;
};

// The work of one input: job, its index and the threads it may use for itself (0: two); fills the
// result and throws on a failure.
using InputTask = std::function<void(const Job& job, int index, int threadsPerPicture, Result& r)>;

// Runs the jobs on `workers` threads, with a progress line on a terminal (unless quiet). Prints
// "INPUT: stars: N" (or the error; with time, the timing line) for each input in order. After
// Ctrl+C no new input starts, and the ones already started are finished and reported.
BatchOutcome runBatch(const std::vector<Job>& jobs, const InputTask& task, int workers, bool quiet, bool time);
// The extraction of each input (processOne).
BatchOutcome runBatch(const std::vector<Job>& jobs, const Settings& s, int workers, const QString& scratchFolder);

// What Ctrl+C left undone: "nocturo-cli COMMAND: interrupted after FINISHED of N inputs" when inputs
// were left, else just "interrupted".
void printInterrupted(const QString& command, bool inputsLeft, int finished, int n);

// The --time line of a batch: throughput, each phase's share of the files' time, peak memory.
void printBatchReport(const std::vector<Result>& results, double wallMs, int workers);

}  // namespace nocturo::cli
