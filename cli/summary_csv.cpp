/*
 * Builds the batch summary as CSV text and writes it to a file. Each column is an entry in a
 * static table: a header name and a function that formats one Result. columnsOf picks and orders
 * the tables by summary kind and the solve flag. summaryCsv writes a header, then one line for
 * each of the first rows inputs: the input's path, then one cell per column. The one column
 * without a function holds the error text. saveSummary passes the UTF-8 bytes to writeOutputFile
 * and reports a failure on stderr.
 */
#include "summary_csv.h"

#include "console.h"

#include "common/output_file.h"

#include <QStringList>

namespace nocturo::cli {

namespace {

// Quotes only when the text holds a comma, quote, LF or CR, doubling inner quotes: say "hi", x
// becomes "say ""hi"", x". Any other text is returned unchanged.
QString csvField(const QString& text) {
    if (!text.contains(u',') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r')) return text;
    QString quoted = text;
    quoted.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

// An absent value gives an empty cell; a present one is formatted by decimalText.
QString opt(const std::optional<double>& v) { return v ? decimalText(*v) : QString(); }

// A column: its header and its value for an input that was processed.
struct Column {
    const char* name;
    // Captureless lambdas in the tables convert to this plain function pointer; a null pointer
    // marks the error column, which summaryCsv fills itself.
    QString (*value)(const Result& r);
};

// Reads the named double from the catalogue summary in fixed-point with the given decimals, so a
// medianFwhm of 2.34567 at 3 gives "2.346". Without a frame summary the cell is empty.
QString frameValue(const Result& r, double catalogue::FrameSummary::*member, int decimals) {
    return r.frame ? QString::number((*r.frame).*member, 'f', decimals) : QString();
}

// Of these, only camera goes through csvField; the others are numbers or the date text, written as
// they are.
const Column kShooting[] = {
    {"date", [](const Result& r) { return r.facts.dateIso; }},
    {"exposure", [](const Result& r) { return opt(r.facts.exposureSeconds); }},
    {"f_number", [](const Result& r) { return opt(r.facts.fNumber); }},
    {"iso", [](const Result& r) { return r.facts.iso ? QString::number(*r.facts.iso) : QString(); }},
    {"focal_length_mm", [](const Result& r) { return opt(r.facts.focalLengthMm); }},
    {"camera", [](const Result& r) { return csvField(r.facts.camera); }},
    {"width", [](const Result& r) { return QString::number(r.width); }},
    {"height", [](const Result& r) { return QString::number(r.height); }},
};
// star_pixels is the star share written with four decimals.
const Column kExtraction[] = {
    {"stars", [](const Result& r) { return QString::number(r.stars); }},
    {"star_pixels", [](const Result& r) { return QString::number(r.starShare, 'f', 4); }},
};
const Column kPlace[] = {
    {"gps_lat", [](const Result& r) { return r.facts.position ? degreesText(r.facts.position->latitude) : QString(); }},
    {"gps_lon",
     [](const Result& r) { return r.facts.position ? degreesText(r.facts.position->longitude) : QString(); }},
    {"ms", [](const Result& r) { return QString::number(r.ms, 'f', 1); }},
};
// Every quality cell is empty when the result carries no frame summary.
const Column kQuality[] = {
    {"catalogue_stars", [](const Result& r) { return r.frame ? QString::number(r.frame->count) : QString(); }},
    {"median_fwhm", [](const Result& r) { return frameValue(r, &catalogue::FrameSummary::medianFwhm, 3); }},
    {"median_roundness", [](const Result& r) { return frameValue(r, &catalogue::FrameSummary::medianRoundness, 3); }},
    {"sky_background", [](const Result& r) { return frameValue(r, &catalogue::FrameSummary::background, 2); }},
    {"sky_noise", [](const Result& r) { return frameValue(r, &catalogue::FrameSummary::noise, 3); }},
};
// The same as frameValue, for the solved field; empty when the sky was not identified.
QString skyValue(const Result& r, double SolvedField::*member, int decimals) {
    return r.sky ? QString::number((*r.sky).*member, 'f', decimals) : QString();
}

const Column kSky[] = {
    {"ra_center", [](const Result& r) { return skyValue(r, &SolvedField::raCenter, 6); }},
    {"dec_center", [](const Result& r) { return skyValue(r, &SolvedField::decCenter, 6); }},
    {"field_width_deg", [](const Result& r) { return skyValue(r, &SolvedField::widthDeg, 4); }},
    {"field_height_deg", [](const Result& r) { return skyValue(r, &SolvedField::heightDeg, 4); }},
    {"rotation_deg", [](const Result& r) { return skyValue(r, &SolvedField::rotationDeg, 3); }},
    {"arcsec_per_pixel", [](const Result& r) { return skyValue(r, &SolvedField::arcsecPerPixel, 4); }},
};
// The error column sits among the others by its place in this list.
const Column kError = {"error", nullptr};

// N is deduced from the array, so a column added to a table needs no count kept anywhere.
template <std::size_t N>
void append(std::vector<Column>& to, const Column (&from)[N]) {
    to.insert(to.end(), from, from + N);
}

// Extract gives shooting, extraction, place and error; ExtractWithQuality appends quality after
// error so the earlier positions match Extract. Stars puts quality where extraction would be.
// Solve adds sky last. Extract without solve: 8+2+3+1 = 14 columns, 15 fields with file.
std::vector<Column> columnsOf(SummaryKind kind, bool solve) {
    std::vector<Column> columns;
    append(columns, kShooting);
    if (kind != SummaryKind::Stars) append(columns, kExtraction);
    if (kind == SummaryKind::Stars) append(columns, kQuality);
    append(columns, kPlace);
    columns.push_back(kError);
    if (kind == SummaryKind::ExtractWithQuality) append(columns, kQuality);
    if (solve) append(columns, kSky);
    return columns;
}

}  // namespace

// jobs and results are matched by index and must each hold at least rows entries.
QByteArray summaryCsv(const std::vector<Job>& jobs, const std::vector<Result>& results, int rows, SummaryKind kind,
                      bool solve) {
    const std::vector<Column> columns = columnsOf(kind, solve);
    QStringList header{QStringLiteral("file")};
    for (const Column& c : columns) header << QString::fromLatin1(c.name);
    QString out = header.join(u',') + u'\n';
    for (int i = 0; i < rows; ++i) {
        const Result& r = results[static_cast<std::size_t>(i)];
        QStringList f{csvField(jobs[static_cast<std::size_t>(i)].input)};
        for (const Column& c : columns) {
            // A processed input's error cell is solveError, a failed one's error.source().
            // simplified() folds line breaks and whitespace runs into single spaces, keeping the
            // cell on one line. A failed input gets empty cells for every other column.
            if (!c.value)
                f << csvField((r.ok ? r.solveError : r.error.source()).simplified());
            else
                f << (r.ok ? c.value(r) : QString());
        }
        out += f.join(u',') + u'\n';
    }
    return out.toUtf8();
}

bool saveSummary(const QString& path, const std::vector<Job>& jobs, const std::vector<Result>& results, int rows,
                 SummaryKind kind, const QString& command, bool solve) {
    const QByteArray bytes = summaryCsv(jobs, results, rows, kind, solve);
    // An empty reason means the write succeeded; otherwise the message is prefixed with the
    // sub-command, as in "nocturo-cli stars: …".
    const QString reason = writeOutputFile(path, bytes);
    if (reason.isEmpty()) return true;
    printErr(QStringLiteral("nocturo-cli %1: %2")
                 .arg(command, Words::tr("cannot write the summary %1: %2").arg(path, reason)));
    return false;
}

}  // namespace nocturo::cli
