// One input of nocturo-cli extract: load, draw, write its outputs, and what the report and the
// summary need to know about it.
#pragma once

#include "catalogue/catalogue.h"
#include "common/defaults.h"
#include "common/wording.h"
#include "exif/photo_facts.h"
#include "extract/extraction.h"
#include "formats/astro_stretch.h"
#include "solve/plate_solve.h"

#include <QString>

#include <optional>

namespace nocturo::cli {

// One input and where its outputs go.
struct Job {
    QString input;
    QString output;  // empty: no picture written
    QString mark;    // empty: no mark image written
    QString stars;   // empty: no star list written
    QString wcs;     // empty: no WCS written
};

// --solve and what goes with it.
struct SolveSettings {
    bool enabled = false;     // --solve
    int timeoutSeconds = 30;  // --solve-timeout
    QString wcs;              // --wcs: a .wcs file (one input) or a folder; empty: none written
};

struct Settings {
    ExtractionParams params;
    std::optional<ProcRect> range;
    bool resize = false;
    int longSide = 0;
    bool strip = true;
    int quality = kStandardJpegQuality;
    bool invert = false;
    bool time = false;
    bool bareDecode = false;  // --time with one file at a time: also time a bare decode of each
    int jobs = 1;
    QString summary;  // empty: no summary
    bool quiet = false;
    bool exif = true;           // the outputs carry the input's EXIF
    bool gps = true;            // ... with its GPS directory
    bool frameQuality = false;  // --frame-quality: the star catalogue's figures of each picture in the summary
    formats::ToneMapping tone = formats::ToneMapping::Auto;  // --tone: linear data of other formats
    SolveSettings solve;
};

struct Result {
    bool done = false;
    bool ok = false;
    int stars = 0;
    Wording error;  // shown on stderr; its source words go into the summary, which programs read
    QString timing;
    // For the summary.
    PhotoFacts facts;
    int width = 0, height = 0;
    double starShare = 0;  // labelled or marked pixels over all pixels of the picture
    double ms = 0;
    QString warning;  // the picture was written, but without its EXIF
    double decodeMs = 0, drawMs = 0, encodeMs = 0;
    // The star catalogue's figures of the picture as loaded (stars, median FWHM ...), when asked for.
    std::optional<catalogue::FrameSummary> frame;
    // --solve: the field when the sky was identified, else why not (the input itself is processed).
    std::optional<SolvedField> sky;
    QString solveError;
};

// Runs one job into r; throws on a failure. index names the job's scratch file in scratchFolder;
// threadsPerPicture goes to ExtractionParams::threads.
void processOne(const Job& job, const Settings& s, const QString& scratchFolder, int index, int threadsPerPicture,
                Result& r);

}  // namespace nocturo::cli
