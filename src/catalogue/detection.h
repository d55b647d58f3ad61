// Detection: the sky-subtracted luminance, its Gaussian matched filter in units of its own noise,
// and the connected regions above the threshold, split where one region holds two real peaks.
#pragma once

#include "catalogue/catalogue.h"
#include "catalogue/sky_background.h"

#include <cstdint>
#include <cstddef>
#include <memory>
#include <vector>

namespace nocturo::catalogue {

// Zeroed memory straight from the system. In huge pages (where the system allows) a plane that is
// written whole faults in 2 MB at a time rather than 4 KB; a sparse one is better off without.
struct MappedDeleter {
    std::size_t bytes = 0;
    void operator()(void* p) const noexcept;
};
void* mapZeroed(std::size_t bytes, bool hugePages);

// The per-pixel planes of one picture, zeroed by the system so that pages no detection reaches
// are never written.
struct DetectionPlanes {
    int width = 0;
    int height = 0;
    std::unique_ptr<float[], MappedDeleter> significance;        // matched-filtered signal over its noise
    std::unique_ptr<std::int32_t[], MappedDeleter> labels;  // > 0 the detection's id, 0 none, < 0 rejected
};

struct Detection {
    std::int32_t id = 0;  // the label of its pixels
    int peakX = 0;        // the pixel of highest significance
    int peakY = 0;
    float peakSignificance = 0.0f;
    int left = 0, top = 0, right = 0, bottom = 0;  // inclusive bounding box of its pixels
    int pixels = 0;
    bool blended = false;
};

// Luminance minus the sky for one row of BGR pixels; ground (far below the sky) counts as zero.
void signalRow(const std::uint8_t* bgr, const float* level, const float* noise, int width, float groundSigma,
               float* out);

DetectionPlanes makePlanes(const WorkImage& image, const SkyMesh& sky, const CatalogueParams& params);

// Finds the regions of the significance plane above params.detectSigma (8-connected, at least
// params.minArea pixels) and splits them by persistence: a peak stays a source of its own when it
// rises above the saddle joining it to a higher peak by params.deblendSigma and by
// params.deblendContrast of its own height; lower peaks join the higher one. Writes the labels.
std::vector<Detection> detectSources(DetectionPlanes& planes, const CatalogueParams& params);

}  // namespace nocturo::catalogue
