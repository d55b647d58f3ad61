// nocturo-cli's use of the star catalogue: the catalogue of a loaded picture (its strip left out),
// the list that `stars` writes, and the work of one input of `stars`.
#pragma once

#include "formats/astro_stretch.h"

#include "extract_file.h"

#include "catalogue/catalogue.h"
#include "common/work_image.h"

#include <QByteArray>
#include <QString>

#include <vector>

namespace nocturo::cli {

// The catalogue of the top pictureHeight rows of image: the shooting-data strip under a loaded
// picture is no sky, and its white and its letters would be taken for stars.
catalogue::Catalogue cataloguePicture(const WorkImage& image, int pictureHeight,
                                      const catalogue::CatalogueParams& params);

// A star's flags as letters: S saturated, E at the edge, B split from a blend; empty for none.
QString flagLetters(std::uint32_t flags);

// The list as CSV (header x,y,flux,peak,fwhm,roundness,angle,snr,background,pixels,flags; "." as the
// decimal mark) or as a JSON array of objects with the same names, in the given order.
QByteArray catalogueCsv(const std::vector<catalogue::CatalogueStar>& stars);
QByteArray catalogueJson(const std::vector<catalogue::CatalogueStar>& stars);

// What `stars` does with each input.
struct StarsSettings {
    catalogue::CatalogueParams params;
    int limit = 0;        // the brightest this many stars are listed; 0: all
    double minSnr = 0.0;  // stars of a lower signal-to-noise ratio are left out of the list
    formats::ToneMapping tone = formats::ToneMapping::Auto;  // --tone: linear data of other formats
    SolveSettings solve;                                     // --solve: ra, dec columns and the field
};

// One input of `stars`: its shooting data, the decode, the catalogue, and the list written to
// job.stars (when set) through an output file that is whole or absent; with --solve the sky of the
// catalogue's stars first. Throws on a failure.
void catalogueOne(const Job& job, const StarsSettings& s, int threadsPerPicture, Result& r);

}  // namespace nocturo::cli
