// --solve of extract and stars: which part of the sky each picture shows, found by astrometry.net
// in the batch's workers. Its options, the solve of one picture with its WCS file, and the ra, dec
// columns that the star lists gain.
#pragma once

#include "extract_file.h"

#include "solve/plate_solve.h"

#include <QByteArray>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QList>
#include <QPointF>
#include <QString>

#include <vector>

class TExifInfo;

namespace nocturo::cli {

// --solve, --solve-timeout SECONDS and --wcs PATH, in the order the help lists them.
QList<QCommandLineOption> solveOptions();
// What they ask for; throws UsageError for a bad timeout and for --wcs or --solve-timeout without --solve.
SolveSettings parseSolveOptions(const QCommandLineParser& parser);

// Before a batch: false, with the reason on stderr naming the sub-command, when --solve was asked for
// and solve-field cannot be run (solverMissing).
bool solverReady(const SolveSettings& s, const QString& command);

// The scale the camera's optics give a width x height picture: the focal length and the sensor from exif
// (fileWidth: the file's own width, which the focal plane resolution counts in), else the shooting data's.
SolveHints pictureHints(TExifInfo& exif, const ShotData& shot, int fileWidth, int width, int height);

// Solves one picture from its catalogued stars (pixels of a width x height picture): r.sky when solved,
// else r.solveError with the reason; the WCS goes to job.wcs when solved and one is asked for. Ctrl+C
// cancels the solve. Throws when the WCS file cannot be written; returns the WCS (invalid: not solved).
Wcs solveOne(const Job& job, const SolveSettings& s, const std::vector<catalogue::CatalogueStar>& stars, int width,
             int height, const SolveHints& hints, Result& r);

// A star list (CSV with a header line, or a JSON array of objects) with ra and dec (degrees J2000, six
// decimals) of each row's pixel position added as the last columns; empty fields (JSON: null) when the
// WCS is invalid.
QByteArray withSkyColumns(const QByteArray& list, bool json, const std::vector<QPointF>& positions, const Wcs& wcs);

// Writes a star list's bytes to path, replacing the file atomically; throws naming the path and the reason.
void writeStarListFile(const QString& path, const QByteArray& bytes);

}  // namespace nocturo::cli
