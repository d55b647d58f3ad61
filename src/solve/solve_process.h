// External programs of astrometry.net, run with a deadline and a cancel flag. Each runs in a process
// group of its own so that a stop ends the helpers it started too (solve-field runs astrometry-engine).
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <atomic>

namespace nocturo {

struct ProcessRun {
    enum Outcome { Finished, NotStarted, TimedOut, Cancelled } outcome = NotStarted;
    int exitCode = -1;
    QByteArray output;  // standard output
    QByteArray errors;  // standard error
};

// Runs program with args in workDir, polling cancel; the whole process group is killed on a
// cancel or when timeoutMs passes, and waited for before returning.
ProcessRun runProcess(const QString& program, const QStringList& args, const QString& workDir, int timeoutMs,
                      const std::atomic<bool>* cancel = nullptr);

// The solve-field program: the configured path when it is an executable file, else the one on the
// PATH; empty when there is none.
QString findSolveField(const QString& configured);
// A companion program of astrometry.net: beside solveField first, then on the PATH.
QString findCompanion(const QString& solveField, const QString& name);

// The last non-empty line of a program's output, for a one-line failure.
QString lastLine(const QString& text);

}  // namespace nocturo
