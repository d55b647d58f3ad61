// The command line of nocturo-cli extract: its options and their help, and what they ask for.
#pragma once

#include "extract_file.h"

#include "formats/astro_stretch.h"

#include <QCommandLineParser>
#include <QStringList>

#include <vector>

namespace nocturo::cli {

// Everything a run needs from the command line.
struct ExtractCommand {
    bool help = false;  // --help: nothing else was read
    Settings settings;
    std::vector<Job> jobs;
};

// The description, the inputs and every option, in the order the help lists them.
void addExtractOptions(QCommandLineParser& parser);
// Reads args (argv[0] first) with a parser set up by addExtractOptions; throws UsageError.
ExtractCommand parseExtractCommand(QCommandLineParser& parser, const QStringList& args);
// An integer option within lo..hi; throws UsageError naming the option otherwise.
int intOption(const QCommandLineParser& parser, const QString& name, int lo, int hi);
// The -j option (1..1024); one job per core when it is not given.
int jobsOption(const QCommandLineParser& parser);
// Parses args (argv[0] first) into the parser and returns the inputs; false, with nothing else read,
// when --help was given. Throws UsageError for bad options and when no INPUT is given.
bool parseInputs(QCommandLineParser& parser, const QStringList& args, QStringList& inputs);
// --tone MODE and --linear, shared by extract and stars: how linear or high-bit-depth data of
// formats beyond JPEG become 8 bits.
QList<QCommandLineOption> toneOptions();
// The tone asked for (Auto when neither option is given); throws UsageError for a bad MODE.
formats::ToneMapping parseTone(const QCommandLineParser& parser);
// The parser's help with the usage line naming the command as it is typed (nocturo-cli <command>).
QString usageText(const QCommandLineParser& parser, const QString& command = QStringLiteral("extract"));

}  // namespace nocturo::cli
