// Detection: the sky-subtracted luminance, its Gaussian matched filter in units of its own noise,
// and the connected regions above the threshold, split where one region holds two real peaks.
//
// Only the pixels above the threshold are kept (as runs along rows, a few percent of a picture at
// most), so no plane of the picture's size is ever allocated.
#pragma once

#include "catalogue/catalogue.h"
#include "catalogue/sky_background.h"

#include <cstdint>
#include <vector>

namespace nocturo::catalogue {

// Columns [x0, x1) of row y above the threshold; their significances start at values[z].
struct SignificantRun {
    int y = 0;
    int x0 = 0;
    int x1 = 0;
    std::uint32_t z = 0;
};

struct SignificantPixels {
    int width = 0;
    int height = 0;
    std::vector<SignificantRun> runs;  // by row, then by column
    std::vector<float> values;         // matched-filtered signal over its noise
};

// The matched-filtered picture made row by row in two bands of rows, each keeping the horizontally
// filtered rows it needs in a ring. Outside the picture the signal counts as zero, which only
// lowers the significance there.
SignificantPixels findSignificantPixels(const WorkImage& image, const SkyMesh& sky, const CatalogueParams& params);

// Columns [x0, x1) of one row belonging to detection `id`.
struct LabelRun {
    int x0 = 0;
    int x1 = 0;
    std::int32_t id = 0;
};

// Which detection each pixel belongs to (0 none), stored as runs per row.
class LabelMap {
public:
    LabelMap() = default;
    LabelMap(int width, int height, std::vector<std::pair<int, LabelRun>> runsByRow);

    int width() const { return width_; }
    int height() const { return height_; }
    std::int32_t at(int x, int y) const;
    // The runs of row y, left to right.
    const LabelRun* rowBegin(int y) const { return runs_.data() + rowStart_[static_cast<std::size_t>(y)]; }
    const LabelRun* rowEnd(int y) const { return runs_.data() + rowStart_[static_cast<std::size_t>(y) + 1]; }

private:
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> rowStart_;
    std::vector<LabelRun> runs_;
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

struct Detections {
    std::vector<Detection> list;  // in the order of the regions' first pixels, row by row
    LabelMap labels;
};

// Finds the regions of significant pixels (8-connected, at least params.minArea pixels) and
// splits them by persistence: a peak stays a source of its own when it rises above the saddle
// joining it to a higher peak by params.deblendSigma and by params.deblendContrast of its own
// height; lower peaks join the higher one.
Detections detectSources(const SignificantPixels& pixels, const CatalogueParams& params);

}  // namespace nocturo::catalogue
