// A full disk (or any write error) for every file the engine writes, without mounting anything:
// while a FailingWrites lives, the write call number `failAt` (counted from 1) and every later one
// fail with `error`; earlier ones take at most `chunk` bytes, so files are written in pieces.
#pragma once

#include "common/output_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace nocturo::testing {

class FailingWrites {
public:
    explicit FailingWrites(int failAt, int error = ENOSPC, std::size_t chunk = 4096) {
        state() = {failAt, error, chunk, 0};
        setOutputWriteFunction(&write);
    }
    FailingWrites(const FailingWrites&) = delete;
    FailingWrites& operator=(const FailingWrites&) = delete;
    ~FailingWrites() { setOutputWriteFunction(nullptr); }

    static int calls() { return state().calls; }

private:
    struct State {
        int failAt, error;
        std::size_t chunk;
        int calls;
    };
    static State& state() {
        static State s{};
        return s;
    }
    static ssize_t write(int fd, const void* data, std::size_t n) {
        State& s = state();
        if (++s.calls >= s.failAt) {
            errno = s.error;
            return -1;
        }
        return ::write(fd, data, std::min(n, s.chunk));
    }
};

}  // namespace nocturo::testing
