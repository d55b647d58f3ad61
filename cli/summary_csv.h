// The summary of a batch: one CSV line per input, with its shooting data, size, stars and time or
// its error.
#pragma once

#include "extract_file.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace nocturo::cli {

// The header and the first `rows` inputs, UTF-8.
QByteArray summaryCsv(const std::vector<Job>& jobs, const std::vector<Result>& results, int rows);
// Writes the summary of the first `rows` inputs to path, replacing the file atomically; on failure
// says why on stderr and returns false.
bool saveSummary(const QString& path, const std::vector<Job>& jobs, const std::vector<Result>& results, int rows);

}  // namespace nocturo::cli
