// The summary of a batch: one CSV line per input, with its shooting data, size, stars and time or
// its error.
#pragma once

#include "extract_file.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace nocturo::cli {

// Which columns a summary has. Extract: file, the shooting data and size, the extraction's stars
// and star_pixels, gps_lat, gps_lon, ms, error; with quality the star catalogue's figures
// (catalogue_stars, median_fwhm, median_roundness, sky_background, sky_noise) follow error, so that
// the columns before keep their places. Stars (nocturo-cli stars): file, the shooting data and
// size, the catalogue's figures, gps_lat, gps_lon, ms, error.
// With solve (--solve) the field's ra_center, dec_center, field_width_deg, field_height_deg,
// rotation_deg and arcsec_per_pixel come last, empty for a picture whose sky was not identified,
// whose error column then says why.
enum class SummaryKind { Extract, ExtractWithQuality, Stars };

// The header and the first `rows` inputs, UTF-8. A failed input has its file and error only.
QByteArray summaryCsv(const std::vector<Job>& jobs, const std::vector<Result>& results, int rows,
                      SummaryKind kind = SummaryKind::Extract, bool solve = false);
// Writes the summary of the first `rows` inputs to path, replacing the file atomically; on failure
// says why on stderr (naming the sub-command) and returns false.
bool saveSummary(const QString& path, const std::vector<Job>& jobs, const std::vector<Result>& results, int rows,
                 SummaryKind kind = SummaryKind::Extract, const QString& command = QStringLiteral("extract"),
                 bool solve = false);

}  // namespace nocturo::cli
