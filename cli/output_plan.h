// Where nocturo-cli extract writes: the file names of each input's outputs, checked before any
// file is written.
#pragma once

#include "extract_file.h"

#include <QString>

#include <vector>

namespace nocturo::cli {

// A bad option: reported with the usage text, exit status 2.
struct UsageError {
    QString message;
};

enum class OutputKind { None, Png, Jpeg };

// The picture format an output path asks for by its ending.
OutputKind kindOf(const QString& path);

// Output names: one input writes to the given file; several (or a folder given for one) write
// <input name>.png, <input name>-mark.png, <input name>-stars.csv and <input name>.wcs into the
// folder. Empty values: no such output. Throws UsageError for a path that cannot be used, a file
// that would be written twice and an input that would be overwritten.
void assignOutputs(std::vector<Job>& jobs, const QString& output, const QString& mark, const QString& stars,
                   const QString& summary, const QString& wcs = {});

// nocturo-cli stars: -o names the list of the one input (.csv or .json) or a folder that takes
// <input name>.csv for each; job.stars takes the name (and job.wcs that of --wcs). Throws
// UsageError as assignOutputs does.
void assignListOutputs(std::vector<Job>& jobs, const QString& output, const QString& summary, const QString& wcs = {});

}  // namespace nocturo::cli
