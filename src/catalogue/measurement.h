// Measuring one detection: centroid and shape from adaptive Gaussian-weighted moments (exact for a
// Gaussian star, unbiased by the detection threshold), flux in a circular aperture, and flags.
#pragma once

#include "catalogue/catalogue.h"
#include "catalogue/detection.h"
#include "catalogue/sky_background.h"

#include <cstdint>
#include <optional>
#include <vector>

namespace nocturo::catalogue {

struct MeasureContext {
    const WorkImage& image;
    const LabelMap& labels;
    const SkyMesh& sky;
    const CatalogueParams& params;
};

// Asks the memory for the picture around a detection measured soon: its rows are far apart.
void prefetchDetection(const MeasureContext& context, const Detection& detection);

// A measured star's light as a circular Gaussian, taken off the pixels of the stars beside it.
struct StarModel {
    std::int32_t id = 0;  // the label of its detection
    double x = 0.0, y = 0.0;
    double amplitude = 0.0;  // peak luminance; 0 for a detection that gives no model
    double s2 = 1.0;         // variance
    double reach = 0.0;      // beyond this distance its light is below a tenth of the sky noise
};

// Buffers that one thread's measurements reuse from star to star.
struct MeasureScratch {
    std::vector<float> value, level, noise;
    std::vector<std::uint8_t> other;
    std::vector<double> weightX, weightY, model;
    std::vector<StarModel> neighbours;
};

// The star of one detection, or nothing when its light does not make a compact positive source.
// Pixels of other detections are replaced by their mirror image through the centre (when that
// pixel is free), so that a neighbour's light is not measured as this star's; the light of the
// `neighbours` given is subtracted from every pixel first, their wings outside their detections
// included.
std::optional<CatalogueStar> measureDetection(const MeasureContext& context, const Detection& detection,
                                              MeasureScratch& scratch, const std::vector<StarModel>& neighbours = {});

struct MeasuredStars {
    std::vector<std::optional<CatalogueStar>> stars;       // one per detection, in their order
    std::vector<std::optional<CatalogueStar>> companions;  // the second star of a detection split in two
    double typicalFwhm = 0.0;  // of the first measurement: the median of the clean stars of SNR >= 10
};

// Every detection measured. A star with a measured neighbour close enough for its light to reach
// the star's core is measured again with the neighbours' light subtracted (the neighbours as the
// first measurement found them); a star far longer than the frame's stars may be split into two.
MeasuredStars measureDetections(const MeasureContext& context, const std::vector<Detection>& detections);

// The stars whose shape tells the frame's seeing and focus: unsaturated, alone, inside the picture.
bool clean(const CatalogueStar& star);

}  // namespace nocturo::catalogue
