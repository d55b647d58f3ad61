#include "catalogue/catalogue.h"

#include "catalogue/detection.h"
#include "catalogue/measurement.h"
#include "catalogue/sky_background.h"
#include "common/other_core.h"

#include <algorithm>
#include <optional>

namespace nocturo::catalogue {

Catalogue BuildCatalogue(const WorkImage& image, const CatalogueParams& asked) {
    Catalogue result;
    if (image.isNull()) return result;
    CatalogueParams params = asked;
    // Below the cut-off one thread does it all (at 1 to 2 MP one thread was as fast or faster: the
    // second one starts three times); the bands never change the result.
    params.useBothCores =
        asked.useBothCores && static_cast<std::int64_t>(image.width()) * image.height() >= kOtherCorePixels;
    const SkyMesh sky(image, params);
    const Detections found = detectSources(findSignificantPixels(image, sky, params), params);

    const MeasureContext context{image, found.labels, sky, params};
    const MeasuredStars measured = measureDetections(context, found.list);
    std::vector<CatalogueStar> stars;
    stars.reserve(measured.stars.size());
    for (std::size_t k = 0; k < measured.stars.size(); ++k) {
        if (measured.stars[k]) stars.push_back(*measured.stars[k]);
        if (measured.companions[k]) stars.push_back(*measured.companions[k]);
    }

    // Glow, nebulae and the sky along a dark edge pass the threshold as wide blobs; a star is about
    // as wide as the frame's typical star unless it is saturated.
    const double typical = measured.typicalFwhm;
    if (typical > 0.0 && params.maxFwhmRatio > 0.0)
        std::erase_if(stars, [&](const CatalogueStar& s) {
            return (s.flags & kStarSaturated) == 0 && s.fwhm > params.maxFwhmRatio * typical;
        });
    std::sort(stars.begin(), stars.end(), [](const CatalogueStar& a, const CatalogueStar& b) {
        return a.flux > b.flux || (a.flux == b.flux && (a.y < b.y || (a.y == b.y && a.x < b.x)));
    });

    std::vector<double> fwhms, roundness;
    for (const CatalogueStar& s : stars)
        if (clean(s)) {
            fwhms.push_back(s.fwhm);
            roundness.push_back(s.roundness);
        }
    result.summary.count = static_cast<int>(stars.size());
    result.summary.medianFwhm = medianOf(fwhms);
    result.summary.medianRoundness = medianOf(roundness);
    result.summary.background = sky.medianLevel();
    result.summary.noise = sky.medianNoise();
    result.stars = std::move(stars);
    return result;
}

std::vector<CatalogueStar> FindStars(const WorkImage& image, const CatalogueParams& params) {
    return BuildCatalogue(image, params).stars;
}

}  // namespace nocturo::catalogue
