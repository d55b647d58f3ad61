/*
 * Turns one input of `stars` into its star list. catalogueOne reads the shooting data, decodes the
 * picture, builds the catalogue, solves the sky when asked, and writes the filtered list through
 * writeList. The CSV and JSON writers share kFields, so both formats carry the same fields with
 * the same decimals. writeList chooses the format by the file's suffix and, with --solve, appends
 * ra and dec computed from each listed star's x and y.
 */
#include "star_catalogue.h"

#include "sky_solve.h"

#include "common/jpeg_codec.h"
#include "common/output_file.h"
#include "exif/exif_info.h"
#include "exif/photo_facts.h"
#include "exif/shot_data.h"
#include "formats/picture_decoder.h"
#include "input/picture_loader.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace nocturo::cli {

using catalogue::CatalogueStar;

// When pictureHeight covers the whole image, no copy is made. Otherwise only the top rows are
// copied into a new image of the same width. A negative height gives zero rows.
catalogue::Catalogue cataloguePicture(const WorkImage& image, int pictureHeight,
                                      const catalogue::CatalogueParams& params) {
    if (pictureHeight >= image.height()) return catalogue::BuildCatalogue(image, params);
    WorkImage picture(image.width(), std::max(pictureHeight, 0));
    picture.copyBlockFrom(image, 0, 0, picture.width(), picture.height());
    return catalogue::BuildCatalogue(picture, params);
}

// The letters always come in the order S, E, B: a saturated star split from a blend reads "SB".
QString flagLetters(std::uint32_t flags) {
    QString letters;
    if (flags & catalogue::kStarSaturated) letters += u'S';
    if (flags & catalogue::kStarEdge) letters += u'E';
    if (flags & catalogue::kStarBlended) letters += u'B';
    return letters;
}

namespace {

// The fields of a star with the decimals each is written with.
struct Field {
    const char* name;
    double CatalogueStar::*member;
    int decimals;
};

// This order sets the order of the columns, and each entry sets its field's decimals. pixels and
// flags follow in both formats, as a whole number and as letters.
constexpr Field kFields[] = {
    {"x", &CatalogueStar::x, 3},
    {"y", &CatalogueStar::y, 3},
    {"flux", &CatalogueStar::flux, 1},
    {"peak", &CatalogueStar::peak, 1},
    {"fwhm", &CatalogueStar::fwhm, 3},
    {"roundness", &CatalogueStar::roundness, 3},
    {"angle", &CatalogueStar::angle, 1},
    {"snr", &CatalogueStar::snr, 1},
    {"background", &CatalogueStar::background, 2},
};

}  // namespace

QByteArray catalogueCsv(const std::vector<CatalogueStar>& stars) {
    QString out;
    for (const Field& f : kFields) out += QLatin1String(f.name) + u',';
    out += QStringLiteral("pixels,flags\n");
    for (const CatalogueStar& s : stars) {
        // Fixed decimals per field, so an x of 12.3456 is written as 12.346. The flag letters
        // contain no comma, so no field needs quoting.
        for (const Field& f : kFields) out += QString::number(s.*f.member, 'f', f.decimals) + u',';
        out += QString::number(s.pixels) + u',' + flagLetters(s.flags) + u'\n';
    }
    return out.toLatin1();
}

QByteArray catalogueJson(const std::vector<CatalogueStar>& stars) {
    QJsonArray array;
    for (const CatalogueStar& s : stars) {
        QJsonObject o;
        for (const Field& f : kFields) {
            // JSON numbers are rounded to the same decimals as the CSV: a flux of 1234.567 with
            // one decimal becomes 1234.6.
            const double scale = std::pow(10.0, f.decimals);
            o.insert(QLatin1String(f.name), std::round(s.*f.member * scale) / scale);
        }
        o.insert(QStringLiteral("pixels"), s.pixels);
        o.insert(QStringLiteral("flags"), flagLetters(s.flags));
        array.append(o);
    }
    return QJsonDocument(array).toJson(QJsonDocument::Indented);
}

namespace {

// The stars the options keep, brightest first as the catalogue gives them.
std::vector<CatalogueStar> listed(std::vector<CatalogueStar> stars, const StarsSettings& s) {
    // The snr filter runs before the limit, so --limit 10 --min-snr 5 lists the ten brightest
    // among the stars at 5 or above.
    std::erase_if(stars, [&](const CatalogueStar& star) { return star.snr < s.minSnr; });
    if (s.limit > 0 && stars.size() > static_cast<std::size_t>(s.limit))
        stars.resize(static_cast<std::size_t>(s.limit));
    return stars;
}

// sky: --solve's WCS (invalid when not solved) for the ra, dec columns; null: no such columns.
void writeList(const QString& path, const std::vector<CatalogueStar>& stars, const Wcs* sky) {
    // The suffix test ignores case, so .JSON also gives JSON. Any other ending gives CSV.
    const bool json = QFileInfo(path).suffix().toLower() == QLatin1String("json");
    QByteArray bytes = json ? catalogueJson(stars) : catalogueCsv(stars);
    // Positions are taken from the filtered stars, so row i of the list pairs with positions[i].
    if (sky) {
        std::vector<QPointF> positions;
        positions.reserve(stars.size());
        for (const CatalogueStar& star : stars) positions.emplace_back(star.x, star.y);
        bytes = withSkyColumns(bytes, json, positions, *sky);
    }
    writeStarListFile(path, bytes);
}

}  // namespace

void catalogueOne(const Job& job, const StarsSettings& s, int threadsPerPicture, Result& r) {
    QElapsedTimer clock;
    clock.start();
    TExifInfo exif;
    const ShotData shot = readPictureShotData(exif, job.input);
    r.facts = ReadPhotoFacts(exif);
    // The loader's decoder and checks; only the picture itself is needed, not the draw's images.
    const WorkImage picture = decodedByFormats(job.input) ? formats::decodePictureFile(job.input, {s.tone, 0}).image
                                                          : jpeg::decodeFile(job.input);
    r.width = picture.width();
    r.height = picture.height();
    catalogue::CatalogueParams params = s.params;
    // Both cores are used unless the batch gives exactly one thread per picture.
    params.useBothCores = threadsPerPicture != 1;
    const catalogue::Catalogue found = catalogue::BuildCatalogue(picture, params);
    r.stars = found.summary.count;
    r.frame = found.summary;
    Wcs sky;
    // The solve uses every star found, not the filtered list. The picture's own width is passed as
    // the file width for the focal plane resolution.
    if (s.solve.enabled)
        sky = solveOne(job, s.solve, found.stars, r.width, r.height,
                       pictureHints(exif, shot, r.width, r.width, r.height), r);
    // The list is written after the solve so its columns can use the WCS. An unsolved picture
    // passes an invalid WCS, which gives empty columns; without --solve, null means no columns at
    // all.
    if (!job.stars.isEmpty()) writeList(job.stars, listed(found.stars, s), s.solve.enabled ? &sky : nullptr);
    // r.ok is set only here, so any throw above leaves the input counted as failed.
    r.ms = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    r.ok = true;
}

}  // namespace nocturo::cli
