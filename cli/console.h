// Text for the terminal, shared by the sub-commands. Always UTF-8: the messages and file names are
// Japanese as often as not, and a C locale (a CI machine, a cron job) must not change the bytes.
#pragma once

#include <QString>

#include <cstdio>

namespace nocturo::cli {

// The text's bytes, nothing added.
void writeText(std::FILE* to, const QString& text);
// One line on stdout, flushed so that it keeps its place among the lines on stderr.
void printOut(const QString& text);
// One line on stderr.
void printErr(const QString& text);

}  // namespace nocturo::cli
