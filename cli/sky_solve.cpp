/*
 * Carries --solve for extract and stars. It parses the options and checks before the batch that
 * the solver can run. For each picture it runs solveStars with the interrupt flag, fills the
 * result's sky or its error, and writes the WCS file. The solved WCS then feeds withSkyColumns,
 * which turns each star's pixel position into ra and dec and appends them to the CSV or JSON bytes
 * the catalogue already produced.
 */
#include "sky_solve.h"

#include "console.h"
#include "extract_options.h"
#include "interrupt.h"
#include "output_plan.h"

#include "common/output_file.h"
#include "common/wording.h"
#include "exif/exif_info.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <cmath>
#include <stdexcept>

namespace nocturo::cli {

namespace {

constexpr int kMaxTimeoutSeconds = 3600;

// A position counts only when the WCS is valid and both results are finite. ra is folded into
// 0..360: -10 becomes 350 and 370 becomes 10.
std::optional<QPointF> skyOf(const Wcs& wcs, const QPointF& at) {
    if (!wcs.valid) return std::nullopt;
    std::optional<QPointF> sky = wcs.pixelToSky(at.x(), at.y());
    if (!sky || !std::isfinite(sky->x()) || !std::isfinite(sky->y())) return std::nullopt;
    double ra = std::fmod(sky->x(), 360.0);
    if (ra < 0) ra += 360.0;
    // Six decimals of 359.9999999 would read 360.000000.
    if (ra >= 360.0 - 5e-7) ra = 0.0;
    return QPointF(ra, sky->y());
}

// The final empty piece left by a trailing newline is dropped, so no empty data row gains ",,".
// The first line is the header and gets ",ra,dec". Every line written ends with a newline.
QByteArray csvWithSky(const QByteArray& list, const std::vector<QPointF>& positions, const Wcs& wcs) {
    QList<QByteArray> lines = list.split('\n');
    if (!lines.isEmpty() && lines.back().isEmpty()) lines.removeLast();
    QByteArray out;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (i == 0) {
            out += ",ra,dec\n";
            continue;
        }
        // Data line i holds the star at position i-1 because the header comes first. Rows without
        // a position get two empty fields.
        const auto row = static_cast<std::size_t>(i - 1);
        const std::optional<QPointF> sky = row < positions.size() ? skyOf(wcs, positions[row]) : std::nullopt;
        out += sky ? QByteArray(",") + QByteArray::number(sky->x(), 'f', 6) + ',' + QByteArray::number(sky->y(), 'f', 6)
                   : QByteArray(",,");
        out += '\n';
    }
    return out;
}

// Element i pairs with position i. Values are rounded to six decimals, so 12.34567891 becomes
// 12.345679. Rows without a position get null for both ra and dec.
QByteArray jsonWithSky(const QByteArray& list, const std::vector<QPointF>& positions, const Wcs& wcs) {
    QJsonArray array = QJsonDocument::fromJson(list).array();
    auto sixDecimals = [](double v) { return std::round(v * 1e6) / 1e6; };
    for (qsizetype i = 0; i < array.size(); ++i) {
        QJsonObject o = array[i].toObject();
        const auto row = static_cast<std::size_t>(i);
        const std::optional<QPointF> sky = row < positions.size() ? skyOf(wcs, positions[row]) : std::nullopt;
        o.insert(QStringLiteral("ra"), sky ? QJsonValue(sixDecimals(sky->x())) : QJsonValue());
        o.insert(QStringLiteral("dec"), sky ? QJsonValue(sixDecimals(sky->y())) : QJsonValue());
        array[i] = o;
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

}  // namespace

QList<QCommandLineOption> solveOptions() {
    return {
        QCommandLineOption(QStringLiteral("solve"),
                           QStringLiteral("Identify the sky of each picture with astrometry.net (Debian packages "
                                          "astrometry.net and astrometry-data-tycho2-10-19) from its catalogued stars: "
                                          "ra and dec (degrees, J2000) as the star lists' last columns, and the "
                                          "field's centre, size, rotation and scale at the summary's end. A picture "
                                          "that is not solved is still processed: its values stay empty and the "
                                          "reason goes to stderr and the summary's error column.")),
        QCommandLineOption(
            QStringLiteral("solve-timeout"),
            QStringLiteral("Give up solving a picture after SECONDS (default 30, up to %1).").arg(kMaxTimeoutSeconds),
            QStringLiteral("SECONDS"), QStringLiteral("30")),
        QCommandLineOption(QStringLiteral("wcs"),
                           QStringLiteral("With --solve, also write the WCS (a FITS header, TAN + SIP) of each solved "
                                          "picture (one input: a .wcs file; several: an existing folder, "
                                          "INPUT-name.wcs)."),
                           QStringLiteral("PATH")),
    };
}

// --wcs and --solve-timeout are rejected without --solve before the timeout is read. The timeout
// goes through intOption within 1..3600, and the option's default text is "30".
SolveSettings parseSolveOptions(const QCommandLineParser& parser) {
    SolveSettings s;
    s.enabled = parser.isSet(QStringLiteral("solve"));
    for (const char* option : {"wcs", "solve-timeout"})
        if (!s.enabled && parser.isSet(QString::fromLatin1(option)))
            throw UsageError{Words::tr("--%1 needs --solve").arg(QString::fromLatin1(option))};
    s.timeoutSeconds = intOption(parser, QStringLiteral("solve-timeout"), 1, kMaxTimeoutSeconds);
    s.wcs = parser.value(QStringLiteral("wcs"));
    return s;
}

// solverMissing is consulted only when --solve is on. An empty reason means ready. Otherwise the
// message reads, for example, "nocturo-cli stars: <reason>".
bool solverReady(const SolveSettings& s, const QString& command) {
    const QString missing = s.enabled ? solverMissing() : QString();
    if (missing.isEmpty()) return true;
    printErr(QStringLiteral("nocturo-cli %1: %2").arg(command, missing));
    return false;
}

SolveHints pictureHints(TExifInfo& exif, const ShotData& shot, int fileWidth, int width, int height) {
    return hintsForPicture(opticsFromExif(exif, fileWidth), shot, width, height);
}

// A failed solve is not an error here: it records the reason in r and returns a default Wcs. The
// caller passes that on as the invalid WCS, which leaves the ra and dec columns empty.
Wcs solveOne(const Job& job, const SolveSettings& s, const std::vector<catalogue::CatalogueStar>& stars, int width,
             int height, const SolveHints& hints, Result& r) {
    SolveOptions options;
    options.timeoutSeconds = s.timeoutSeconds;
    SolveResult solved = solveStars(stars, width, height, hints, options, interruptFlag());
    if (!solved.solved) {
        r.solveError = solved.error;  // a solve that fails always says why
        return {};
    }
    r.sky = solved.field;
    // The WCS file is written only after a success and only when a path was assigned. Failing to
    // write it throws, unlike a failed solve.
    if (!job.wcs.isEmpty()) {
        const QString reason = writeOutputFile(job.wcs, solved.wcs.header);
        if (!reason.isEmpty())
            throw WordedError(Wording::translate("nocturo::cli", "cannot write the WCS %1: %2").arg(job.wcs, reason));
    }
    return std::move(solved.wcs);
}

QByteArray withSkyColumns(const QByteArray& list, bool json, const std::vector<QPointF>& positions, const Wcs& wcs) {
    return json ? jsonWithSky(list, positions, wcs) : csvWithSky(list, positions, wcs);
}

// writeOutputFile returns an empty reason on success. Any other value becomes the thrown message.
void writeStarListFile(const QString& path, const QByteArray& bytes) {
    const QString reason = writeOutputFile(path, bytes);
    if (!reason.isEmpty())
        throw WordedError(Wording::translate("nocturo::cli", "cannot write the star list %1: %2").arg(path, reason));
}

}  // namespace nocturo::cli
