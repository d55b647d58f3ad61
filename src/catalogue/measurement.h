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

// The star of one detection, or nothing when its light does not make a compact positive source.
// Pixels of other detections are replaced by their mirror image through the centre (when that
// pixel is free), so that a neighbour's light is not measured as this star's.
// Asks the memory for the picture around a detection measured soon: its rows are far apart.
void prefetchDetection(const MeasureContext& context, const Detection& detection);

// Buffers that one thread's measurements reuse from star to star.
struct MeasureScratch {
    std::vector<float> value, level, noise;
    std::vector<std::uint8_t> other;
    std::vector<double> weightX, weightY;
};

std::optional<CatalogueStar> measureDetection(const MeasureContext& context, const Detection& detection,
                                              MeasureScratch& scratch);

}  // namespace nocturo::catalogue
