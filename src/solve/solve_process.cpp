/*
 * Runs the astrometry.net programs and locates them. runProcess starts the child in a session of
 * its own, then polls every 50 ms until it exits. On each pass it drains both pipes and checks the
 * cancel flag and the deadline. On a stop it kills the whole process group by the child's pid, and
 * after any run it sweeps that group once more. findSolveField and findCompanion resolve
 * executables, and lastLine shortens output for a message.
 */
#include "solve/solve_process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <signal.h>
#include <unistd.h>

namespace nocturo {

ProcessRun runProcess(const QString& program, const QStringList& args, const QString& workDir, int timeoutMs,
                      const std::atomic<bool>* cancel) {
    ProcessRun run;
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setWorkingDirectory(workDir);
    // setsid in the child makes it leader of a new process group whose id is its own pid, so
    // kill(-pid) reaches every helper it spawns.
    p.setChildProcessModifier([] { ::setsid(); });
    p.start(QIODevice::ReadOnly);
    // A program that fails to start within 10 s leaves outcome NotStarted and exitCode -1.
    if (!p.waitForStarted(10000)) return run;
    const qint64 pid = p.processId();
    QElapsedTimer clock;
    clock.start();
    // Set before the loop; only a cancel or a timeout overrides it.
    run.outcome = ProcessRun::Finished;
    while (!p.waitForFinished(50)) {
        // Drain the pipes as we go: a chatty child must never block on a full pipe.
        run.output += p.readAllStandardOutput();
        run.errors += p.readAllStandardError();
        const bool stop = cancel && cancel->load();
        if (stop || clock.elapsed() > timeoutMs) {
            run.outcome = stop ? ProcessRun::Cancelled : ProcessRun::TimedOut;
            if (pid > 0) ::kill(-static_cast<pid_t>(pid), SIGKILL);
            p.kill();
            p.waitForFinished(5000);
            break;
        }
    }
    run.output += p.readAllStandardOutput();
    run.errors += p.readAllStandardError();
    // Helpers left in the group (a finished solve-field leaves none) go with it.
    if (pid > 0) ::kill(-static_cast<pid_t>(pid), SIGKILL);
    // The exit code is kept only for a finished run; a crash reports -1.
    if (run.outcome == ProcessRun::Finished) run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return run;
}

QString findSolveField(const QString& configured) {
    if (!configured.isEmpty()) {
        const QFileInfo fi(configured);
        return fi.isFile() && fi.isExecutable() ? fi.absoluteFilePath() : QString();
    }
    return QStandardPaths::findExecutable(QStringLiteral("solve-field"));
}

QString findCompanion(const QString& solveField, const QString& name) {
    if (!solveField.isEmpty()) {
        const QFileInfo beside(QFileInfo(solveField).absoluteDir(), name);
        if (beside.isFile() && beside.isExecutable()) return beside.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(name);
}

QString lastLine(const QString& text) {
    // SkipEmptyParts drops empty lines; the trimmed check also skips lines of only whitespace, and
    // the result is cut to 200 characters.
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (auto it = lines.crbegin(); it != lines.crend(); ++it)
        if (!it->trimmed().isEmpty()) return it->trimmed().left(200);
    return {};
}

}  // namespace nocturo
