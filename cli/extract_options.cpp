/*
 * Builds the option set of the extract command and turns a parsed command line into an
 * ExtractCommand. addExtractOptions must register the options on the parser first;
 * parseExtractCommand then parses args through parseInputs, returns early on --help, reads every
 * setting through readSettings, makes one Job per input and lets assignOutputs fill and check
 * their output paths. Every bad value throws UsageError with a message naming the option, so
 * nothing half-read is returned. intOption, jobsOption, parseInputs, toneOptions, parseTone and
 * usageText are public as well.
 */
#include "extract_options.h"

#include "console.h"
#include "output_plan.h"
#include "sky_solve.h"

#include "common/defaults.h"
#include "common/int_parse.h"
#include "extract/processing.h"

#include <QList>
#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <optional>
#include <thread>

namespace nocturo::cli {

namespace {

// The combo boxes take any 32-bit integer: so do these.
int anyIntOption(const QCommandLineParser& parser, const QString& name) {
    // With the full int range as bounds, the range check in intOption cannot fail here, so only
    // text that is not an integer throws.
    return intOption(parser, name, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
}

// "original" sets specified to false and returns kBlack. A match such as "#FF8000" sets it to true
// and gives makeColor(255, 128, 0). Anything else, such as "#fff" or "red", throws before
// specified is touched.
ColorValue parseBackground(const QString& text, bool& specified) {
    if (text == QLatin1String("original")) {
        specified = false;
        return kBlack;
    }
    // Static, so the pattern is compiled once. Hex digits of either case are accepted.
    static const QRegularExpression hex(QStringLiteral("^#([0-9A-Fa-f]{2})([0-9A-Fa-f]{2})([0-9A-Fa-f]{2})$"));
    const QRegularExpressionMatch m = hex.match(text);
    if (!m.hasMatch())
        throw UsageError{Words::tr("--background: '%1' is neither 'original' nor a colour #RRGGBB").arg(text)};
    specified = true;
    return makeColor(m.captured(1).toInt(nullptr, 16), m.captured(2).toInt(nullptr, 16),
                     m.captured(3).toInt(nullptr, 16));
}

// Exactly four comma-separated integers L,T,R,B, with both ends inclusive. "10,20,12,40" is 3 x 21
// pixels and passes; "10,20,11,40" is only 2 pixels wide and throws.
ProcRect parseRange(const QString& text) {
    const QStringList parts = text.split(u',');
    if (parts.size() != 4) throw UsageError{Words::tr("--rect: '%1' is not L,T,R,B").arg(text)};
    int v[4];
    for (int i = 0; i < 4; ++i) {
        const std::optional<int> n = tryParseInt(parts[i]);
        if (!n) throw UsageError{QStringLiteral("--rect: %1").arg(ConversionError(parts[i]).message())};
        v[i] = *n;
    }
    // Only the order of the corners and their signs are checked here, not whether they lie inside
    // any picture.
    if (v[0] < 0 || v[1] < 0 || v[2] < v[0] || v[3] < v[1])
        throw UsageError{Words::tr("--rect: %1 needs 0 <= L <= R and 0 <= T <= B").arg(text)};
    // A dragged range smaller than this runs no operation in the window either.
    if (v[2] - v[0] + 1 <= 2 || v[3] - v[1] + 1 <= 2)
        throw UsageError{Words::tr("--rect: %1 is smaller than 3 x 3 pixels").arg(text)};
    return rangeRect(v[0], v[1], v[2], v[3]);
}

// An option with a number N whose default the help names.
QCommandLineOption numberOption(const char* name, const char* description, const char* valueName, int fallback) {
    // The description must contain %1, which is filled with the fallback. The fallback also
    // becomes the default value, so parser.value returns it when the option is absent;
    // readSettings therefore reads these options without checking isSet.
    return QCommandLineOption(QString::fromLatin1(name), QString::fromUtf8(description).arg(fallback),
                              QString::fromLatin1(valueName), QString::number(fallback));
}

// What is drawn and how the picture is loaded for it.
QList<QCommandLineOption> drawOptions() {
    // rect and long-side have no default value, which is why readSettings reads them only when
    // they are set. background defaults to "original".
    return {
        numberOption("threshold", "Threshold (default %1).", "N", kDefaultThreshold),
        numberOption("brightness", "Brightness + in percent (default %1).", "N", kDefaultBrightnessPercent),
        numberOption("saturation", "Saturation ± in percent (default %1).", "N", kDefaultSaturationPercent),
        QCommandLineOption(QStringLiteral("no-enlarge"), QStringLiteral("Do not enlarge bright stars.")),
        QCommandLineOption(QStringLiteral("background"),
                           QStringLiteral("original (default: draw over the original) or #RRGGBB "
                                          "(the specified colour)."),
                           QStringLiteral("original|#RRGGBB"), QStringLiteral("original")),
        QCommandLineOption(QStringLiteral("background-only"),
                           QStringLiteral("The full-picture draw with a button other than the left one: "
                                          "star pixels are left alone.")),
        QCommandLineOption(QStringLiteral("rect"),
                           QStringLiteral("A range draw over L..R x T..B (inclusive, at least 3 x 3) instead of the "
                                          "whole picture."),
                           QStringLiteral("L,T,R,B")),
        QCommandLineOption(QStringLiteral("long-side"),
                           QStringLiteral("Load scaled so that the long side has N pixels (below 100: 100)."),
                           QStringLiteral("N")),
        QCommandLineOption(QStringLiteral("strip"),
                           QStringLiteral("The shooting-data strip under pictures with a shooting date (default).")),
        QCommandLineOption(QStringLiteral("no-strip"), QStringLiteral("No shooting-data strip.")),
    };
}

// What else is written, and how the batch runs.
QList<QCommandLineOption> writeAndRunOptions() {
    // mark, stars and summary have no default, so their value is empty when absent, which
    // targetsOf and checkSummaryPath take as nothing to write. quality has its default through
    // numberOption.
    return {
        QCommandLineOption(QStringLiteral("mark"),
                           QStringLiteral("Also write the mark image as PNG (one input: a file; several: an existing "
                                          "folder, INPUT-name-mark.png)."),
                           QStringLiteral("PATH")),
        numberOption("quality", "JPEG quality 1..100 (default %1).", "Q", kStandardJpegQuality),
        QCommandLineOption(QStringLiteral("invert"), QStringLiteral("Write the picture with inverted colours.")),
        QCommandLineOption(QStringLiteral("time"),
                           QStringLiteral("Per-phase times on stderr: decode, extract, enlarge, count, encode (ms).")),
        QCommandLineOption(QStringLiteral("no-exif"),
                           QStringLiteral("Write the pictures without the input's EXIF data.")),
        QCommandLineOption(QStringLiteral("no-gps"),
                           QStringLiteral("Leave the GPS position out of the EXIF data written.")),
        QCommandLineOption(QStringLiteral("j"), QStringLiteral("Process up to N files at once (default: the cores)."),
                           QStringLiteral("N")),
        QCommandLineOption(QStringLiteral("stars"),
                           QStringLiteral("Also write the counted stars, brightest first (one input: a .csv or .json "
                                          "file; several: an existing folder, INPUT-name-stars.csv)."),
                           QStringLiteral("PATH")),
        QCommandLineOption(QStringLiteral("summary"),
                           QStringLiteral("Write one line per input (shooting data, size, stars, time or the error) to "
                                          "a .csv file; Ctrl+C finishes the files in progress, writes it and exits "
                                          "with 130."),
                           QStringLiteral("PATH.csv")),
        QCommandLineOption(QStringLiteral("frame-quality"),
                           QStringLiteral("Add the star catalogue's figures of each picture as loaded to the summary, "
                                          "after its error column: catalogue_stars, median_fwhm, median_roundness, "
                                          "sky_background, sky_noise (about 2 s more for a 24 MP picture).")),
        QCommandLineOption(QStringLiteral("quiet"), QStringLiteral("No progress line on a terminal.")),
    };
}

// Reads the settings in a fixed order and stops at the first bad option with UsageError. The
// output paths are not read here; parseExtractCommand hands them to assignOutputs.
Settings readSettings(const QCommandLineParser& parser) {
    Settings s;
    s.params.StarThreshold = anyIntOption(parser, QStringLiteral("threshold"));
    s.params.BrightnessPercent = anyIntOption(parser, QStringLiteral("brightness"));
    s.params.SaturationPercent = anyIntOption(parser, QStringLiteral("saturation"));
    s.params.EnlargeBrightStars = !parser.isSet(QStringLiteral("no-enlarge"));
    s.params.ExtractionColor =
        parseBackground(parser.value(QStringLiteral("background")), s.params.SpecifiedColourMode);
    // The mode is stored as the integer 1 or 0.
    s.params.BackgroundOnlyMode = parser.isSet(QStringLiteral("background-only")) ? 1 : 0;
    if (parser.isSet(QStringLiteral("rect"))) s.range = parseRange(parser.value(QStringLiteral("rect")));
    if (parser.isSet(QStringLiteral("long-side"))) {
        s.resize = true;
        // resize is set only when --long-side is given; the value must lie within 1..65500.
        s.longSide = intOption(parser, QStringLiteral("long-side"), 1, 65500);
    }
    // Either flag alone is accepted; --strip alone gives the same result as giving neither.
    if (parser.isSet(QStringLiteral("strip")) && parser.isSet(QStringLiteral("no-strip")))
        throw UsageError{Words::tr("--strip and --no-strip together")};
    s.strip = !parser.isSet(QStringLiteral("no-strip"));
    s.quality = intOption(parser, QStringLiteral("quality"), 1, 100);
    s.invert = parser.isSet(QStringLiteral("invert"));
    s.time = parser.isSet(QStringLiteral("time"));
    s.exif = !parser.isSet(QStringLiteral("no-exif"));
    s.gps = !parser.isSet(QStringLiteral("no-gps"));
    s.jobs = jobsOption(parser);
    s.summary = parser.value(QStringLiteral("summary"));
    s.frameQuality = parser.isSet(QStringLiteral("frame-quality"));
    // The frame figures are only written into the summary, so asking for them without a summary
    // path is a usage error.
    if (s.frameQuality && s.summary.isEmpty()) throw UsageError{Words::tr("--frame-quality needs --summary")};
    s.quiet = parser.isSet(QStringLiteral("quiet"));
    s.tone = parseTone(parser);
    s.solve = parseSolveOptions(parser);
    return s;
}

}  // namespace

// --tone defaults to "auto", so parser.value("tone") is "auto" even when the option is absent;
// --linear is a plain flag.
QList<QCommandLineOption> toneOptions() {
    return {
        QCommandLineOption(QStringLiteral("tone"),
                           QStringLiteral("How linear or high-bit-depth pictures (FITS, RAW, 16-bit and float TIFF) "
                                          "become 8 bits: auto (the stretch for dark linear data, default), stretch "
                                          "(always the automatic stretch) or linear (the range scaled onto 0..255)."),
                           QStringLiteral("MODE"), QStringLiteral("auto")),
        QCommandLineOption(QStringLiteral("linear"), QStringLiteral("The same as --tone linear.")),
    };
}

// lupdate loses its way at this function's formats:: return type: the context is spelled out.
formats::ToneMapping parseTone(const QCommandLineParser& parser) {
    // Trimmed and lower-cased, so " Stretch " is read as stretch.
    const QString mode = parser.value(QStringLiteral("tone")).trimmed().toLower();
    formats::ToneMapping tone = formats::ToneMapping::Auto;
    if (mode == QLatin1String("stretch"))
        tone = formats::ToneMapping::Stretch;
    else if (mode == QLatin1String("linear"))
        tone = formats::ToneMapping::Linear;
    else if (mode != QLatin1String("auto"))
        throw UsageError{QCoreApplication::translate("nocturo::cli", "--tone: '%1' is none of auto, stretch, linear")
                             .arg(parser.value("tone"))};
    // isSet, not the value, decides whether the two options clash. "--linear" alone gives Linear
    // even though the tone value is the default "auto"; "--linear --tone linear" is accepted;
    // "--linear --tone auto" throws.
    if (parser.isSet(QStringLiteral("linear"))) {
        if (parser.isSet(QStringLiteral("tone")) && tone != formats::ToneMapping::Linear)
            throw UsageError{QCoreApplication::translate("nocturo::cli", "--linear and --tone %1 together").arg(mode)};
        tone = formats::ToneMapping::Linear;
    }
    return tone;
}

// The order of the addOptions calls is the order in which the help lists the options.
void addExtractOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription(
        QStringLiteral("Star extraction of pictures (JPEG, PNG, TIFF, camera RAW, HEIF, FITS), as the\n"
                       "full-picture draw of the main window does it.\n"
                       "Prints \"INPUT: stars: N\" for each input; with one input the last line is \"stars: N\".\n"
                       "Exit status: 0 all processed, 1 an input failed, 2 bad options (or --solve without\n"
                       "astrometry.net). A picture whose sky is not identified counts as processed."));
    // parseInputs tests this option through isSet("help").
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("INPUT"), QStringLiteral("Pictures"), QStringLiteral("INPUT..."));
    parser.addOption(QCommandLineOption(
        {QStringLiteral("o"), QStringLiteral("output")},
        QStringLiteral("One input: the output file (.png lossless, .jpg/.jpeg baseline JPEG at "
                       "--quality), carrying the input's EXIF data. Several inputs: an existing folder "
                       "(INPUT-name.png)."),
        QStringLiteral("PATH")));
    parser.addOptions(drawOptions());
    parser.addOptions(toneOptions());
    parser.addOptions(writeAndRunOptions());
    parser.addOptions(solveOptions());
}

// Text that is not an integer and an out-of-range number give different messages. For example,
// "--quality 0" fails the range check with "(1..100)".
int intOption(const QCommandLineParser& parser, const QString& name, int lo, int hi) {
    const QString text = parser.value(name);
    const std::optional<int> v = tryParseInt(text);
    if (!v) throw UsageError{QStringLiteral("--%1: %2").arg(name, ConversionError(text).message())};
    if (*v < lo || *v > hi)
        throw UsageError{Words::tr("--%1: %2 is out of range (%3..%4)").arg(name).arg(*v).arg(lo).arg(hi)};
    return *v;
}

int jobsOption(const QCommandLineParser& parser) {
    // hardware_concurrency may return 0 when the count is unknown; the max with 1u keeps the
    // default at least 1.
    const int cores = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    return parser.isSet(QStringLiteral("j")) ? intOption(parser, QStringLiteral("j"), 1, 1024) : cores;
}

bool parseInputs(QCommandLineParser& parser, const QStringList& args, QStringList& inputs) {
    // Unknown options and missing values come back as Qt's own error text.
    if (!parser.parse(args)) throw UsageError{parser.errorText()};
    // --help is checked before the inputs, so it works without any INPUT.
    if (parser.isSet(QStringLiteral("help"))) return false;
    inputs = parser.positionalArguments();
    if (inputs.isEmpty()) throw UsageError{Words::tr("no INPUT given")};
    return true;
}

ExtractCommand parseExtractCommand(QCommandLineParser& parser, const QStringList& args) {
    ExtractCommand command;
    QStringList inputs;
    // When help is set, settings and jobs stay at their defaults.
    command.help = !parseInputs(parser, args, inputs);
    if (command.help) return command;
    // The settings are read before the outputs because assignOutputs needs the summary path and
    // the --wcs value from them.
    command.settings = readSettings(parser);
    // The jobs start with empty output paths; assignOutputs fills them or throws on a bad path or
    // a clash between files.
    for (const QString& in : inputs) command.jobs.push_back(Job{in, {}, {}, {}, {}});
    assignOutputs(command.jobs, parser.value(QStringLiteral("o")), parser.value(QStringLiteral("mark")),
                  parser.value(QStringLiteral("stars")), command.settings.summary, command.settings.solve.wcs);
    return command;
}

QString usageText(const QCommandLineParser& parser, const QString& command) {
    QString text = parser.helpText();
    // The program name sits between "Usage: " (7 characters) and " [options]". For example,
    // "Usage: X [options] INPUT..." becomes "Usage: nocturo-cli extract [options] INPUT...". Text
    // without that prefix, or without " [options]", is returned unchanged.
    const qsizetype options = text.indexOf(QStringLiteral(" [options]"));
    if (text.startsWith(QStringLiteral("Usage: ")) && options > 0)
        text.replace(7, options - 7, QStringLiteral("nocturo-cli ") + command);
    return text;
}

}  // namespace nocturo::cli
