// Text for the terminal, shared by the sub-commands. Always UTF-8: the messages and file names are
// Japanese as often as not, and a C locale (a CI machine, a cron job) must not change the bytes.
#pragma once

#include <QCoreApplication>
#include <QString>

#include <cstdio>

namespace nocturo::cli {

// The command line's own words (its messages, the progress line): written in English, shown in
// Japanese from translations/cli_ja.ts when the language is Japanese. --help never goes through it.
// Words that can reach a summary's error column are Wording::translate("nocturo::cli", ...) instead,
// which keeps the English for the summary.
class Words {
    Q_DECLARE_TR_FUNCTIONS(nocturo::cli)
};

// The text's bytes, nothing added.
void writeText(std::FILE* to, const QString& text);
// One line on stdout, flushed so that it keeps its place among the lines on stderr.
void printOut(const QString& text);
// One line on stderr.
void printErr(const QString& text);

}  // namespace nocturo::cli
