// nocturo-cli stars [options] -o PATH INPUT...: the star catalogue of pictures, one row per
// star, brightest first, and optionally a summary of the frames' quality. Runs on the batch of
// extract: workers, ordered report, progress line, Ctrl+C.

#include "commands.h"

#include "batch_runner.h"
#include "console.h"
#include "extract_options.h"
#include "interrupt.h"
#include "output_plan.h"
#include "sky_solve.h"
#include "star_catalogue.h"
#include "summary_csv.h"

#include <QCommandLineParser>

#include <algorithm>
#include <cmath>
#include <optional>

using namespace nocturo;
using namespace nocturo::cli;

namespace {

// Everything the command line asks for. When help is set, nothing else has been filled in.
struct StarsCommand {
    bool help = false;
    StarsSettings settings;
    int jobs = 1;
    bool quiet = false;
    QString summary;
    std::vector<Job> inputs;
};

// Default parameters serve both as the help text's defaults and as the option defaults, so the two
// always agree.
const catalogue::CatalogueParams kDefaults;

void addStarsOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(QStringLiteral(
        "The star catalogue of pictures (JPEG, PNG, TIFF, camera RAW, HEIF, FITS): the sky's background and\n"
        "noise, stars found in the matched-filtered picture, and for each star its centroid (pixel centres at 0,\n"
        "x right, y down), flux, peak, FWHM, roundness, major-axis angle, signal-to-noise ratio, sky under it,\n"
        "pixels and flags (letters: S a saturated pixel, E at the picture's edge, B split from a blend; empty:\n"
        "none). Rows brightest first.\n"
        "Prints \"INPUT: stars: N\" for each input (N: stars found, before --limit and --min-snr).\n"
        "Exit status: 0 all processed, 1 an input failed, 2 bad options (or --solve without astrometry.net),\n"
        "130 interrupted (Ctrl+C). A picture whose sky is not identified counts as processed."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("INPUT"), QStringLiteral("Pictures"), QStringLiteral("INPUT..."));
    // The stars options come first, then tone, then solve, and the help lists them in that order.
    parser.addOptions({
        QCommandLineOption({QStringLiteral("o"), QStringLiteral("output")},
                           QStringLiteral("One input: the list, a .csv or .json file. Several inputs: an existing "
                                          "folder (INPUT-name.csv)."),
                           QStringLiteral("PATH")),
        QCommandLineOption(QStringLiteral("sigma"),
                           QStringLiteral("Detection threshold in noise sigmas of the filtered picture (default %1).")
                               .arg(kDefaults.detectSigma),
                           QStringLiteral("X"), QString::number(kDefaults.detectSigma)),
        QCommandLineOption(
            QStringLiteral("min-area"),
            QStringLiteral("Fewest pixels above the threshold for a star (default %1).").arg(kDefaults.minArea),
            QStringLiteral("N"), QString::number(kDefaults.minArea)),
        QCommandLineOption(QStringLiteral("limit"), QStringLiteral("List only the N brightest stars (default: all)."),
                           QStringLiteral("N")),
        QCommandLineOption(QStringLiteral("min-snr"),
                           QStringLiteral("List only stars of at least this signal-to-noise ratio (default: all)."),
                           QStringLiteral("X")),
        QCommandLineOption(QStringLiteral("summary"),
                           QStringLiteral("Write one line per input (shooting data, size, stars found, median FWHM "
                                          "and roundness, sky background and noise, time or the error) to a .csv "
                                          "file; Ctrl+C finishes the files in progress, writes it and exits with 130."),
                           QStringLiteral("PATH.csv")),
        QCommandLineOption(QStringLiteral("j"), QStringLiteral("Process up to N files at once (default: the cores)."),
                           QStringLiteral("N")),
        QCommandLineOption(QStringLiteral("quiet"), QStringLiteral("No progress line on a terminal.")),
    });
    parser.addOptions(toneOptions());
    parser.addOptions(solveOptions());
}

// A real number option within lo..hi.
double realOption(const QCommandLineParser& parser, const QString& name, double lo, double hi) {
    // The text is trimmed first. Non-numbers and infinities are rejected, and both bounds are
    // inclusive: --sigma 0.5 passes, while 0.4 throws "out of range (0.5..1000)".
    const QString text = parser.value(name);
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v)) throw UsageError{Words::tr("--%1: '%2' is not a number").arg(name, text)};
    if (v < lo || v > hi)
        throw UsageError{Words::tr("--%1: %2 is out of range (%3..%4)").arg(name, text).arg(lo).arg(hi)};
    return v;
}

StarsCommand parseStarsCommand(QCommandLineParser& parser, const QStringList& args) {
    StarsCommand command;
    QStringList inputs;
    // parseInputs returns false when help is asked for. The command then returns before any option
    // is checked.
    command.help = !parseInputs(parser, args, inputs);
    if (command.help) return command;
    StarsSettings& s = command.settings;
    s.params.detectSigma = realOption(parser, QStringLiteral("sigma"), 0.5, 1000);
    s.params.minArea = intOption(parser, QStringLiteral("min-area"), 1, 100000);
    // Without --limit, limit stays 0, which lists every star. When it is given, it must be at
    // least 1.
    if (parser.isSet(QStringLiteral("limit"))) s.limit = intOption(parser, QStringLiteral("limit"), 1, 1000000000);
    // Without --min-snr, minSnr stays 0.
    if (parser.isSet(QStringLiteral("min-snr"))) s.minSnr = realOption(parser, QStringLiteral("min-snr"), 0, 1e9);
    command.jobs = jobsOption(parser);
    command.quiet = parser.isSet(QStringLiteral("quiet"));
    s.tone = parseTone(parser);
    s.solve = parseSolveOptions(parser);
    command.summary = parser.value(QStringLiteral("summary"));
    const QString output = parser.value(QStringLiteral("o"));
    // At least one output is required. --summary alone is allowed, and then no star list is
    // written.
    if (output.isEmpty() && command.summary.isEmpty())
        throw UsageError{Words::tr("nothing to write: give -o PATH or --summary PATH.csv")};
    // Each Job starts with only its input. assignListOutputs fills in the list and WCS names and
    // throws UsageError for a path that cannot be used or a clash.
    for (const QString& in : inputs) command.inputs.push_back(Job{in, {}, {}, {}, {}});
    assignListOutputs(command.inputs, output, command.summary, s.solve.wcs);
    return command;
}

QString starsUsage(const QCommandLineParser& parser) { return usageText(parser, QStringLiteral("stars")); }

}  // namespace

// Exit codes: a bad option prints the reason and the usage and returns 2, help returns 0, a
// missing solver returns 2. After the batch, the summary is written, then an interrupt returns 130
// and any failure returns 1.
int runStars(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    addStarsOptions(parser);
    StarsCommand command;
    try {
        command = parseStarsCommand(parser, args);
    } catch (const UsageError& e) {
        printErr(QStringLiteral("nocturo-cli stars: %1").arg(e.message));
        printErr(starsUsage(parser));
        return 2;
    }
    if (command.help) {
        printOut(starsUsage(parser));
        return 0;
    }
    const StarsSettings& s = command.settings;
    if (!solverReady(s.solve, QStringLiteral("stars"))) return 2;
    const int n = static_cast<int>(command.inputs.size());
    // The task ignores the input's index; the batch supplies the threads each picture may use.
    const InputTask task = [&s](const Job& job, int, int threadsPerPicture, Result& r) {
        catalogueOne(job, s, threadsPerPicture, r);
    };
    // The number of workers is capped at the number of inputs: -j 8 with 3 inputs runs 3.
    BatchOutcome batch = runBatch(command.inputs, task, std::min(command.jobs, n), command.quiet, false);
    releaseUnusedPixelMemory();
    // stopped means Ctrl+C came before every input had finished. An interrupt after the last one
    // still exits 130.
    const bool stopped = interrupted() && batch.finished < n;
    // The summary is saved even after Ctrl+C, covering only batch.finished inputs. Failing to save
    // it turns the exit status into 1, unless the run was interrupted.
    if (!command.summary.isEmpty() && !saveSummary(command.summary, command.inputs, batch.results, batch.finished,
                                                   SummaryKind::Stars, QStringLiteral("stars"), s.solve.enabled))
        batch.anyFailed = true;
    // An interrupt outweighs failures: it returns 130 even when an input failed.
    if (interrupted()) {
        printInterrupted(QStringLiteral("stars"), stopped, batch.finished, n);
        return 130;
    }
    return batch.anyFailed ? 1 : 0;
}
