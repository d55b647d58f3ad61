// The sky's background level and noise over the picture: a robust estimate in each box of a mesh,
// boxes of dark ground replaced by the sky around them, a median filter over the mesh, and a
// smooth (Catmull-Rom bicubic) interpolation to every pixel.
#pragma once

#include "catalogue/catalogue.h"

#include <cstdint>
#include <vector>

namespace nocturo::catalogue {

// The clipped statistics of one box's luminance histogram.
struct BoxEstimate {
    double level = 0.0;  // SExtractor's mode (2.5 median - 1.5 mean), the median when skewed
    double sigma = 0.0;  // clipped standard deviation
    long count = 0;      // pixels left after clipping; 0 when the box had too few
};

// The median (the mean of the middle two for an even count; 0 for none).
double medianOf(std::vector<double> values);

// Sigma-clips (3 sigma about the median, until stable) a histogram of integer values and
// estimates the level and noise of what is left. Bins are values 0..bins-1.
BoxEstimate clippedEstimate(const std::uint32_t* histogram, int bins);

class SkyMesh {
public:
    SkyMesh(const WorkImage& image, const CatalogueParams& params);

    // The interpolated sky level / noise of row y at every one of the picture's columns.
    void levelRow(int y, float* out) const;
    void noiseRow(int y, float* out) const;
    // Both rows at once (level may be null), with the caller's scratch line kept between rows.
    void rows(int y, float* level, float* noise, std::vector<float>& line) const;
    double levelAt(double x, double y) const;
    double noiseAt(double x, double y) const;

    double medianLevel() const { return medianLevel_; }
    double medianNoise() const { return medianNoise_; }
    // Boxes judged to be dark ground (or too saturated to measure), row-major.
    const std::vector<std::uint8_t>& ground() const { return ground_; }

private:
    void findGround(const WorkImage& image, double groundSigma, std::vector<BoxEstimate>& estimates);
    void smoothMesh(const std::vector<BoxEstimate>& estimates, const CatalogueParams& params);
    void makeSegmentWeights();
    float meshAt(const std::vector<float>& mesh, int i, int j) const;
    // The mesh with two boxes more on every side, carrying the slope on as meshAt does.
    std::vector<float> padded(const std::vector<float>& mesh) const;
    // The mesh's values interpolated down to row y, nx + 4 of them with the padding.
    void meshLine(const std::vector<float>& padded, int y, float* line) const;
    void interpolateRow(const std::vector<float>& padded, int y, float* out, std::vector<float>& line) const;
    // Calls segment(x0, count, tap, weights) for each box-wide segment of a row: columns x0 ..
    // x0 + count - 1 take the four mesh-line values from index tap on, with the first tap's weights
    // at weights[0 ..], the next tap's one box further on, and so on.
    template <class Segment>
    void forEachSegment(Segment&& segment) const;
    double interpolateAt(const std::vector<float>& mesh, const std::vector<float>& padded, double x, double y) const;

    int width_ = 0;
    int height_ = 0;
    int box_ = 64;
    int nx_ = 0;
    int ny_ = 0;
    std::vector<float> level_;
    std::vector<float> noise_;
    std::vector<float> levelPadded_;
    std::vector<float> noisePadded_;
    std::vector<std::uint8_t> ground_;
    double medianLevel_ = 0.0;
    double medianNoise_ = 0.0;
    // Catmull-Rom weights by column offset inside a box-wide segment between box centres: the
    // first taps' weights for all offsets, then the second taps', ...
    std::vector<float> segmentWeight_;
};

}  // namespace nocturo::catalogue
