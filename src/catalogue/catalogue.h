// The star catalogue: a second, independent way to find stars, beside the extraction's marks and
// count (which stay what the window draws). It models the sky background and its noise, detects
// compact sources in the matched-filtered picture and measures each one.
//
// Luminance is the plain sum of the three channels (0..765), so that a star's flux is the light
// of all channels and a grey pixel weighs the same in any colour.
#pragma once

#include "common/work_image.h"

#include <cstdint>
#include <vector>

namespace nocturo::catalogue {

struct CatalogueParams {
    int meshSize = 64;           // side of a background box in pixels
    int meshFilter = 3;          // median filter over the mesh of boxes (1 = none)
    double meshFilterSigma = 1.0;  // ... replacing only boxes that differ from it by more sky sigmas
    double kernelFwhm = 3.0;     // FWHM of the Gaussian matched filter, about the typical star's
    double detectSigma = 5.0;    // threshold in units of the filtered picture's own noise
    int minArea = 5;             // fewest pixels above the threshold for a detection
    double deblendSigma = 3.0;   // a second peak must rise this many filtered sigmas above its saddle
    double deblendContrast = 0.15;  // ... and this fraction of its own height
    double groundSigma = 4.0;    // boxes this many sky sigmas below the sky are ground, not sky
    double maxFwhmRatio = 3.0;   // unsaturated detections wider than this x the frame's median FWHM are dropped
    bool useBothCores = true;    // background rows and filtering in two row bands
};

// Flags of a star.
enum CatalogueFlag : std::uint32_t {
    kStarSaturated = 1u << 0,  // a pixel of the star has a channel at 255
    kStarEdge = 1u << 1,       // the star or its measuring aperture reaches the border
    kStarBlended = 1u << 2,    // the star was split from a detection holding another peak
};

struct CatalogueStar {
    double x = 0.0;           // centroid; pixel centres at 0, 1, ... with x to the right
    double y = 0.0;           // ... and y down
    double flux = 0.0;        // background-subtracted luminance in the aperture
    double peak = 0.0;        // highest background-subtracted luminance of the star's pixels
    double fwhm = 0.0;        // of the best Gaussian (adaptive second moments), geometric mean of the axes
    double roundness = 1.0;   // minor over major axis: 1 round, towards 0 elongated
    double angle = 0.0;       // major axis, degrees from +x towards +y, in (-90, 90]
    double snr = 0.0;         // flux over the background noise in the aperture (sky-limited)
    double background = 0.0;  // sky luminance under the star
    int pixels = 0;           // pixels above the detection threshold
    std::uint32_t flags = 0;  // CatalogueFlag bits
};

// A picture in a few numbers: what a frame-quality list or a status line wants.
struct FrameSummary {
    int count = 0;
    double medianFwhm = 0.0;       // of the unsaturated, unblended stars away from the border
    double medianRoundness = 0.0;  // likewise
    double background = 0.0;       // median sky luminance of the background boxes
    double noise = 0.0;            // median sky noise (luminance sigma) of the boxes
};

struct Catalogue {
    std::vector<CatalogueStar> stars;  // brightest (largest flux) first
    FrameSummary summary;
};

Catalogue BuildCatalogue(const WorkImage& image, const CatalogueParams& params = {});

// The stars only, brightest first.
std::vector<CatalogueStar> FindStars(const WorkImage& image, const CatalogueParams& params = {});

}  // namespace nocturo::catalogue
