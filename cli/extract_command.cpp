// nocturo-cli extract [options] INPUT...: star extraction of pictures without a window.
// Loads each picture as the main window does, draws it as the full-picture draw (or a range draw)
// does, and writes ProcessedImage (and MarkImage) bit for bit; optionally the list of counted
// stars per picture and a summary of the batch.

#include "commands.h"

#include "batch_runner.h"
#include "console.h"
#include "extract_options.h"
#include "interrupt.h"
#include "output_plan.h"
#include "scratch_folder.h"
#include "sky_solve.h"
#include "summary_csv.h"

#include "common/work_image.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>

#include <algorithm>

using namespace nocturo;
using namespace nocturo::cli;

int runExtract(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    addExtractOptions(parser);
    ExtractCommand command;
    try {
        command = parseExtractCommand(parser, args);
    } catch (const UsageError& e) {
        printErr(QStringLiteral("nocturo-cli extract: %1").arg(e.message));
        printErr(usageText(parser));
        return 2;
    }
    if (command.help) {
        printOut(usageText(parser));
        return 0;
    }

    Settings& s = command.settings;
    if (!solverReady(s.solve, QStringLiteral("extract"))) return 2;
    const int n = static_cast<int>(command.jobs.size());
    const int workers = std::min(s.jobs, n);
    // Side by side, a bare decode would compete with the other files: only one at a time.
    s.bareDecode = s.time && workers == 1;
    QElapsedTimer batchClock;
    batchClock.start();
    BatchOutcome batch;
    {
        // Gone before anything is printed: a closed pipe (SIGPIPE) must not leave it behind.
        const ScratchFolder scratchFolder(QDir::tempPath());
        if (!scratchFolder.isValid()) {
            printErr(QStringLiteral("nocturo-cli extract: %1")
                         .arg(Words::tr("cannot create a scratch folder: %1").arg(scratchFolder.errorString())));
            return 1;
        }
        batch = runBatch(command.jobs, s, workers, scratchFolder.path());
    }
    if (s.time && n > 1) printBatchReport(batch.results, static_cast<double>(batchClock.nsecsElapsed()) / 1e6, workers);
    // The pool of released blocks paid between the files; nothing needs it now.
    releaseUnusedPixelMemory();
    const bool stopped = interrupted() && batch.finished < n;
    const SummaryKind kind = s.frameQuality ? SummaryKind::ExtractWithQuality : SummaryKind::Extract;
    if (!s.summary.isEmpty() && !saveSummary(s.summary, command.jobs, batch.results, batch.finished, kind,
                                             QStringLiteral("extract"), s.solve.enabled))
        batch.anyFailed = true;
    if (interrupted()) {
        printInterrupted(QStringLiteral("extract"), stopped, batch.finished, n);
        return 130;
    }
    if (n == 1 && batch.results[0].ok) printOut(QStringLiteral("stars: %1").arg(batch.results[0].stars));
    return batch.anyFailed ? 1 : 0;
}
