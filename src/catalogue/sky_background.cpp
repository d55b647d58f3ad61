#include "catalogue/sky_background.h"

#include "catalogue/row_bands.h"
#include "catalogue/row_kernels.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace nocturo::catalogue {

namespace {

constexpr int kBins = 766;  // luminance 0..765
// A noiseless picture still needs a positive noise to divide by: a quarter of a grey step.
constexpr float kNoiseFloor = 0.25f;

// Catmull-Rom weights for the four taps around a position f in [0, 1) between taps 1 and 2.
std::array<float, 4> catmullRom(double f) {
    const double f2 = f * f, f3 = f2 * f;
    return {static_cast<float>(0.5 * (-f3 + 2.0 * f2 - f)), static_cast<float>(0.5 * (3.0 * f3 - 5.0 * f2 + 2.0)),
            static_cast<float>(0.5 * (-3.0 * f3 + 4.0 * f2 + f)), static_cast<float>(0.5 * (f3 - f2))};
}

// Boxes without a sky estimate take the sky of their estimated neighbours, ring by ring: with
// `slope`, each neighbour's value carried on by the step from the box beyond it (the sky brightens
// towards the horizon, right where ground hides it), else the neighbours' mean.
void fillMissing(std::vector<float>& values, std::vector<std::uint8_t> known, int nx, int ny, bool slope) {
    bool changed = true;
    while (changed) {
        changed = false;
        std::vector<std::uint8_t> next = known;
        std::vector<float> filled = values;
        auto isKnown = [&](int a, int b) {
            return a >= 0 && b >= 0 && a < nx && b < ny && known[static_cast<std::size_t>(b * nx + a)];
        };
        for (int j = 0; j < ny; ++j)
            for (int i = 0; i < nx; ++i) {
                if (known[static_cast<std::size_t>(j * nx + i)]) continue;
                double sum = 0.0;
                int n = 0;
                for (int dj = -1; dj <= 1; ++dj)
                    for (int di = -1; di <= 1; ++di) {
                        if (!isKnown(i + di, j + dj)) continue;
                        double v = values[static_cast<std::size_t>((j + dj) * nx + i + di)];
                        if (slope && isKnown(i + 2 * di, j + 2 * dj))
                            v = 2.0 * v - values[static_cast<std::size_t>((j + 2 * dj) * nx + i + 2 * di)];
                        sum += v;
                        ++n;
                    }
                if (n == 0) continue;
                filled[static_cast<std::size_t>(j * nx + i)] = static_cast<float>(sum / n);
                next[static_cast<std::size_t>(j * nx + i)] = 1;
                changed = true;
            }
        values.swap(filled);
        known.swap(next);
    }
}

// The 3 x 3 median of the mesh replaces only the boxes that stand out from it by more than
// `threshold` (a big star's halo, a box of glow): a smooth band across the sky keeps its ridge.
std::vector<float> medianFiltered(const std::vector<float>& values, int nx, int ny, int size,
                                  const std::vector<float>& threshold) {
    if (size <= 1) return values;
    const int r = size / 2;
    std::vector<float> out(values.size());
    std::vector<double> window;
    for (int j = 0; j < ny; ++j)
        for (int i = 0; i < nx; ++i) {
            window.clear();
            for (int b = std::max(0, j - r); b <= std::min(ny - 1, j + r); ++b)
                for (int a = std::max(0, i - r); a <= std::min(nx - 1, i + r); ++a)
                    window.push_back(values[static_cast<std::size_t>(b * nx + a)]);
            const std::size_t k = static_cast<std::size_t>(j * nx + i);
            const double median = medianOf(window);
            out[k] = std::abs(values[k] - median) > threshold[k] ? static_cast<float>(median) : values[k];
        }
    return out;
}

}  // namespace

namespace {

// The first clipping window: the median +- 3 sigma of the median absolute deviation, which a box
// part ground, part sky does not inflate the way it does the standard deviation.
void madWindow(const std::uint32_t* histogram, int bins, int& lo, int& hi) {
    // Counts summed as integers (exact, and free of the latency of a chain of double additions).
    std::uint64_t count = 0;
    for (int v = 0; v < bins; ++v) count += histogram[v];
    const auto n = static_cast<double>(count);
    if (n <= 0.0) return;
    int median = 0;
    for (double below = 0.0; median < bins; ++median) {
        below += histogram[median];
        if (below >= 0.5 * n) break;
    }
    double within = histogram[median];
    int d = 0;
    while (within < 0.5 * n && d < bins) {
        ++d;
        if (median - d >= 0) within += histogram[median - d];
        if (median + d < bins) within += histogram[median + d];
    }
    const int half = static_cast<int>(std::ceil(3.0 * 1.4826 * std::max(d, 1)));
    lo = std::max(0, median - half);
    hi = std::min(bins - 1, median + half);
}

}  // namespace

double medianOf(std::vector<double> v) {
    if (v.empty()) return 0.0;
    const auto mid = v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    if (v.size() % 2) return *mid;
    return 0.5 * (*mid + *std::max_element(v.begin(), mid));
}

BoxEstimate clippedEstimate(const std::uint32_t* histogram, int bins) {
    int lo = 0, hi = bins - 1;
    madWindow(histogram, bins, lo, hi);
    BoxEstimate e;
    for (int iteration = 0; iteration < 10; ++iteration) {
        // Integer sums: exact (a box's 4,096 pixels of 765^2 fit many times over), as the doubles were.
        std::uint64_t count = 0, total = 0, total2 = 0;
        for (int v = lo; v <= hi; ++v) {
            const std::uint64_t c = histogram[v];
            count += c;
            total += c * static_cast<std::uint64_t>(v);
            total2 += c * static_cast<std::uint64_t>(v) * static_cast<std::uint64_t>(v);
        }
        const auto n = static_cast<double>(count), sum = static_cast<double>(total), sum2 = static_cast<double>(total2);
        if (n < 8) return {};
        const double mean = sum / n;
        const double sigma = std::sqrt(std::max(0.0, sum2 / n - mean * mean));
        // The median inside its bin, taking the bin's pixels as spread evenly over [v - 0.5, v + 0.5).
        double below = 0.0, median = mean;
        for (int v = lo; v <= hi; ++v) {
            const double c = histogram[v];
            if (below + c >= 0.5 * n && c > 0) {
                median = v - 0.5 + (0.5 * n - below) / c;
                break;
            }
            below += c;
        }
        e.level = sigma > 0.0 && std::abs(mean - median) < 0.3 * sigma ? 2.5 * median - 1.5 * mean : median;
        // A 3-sigma clip keeps 98.7 % of the spread of normal noise; the sigma is of the whole.
        e.sigma = sigma / 0.9866;
        e.count = static_cast<long>(n);
        const int newLo = std::max(0, static_cast<int>(std::floor(median - 3.0 * sigma)));
        const int newHi = std::min(bins - 1, static_cast<int>(std::ceil(median + 3.0 * sigma)));
        if (newLo == lo && newHi == hi) break;
        lo = newLo;
        hi = newHi;
    }
    return e;
}

namespace {

// One histogram per box of a mesh row, one mesh row at a time; saturated pixels (in a bin of their
// own past the last) say nothing about the sky. Every second row is enough: half a box's pixels
// (2,048 of a 64 x 64 box) pin its level and noise to about 2 %, and the reading of the rows is
// most of the mesh's time.
std::vector<BoxEstimate> measureBoxes(const WorkImage& image, int box, int nx, int ny, bool bothCores) {
    const int width = image.width(), height = image.height();
    constexpr int kStride = kBins + 1;
    std::vector<BoxEstimate> estimates(static_cast<std::size_t>(nx) * ny);
    inRowBands(ny, bothCores, [&](int firstRow, int lastRow) {
        std::vector<std::uint32_t> histograms(static_cast<std::size_t>(nx) * kStride);
        std::vector<std::uint16_t> luminance(static_cast<std::size_t>(width));
        for (int j = firstRow; j < lastRow; ++j) {
            std::fill(histograms.begin(), histograms.end(), 0u);
            for (int y = j * box; y < std::min(height, (j + 1) * box); y += 2) {
                luminanceRow(image.row(y), width, kBins, luminance.data());
                // Bounds in locals: the counters' stores could otherwise alias what the loop reads.
                const std::uint16_t* l = luminance.data();
                for (int i = 0, x0 = 0; i < nx; ++i, x0 += box) {
                    std::uint32_t* h = histograms.data() + static_cast<std::size_t>(i) * kStride;
                    const int x1 = std::min(width, x0 + box);
                    for (int x = x0; x < x1; ++x) ++h[l[x]];
                }
            }
            for (int i = 0; i < nx; ++i)
                estimates[static_cast<std::size_t>(j * nx + i)] =
                    clippedEstimate(histograms.data() + static_cast<std::size_t>(i) * kStride, kBins);
        }
    });
    return estimates;
}

// The clipped estimate of box (i, j) counting only the unsaturated pixels of luminance >= cut.
BoxEstimate estimateAbove(const WorkImage& image, int box, int i, int j, int cut, long& area) {
    std::vector<std::uint32_t> histogram(kBins);
    const int x1 = std::min(image.width(), (i + 1) * box), y1 = std::min(image.height(), (j + 1) * box);
    for (int y = j * box; y < y1; ++y) {
        const std::uint8_t* p = image.row(y) + 3 * static_cast<std::size_t>(i * box);
        for (int x = i * box; x < x1; ++x, p += 3) {
            const int lum = p[0] + p[1] + p[2];
            if (p[0] != 255 && p[1] != 255 && p[2] != 255 && lum >= cut) ++histogram[static_cast<std::size_t>(lum)];
        }
    }
    area = static_cast<long>(x1 - i * box) * (y1 - j * box);
    return clippedEstimate(histogram.data(), kBins);
}

// True when a box around (i, j) (itself excluded by the caller's test) is measured ground.
bool besideGround(const std::vector<BoxEstimate>& estimates, const std::vector<std::uint8_t>& ground, int nx, int ny,
                  int i, int j) {
    for (int dj = -1; dj <= 1; ++dj)
        for (int di = -1; di <= 1; ++di) {
            const int a = i + di, c = j + dj;
            if (a < 0 || c < 0 || a >= nx || c >= ny) continue;
            const std::size_t b = static_cast<std::size_t>(c * nx + a);
            if (estimates[b].count > 0 && ground[b]) return true;
        }
    return false;
}

}  // namespace

SkyMesh::SkyMesh(const WorkImage& image, const CatalogueParams& params)
    : width_(image.width()), height_(image.height()), box_(std::max(8, params.meshSize)) {
    nx_ = (width_ + box_ - 1) / box_;
    ny_ = (height_ + box_ - 1) / box_;
    std::vector<BoxEstimate> estimates = measureBoxes(image, box_, nx_, ny_, params.useBothCores);
    findGround(image, params.groundSigma, estimates);
    smoothMesh(estimates, params);
    makeSegmentWeights();
}

void SkyMesh::findGround(const WorkImage& image, double groundSigma, std::vector<BoxEstimate>& estimates) {
    std::vector<double> levels, sigmas;
    for (const BoxEstimate& e : estimates)
        if (e.count > 0) {
            levels.push_back(e.level);
            sigmas.push_back(e.sigma);
        }
    const double skyLevel = medianOf(levels), skySigma = medianOf(sigmas);

    // Ground in front of the sky (trees, hills) is far darker than the sky; boxes of it take the
    // sky of their neighbours, else the interpolated sky would sag along the ground's edge and the
    // sky there would look like sources.
    ground_.assign(estimates.size(), 0);
    std::vector<double> groundLevels, groundSigmas;
    for (std::size_t b = 0; b < estimates.size(); ++b) {
        const BoxEstimate& e = estimates[b];
        ground_[b] = e.count == 0 || e.level < skyLevel - groundSigma * skySigma;
        if (e.count > 0 && ground_[b]) {
            groundLevels.push_back(e.level);
            groundSigmas.push_back(e.sigma);
        }
    }
    if (groundLevels.empty()) return;
    // A box along the ground's edge holds both; measured again without the ground's pixels (below
    // a cut between the two), it gives the sky's level, or too few pixels to be sky at all.
    const int cut = static_cast<int>(
        std::ceil(std::max(skyLevel - groundSigma * skySigma, medianOf(groundLevels) + 3.0 * medianOf(groundSigmas))));
    for (int j = 0; j < ny_; ++j)
        for (int i = 0; i < nx_; ++i) {
            const std::size_t b = static_cast<std::size_t>(j * nx_ + i);
            if (ground_[b] || !besideGround(estimates, ground_, nx_, ny_, i, j)) continue;
            long area = 0;
            estimates[b] = estimateAbove(image, box_, i, j, cut, area);
            ground_[b] = estimates[b].count < area / 4;
        }
}

void SkyMesh::smoothMesh(const std::vector<BoxEstimate>& estimates, const CatalogueParams& params) {
    const std::size_t boxes = estimates.size();
    level_.assign(boxes, 0.0f);
    noise_.assign(boxes, 0.0f);
    std::vector<std::uint8_t> known(boxes, 0);
    bool anyKnown = false;
    for (std::size_t b = 0; b < boxes; ++b) {
        known[b] = !ground_[b];
        anyKnown = anyKnown || known[b];
        level_[b] = static_cast<float>(estimates[b].level);
        noise_[b] = static_cast<float>(estimates[b].sigma);
    }
    if (anyKnown) {
        fillMissing(level_, known, nx_, ny_, true);
        fillMissing(noise_, known, nx_, ny_, false);
    }
    std::vector<float> levelThreshold(boxes), noiseThreshold(boxes);
    for (std::size_t b = 0; b < boxes; ++b) {
        levelThreshold[b] = static_cast<float>(params.meshFilterSigma) * noise_[b];
        noiseThreshold[b] = 0.1f * noise_[b];
    }
    level_ = medianFiltered(level_, nx_, ny_, params.meshFilter, levelThreshold);
    noise_ = medianFiltered(noise_, nx_, ny_, params.meshFilter, noiseThreshold);
    for (float& s : noise_) s = std::max(s, kNoiseFloor);
    levelPadded_ = padded(level_);
    noisePadded_ = padded(noise_);
    medianLevel_ = medianOf(std::vector<double>(level_.begin(), level_.end()));
    medianNoise_ = medianOf(std::vector<double>(noise_.begin(), noise_.end()));
}

void SkyMesh::makeSegmentWeights() {
    // Catmull-Rom weights by the offset from a segment's start, for columns whose position
    // (x + 0.5) / box - 0.5 lies between box centres i and i + 1.
    segmentWeight_.resize(static_cast<std::size_t>(box_) * 4);
    for (int o = 0; o < box_; ++o) {
        const std::array<float, 4> w = catmullRom((box_ / 2 + o + 0.5) / box_ - 0.5);
        for (std::size_t k = 0; k < 4; ++k)
            segmentWeight_[k * static_cast<std::size_t>(box_) + static_cast<std::size_t>(o)] = w[k];
    }
}

std::vector<float> SkyMesh::padded(const std::vector<float>& mesh) const {
    std::vector<float> out(static_cast<std::size_t>(nx_ + 4) * static_cast<std::size_t>(ny_ + 4));
    for (int j = -2; j < ny_ + 2; ++j)
        for (int i = -2; i < nx_ + 2; ++i)
            out[static_cast<std::size_t>(j + 2) * static_cast<std::size_t>(nx_ + 4) + static_cast<std::size_t>(i + 2)] =
                meshAt(mesh, i, j);
    return out;
}

float SkyMesh::meshAt(const std::vector<float>& mesh, int i, int j) const {
    // Outside the mesh the value goes on along the slope of the two outermost boxes.
    auto at = [&](int a, int b) { return mesh[static_cast<std::size_t>(b * nx_ + a)]; };
    auto along = [](float edge, float inner, int steps) { return edge + static_cast<float>(steps) * (edge - inner); };
    const int ci = std::clamp(i, 0, nx_ - 1), cj = std::clamp(j, 0, ny_ - 1);
    float v = at(ci, cj);
    if (i != ci && nx_ > 1) v = along(v, at(i < 0 ? 1 : nx_ - 2, cj), std::abs(i - ci));
    if (j != cj && ny_ > 1) {
        float inner = at(ci, j < 0 ? 1 : ny_ - 2);
        if (i != ci && nx_ > 1) inner = along(inner, at(i < 0 ? 1 : nx_ - 2, j < 0 ? 1 : ny_ - 2), std::abs(i - ci));
        v = along(v, inner, std::abs(j - cj));
    }
    return v;
}

void SkyMesh::meshLine(const std::vector<float>& padded, int y, float* line) const {
    const double t = (y + 0.5) / box_ - 0.5;
    const double fj = std::floor(t);
    const std::array<float, 4> wy = catmullRom(t - fj);
    for (int i = 0; i < nx_; ++i) {
        float v = 0.0f;
        for (int k = 0; k < 4; ++k)
            v += wy[static_cast<std::size_t>(k)] *
                 padded[static_cast<std::size_t>(static_cast<int>(fj) + 1 + k) * (nx_ + 4) +
                        static_cast<std::size_t>(i) + 2];
        line[static_cast<std::size_t>(i + 2)] = v;
    }
    for (int p = 1; p <= 2; ++p) {
        const float first = line[2], second = nx_ > 1 ? line[3] : line[2];
        const float last = line[static_cast<std::size_t>(nx_ + 1)],
                    before = nx_ > 1 ? line[static_cast<std::size_t>(nx_)] : last;
        line[static_cast<std::size_t>(2 - p)] = first + static_cast<float>(p) * (first - second);
        line[static_cast<std::size_t>(nx_ + 1 + p)] = last + static_cast<float>(p) * (last - before);
    }
}

// Between two box centres the four taps and the weights' pattern stay the same, so the columns
// go one box-wide segment at a time in a loop the compiler vectorises.
template <class Segment>
void SkyMesh::forEachSegment(Segment&& segment) const {
    const int halfBox = box_ / 2;
    for (int start = -halfBox, i = -1; start < width_; start += box_, ++i) {
        const int x0 = std::max(0, start), x1 = std::min(width_, start + box_);
        const auto tap = static_cast<std::size_t>(std::clamp(i - 1, -2, nx_ - 2) + 2);
        segment(x0, x1 - x0, tap, segmentWeight_.data() + (x0 - start));
    }
}

void SkyMesh::interpolateRow(const std::vector<float>& padded, int y, float* out, std::vector<float>& line) const {
    // The mesh row at y, with two columns of padding on each side that carry the slope on.
    line.resize(static_cast<std::size_t>(nx_) + 4);
    meshLine(padded, y, line.data());
    const auto b = static_cast<std::size_t>(box_);
    forEachSegment([&](int x0, int count, std::size_t tap, const float* w) {
        const float* l = line.data() + tap;
        catmullRomSegment(w, w + b, w + 2 * b, w + 3 * b, l[0], l[1], l[2], l[3], count, out + x0);
    });
}

double SkyMesh::interpolateAt(const std::vector<float>& mesh, const std::vector<float>& padded, double x,
                              double y) const {
    const double tx = (x + 0.5) / box_ - 0.5, ty = (y + 0.5) / box_ - 0.5;
    const double fi = std::floor(tx), fj = std::floor(ty);
    const std::array<float, 4> wx = catmullRom(tx - fi), wy = catmullRom(ty - fj);
    const int i0 = static_cast<int>(fi) - 1, j0 = static_cast<int>(fj) - 1;
    // Inside the padded mesh (every point of the picture) its copies of meshAt's values are read.
    const bool inside = i0 >= -2 && j0 >= -2 && i0 + 3 < nx_ + 2 && j0 + 3 < ny_ + 2;
    const auto stride = static_cast<std::size_t>(nx_ + 4);
    double v = 0.0;
    for (int k = 0; k < 4; ++k)
        for (int m = 0; m < 4; ++m)
            v += static_cast<double>(wy[static_cast<std::size_t>(k)]) * wx[static_cast<std::size_t>(m)] *
                 (inside ? padded[static_cast<std::size_t>(j0 + k + 2) * stride + static_cast<std::size_t>(i0 + m + 2)]
                         : meshAt(mesh, i0 + m, j0 + k));
    return v;
}

void SkyMesh::levelRow(int y, float* out) const {
    std::vector<float> line;
    interpolateRow(levelPadded_, y, out, line);
}

void SkyMesh::noiseRow(int y, float* out) const {
    std::vector<float> line;
    rows(y, nullptr, out, line);
}

void SkyMesh::rows(int y, float* level, float* noise, std::vector<float>& line) const {
    if (!level) {
        interpolateRow(noisePadded_, y, noise, line);
        for (int x = 0; x < width_; ++x) noise[x] = std::max(noise[x], kNoiseFloor);
        return;
    }
    // Both mesh rows, then both planes one segment at a time, as interpolateRow makes each.
    const std::size_t n = static_cast<std::size_t>(nx_) + 4;
    line.resize(2 * n);
    meshLine(levelPadded_, y, line.data());
    meshLine(noisePadded_, y, line.data() + n);
    const auto b = static_cast<std::size_t>(box_);
    forEachSegment([&](int x0, int count, std::size_t tap, const float* w) {
        const float* l = line.data() + tap;
        const float* s = line.data() + n + tap;
        const float levels[4] = {l[0], l[1], l[2], l[3]}, noises[4] = {s[0], s[1], s[2], s[3]};
        catmullRomSegmentPair(w, w + b, w + 2 * b, w + 3 * b, levels, noises, kNoiseFloor, count, level + x0,
                              noise + x0);
    });
}

double SkyMesh::levelAt(double x, double y) const { return interpolateAt(level_, levelPadded_, x, y); }
double SkyMesh::noiseAt(double x, double y) const {
    return std::max<double>(kNoiseFloor, interpolateAt(noise_, noisePadded_, x, y));
}

}  // namespace nocturo::catalogue
