#include "catalogue/measurement.h"

#include "catalogue/row_bands.h"
#include "catalogue/row_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace nocturo::catalogue {

namespace {

constexpr double kFwhmPerSigma = 2.354820045;
constexpr double kPi = 3.14159265358979323846;
// The moments' window reaches this many sigmas of the weight: the weighted star is a Gaussian of
// half the variance, so 3 sigma is 4.2 of its sigmas and leaves out 1e-4 of its light.
constexpr double kWindowSigmas = 3.0;

// exp(-(x - c)^2 / (2 s2)) for x = first, first + 1, ...: each value the last times a ratio that
// itself changes by a constant factor, three exponentials for the whole run.
void gaussianRun(int first, int count, double c, double s2, std::vector<double>& out) {
    out.resize(static_cast<std::size_t>(count));
    const double d = first - c;
    double g = std::exp(-0.5 * d * d / s2), ratio = std::exp(-(2.0 * d + 1.0) / (2.0 * s2));
    const double step = std::exp(-1.0 / s2);
    for (double& w : out) {
        w = g;
        g *= ratio;
        ratio *= step;
    }
}

// The signal of this star at (x, y): its own or free pixels as they are, another detection's
// pixel by its mirror through (cx, cy). False when the pixel is outside the picture or both it
// and its mirror belong to others. The sky is taken as flat across one star (the mesh's boxes are
// far wider than a star). The light of the neighbours' models is taken off. The signal and the owners of a patch around
// the star are read once, and again, wider, only when a window grows past the patch.
class PixelReader {
public:
    PixelReader(const WorkImage& image, const LabelMap& labels, std::int32_t own, float level, float noise,
                float groundSigma, const std::vector<StarModel>& models, MeasureScratch& scratch)
        : image_(image),
          labels_(labels),
          own_(own),
          level_(level),
          noise_(noise),
          groundSigma_(groundSigma),
          value_(scratch.value),
          other_(scratch.other),
          rowLevel_(scratch.level),
          rowNoise_(scratch.noise),
          models_(models),
          modelRow_(scratch.model) {}

    int width() const { return labels_.width(); }
    int height() const { return labels_.height(); }

    float signal(int x, int y) const {
        float v;
        signalRow(image_.row(y) + 3 * static_cast<std::size_t>(x), &level_, &noise_, 1, groundSigma_, &v);
        subtractModels(y, x, 1, &v);
        return v;
    }

    // Makes the patch hold columns x0..x1 and rows y0..y1 (inclusive, clipped to the picture).
    void cover(int x0, int y0, int x1, int y1) {
        x0 = std::max(x0, 0), y0 = std::max(y0, 0);
        x1 = std::min(x1, width() - 1), y1 = std::min(y1, height() - 1);
        if (x0 > x1 || y0 > y1 || (x0 >= left_ && y0 >= top_ && x1 < left_ + columns_ && y1 < top_ + rows_)) return;
        constexpr int kMargin = 3;  // room for the centre to move and for the mirrors of the window's pixels
        left_ = std::max(0, x0 - kMargin), top_ = std::max(0, y0 - kMargin);
        columns_ = std::min(width() - 1, x1 + kMargin) - left_ + 1;
        rows_ = std::min(height() - 1, y1 + kMargin) - top_ + 1;
        const auto n = static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
        value_.resize(n);
        other_.assign(n, 0);
        rowLevel_.assign(static_cast<std::size_t>(columns_), level_);
        rowNoise_.assign(static_cast<std::size_t>(columns_), noise_);
        // The patch's rows are far apart in memory and rarely in the cache: ask for them all at once.
        for (int r = 0; r < rows_; ++r) {
            const std::uint8_t* p = image_.row(top_ + r) + 3 * static_cast<std::size_t>(left_);
            for (int offset = 0; offset < 3 * columns_ + 63; offset += 64) __builtin_prefetch(p + offset);
        }
        for (int r = 0; r < rows_; ++r) {
            const int y = top_ + r;
            float* v = value_.data() + static_cast<std::size_t>(r) * columns_;
            signalRow(image_.row(y) + 3 * static_cast<std::size_t>(left_), rowLevel_.data(), rowNoise_.data(), columns_,
                      groundSigma_, v);
            subtractModels(y, left_, columns_, v);
            std::uint8_t* o = other_.data() + static_cast<std::size_t>(r) * columns_;
            // A wide picture's row holds many runs: start at the first that ends inside the patch.
            const LabelRun* end = labels_.rowEnd(y);
            const LabelRun* run =
                std::partition_point(labels_.rowBegin(y), end, [&](const LabelRun& r) { return r.x1 <= left_; });
            for (; run != end && run->x0 < left_ + columns_; ++run) {
                if (!isOther(run->id)) continue;
                std::fill(o + std::max(run->x0, left_) - left_, o + std::min(run->x1, left_ + columns_) - left_, 1);
            }
        }
    }

    bool read(int x, int y, double cx, double cy, double& value) const {
        const int w = width(), h = height();
        if (x < 0 || y < 0 || x >= w || y >= h) return false;
        if (belongsToOther(x, y)) {
            const int mx = static_cast<int>(std::lround(2.0 * cx - x)),
                      my = static_cast<int>(std::lround(2.0 * cy - y));
            if (mx < 0 || my < 0 || mx >= w || my >= h || belongsToOther(mx, my)) return false;
            x = mx;
            y = my;
        }
        value = inPatch(x, y) ? value_[patchIndex(x, y)] : signal(x, y);
        return true;
    }

    // The patch's signal and owners along row y from column x0, when columns x0..x1 of it are held.
    bool rowInPatch(int y, int x0, int x1, const float*& values, const std::uint8_t*& others) const {
        if (!inPatch(x0, y) || !inPatch(x1, y)) return false;
        values = value_.data() + patchIndex(x0, y);
        others = other_.data() + patchIndex(x0, y);
        return true;
    }

private:
    // Takes the models' light off columns x0 .. x0 + n - 1 of row y.
    void subtractModels(int y, int x0, int n, float* values) const {
        for (const StarModel& m : models_) {
            const double dy = y - m.y;
            if (std::abs(dy) >= m.reach) continue;
            const double half = std::sqrt(m.reach * m.reach - dy * dy);
            const int a = std::max(x0, static_cast<int>(std::ceil(m.x - half)));
            const int b = std::min(x0 + n - 1, static_cast<int>(std::floor(m.x + half)));
            if (a > b) continue;
            gaussianRun(a, b - a + 1, m.x, m.s2, modelRow_);
            const double top = m.amplitude * std::exp(-0.5 * dy * dy / m.s2);
            for (int x = a; x <= b; ++x)
                values[x - x0] -= static_cast<float>(top * modelRow_[static_cast<std::size_t>(x - a)]);
        }
    }
    bool inPatch(int x, int y) const { return x >= left_ && y >= top_ && x < left_ + columns_ && y < top_ + rows_; }
    std::size_t patchIndex(int x, int y) const {
        return static_cast<std::size_t>(y - top_) * static_cast<std::size_t>(columns_) +
               static_cast<std::size_t>(x - left_);
    }
    bool belongsToOther(int x, int y) const {
        if (inPatch(x, y)) return other_[patchIndex(x, y)] != 0;
        const std::int32_t l = labels_.at(x, y);
        return isOther(l);
    }
    // Another detection's label, unless its light is modelled and taken off: then what is left
    // of its pixels is this star's.
    bool isOther(std::int32_t label) const {
        if (label <= 0 || label == own_) return false;
        for (const StarModel& m : models_)
            if (m.id == label) return false;
        return true;
    }

    const WorkImage& image_;
    const LabelMap& labels_;
    std::int32_t own_;
    float level_, noise_, groundSigma_;
    int left_ = 0, top_ = 0, columns_ = 0, rows_ = 0;
    std::vector<float>& value_;
    std::vector<std::uint8_t>& other_;         // 1 where the pixel is another detection's
    std::vector<float>&rowLevel_, &rowNoise_;  // the star's sky along a row of the patch
    const std::vector<StarModel>& models_;
    std::vector<double>& modelRow_;
};

// std::floor and std::ceil to int, without a library call on processors before SSE4.1 (the
// values are well inside the range of int).
int floorInt(double v) {
    const int i = static_cast<int>(v);
    return i > v ? i - 1 : i;
}
int ceilInt(double v) {
    const int i = static_cast<int>(v);
    return i < v ? i + 1 : i;
}

// Narrows columns [a, b] to those of a row dy from the centre cx within radius of it.
void circleSpan(double cx, double dy, double radius, int& a, int& b) {
    const double r2 = radius * radius;
    auto inside = [&](int x) { return (x - cx) * (x - cx) + dy * dy <= r2; };
    const double half = std::sqrt(std::max(0.0, r2 - dy * dy));
    const int lo = a, hi = b;
    a = std::max(lo, ceilInt(cx - half));
    b = std::min(hi, floorInt(cx + half));
    while (a <= b && !inside(a)) ++a;
    while (a > lo && a <= b + 1 && inside(a - 1)) --a;
    while (b >= a && !inside(b)) --b;
    while (b < hi && b >= a && inside(b + 1)) ++b;
}

// The sum of n values in four interleaved partial sums: four additions in flight, not one chain.
double rowSum(const float* values, int n) {
    double part[4] = {0.0, 0.0, 0.0, 0.0};
    int i = 0;
    for (; i + 4 <= n; i += 4)
        for (int k = 0; k < 4; ++k) part[k] += values[i + k];
    for (; i < n; ++i) part[0] += values[i];
    return (part[0] + part[1]) + (part[2] + part[3]);
}

struct Moments {
    double cx, cy;         // centre
    double xx, yy, xy;     // the source's covariance (the weight taken out)
    bool clipped = false;  // the window reached past the picture
};

// Adaptive moments: a circular Gaussian weight follows the star's centre and size. For a Gaussian
// star of covariance C and a weight of variance s2, the weighted covariance is (C^-1 + I/s2)^-1,
// which is inverted exactly; the centre moves by the weighted offset scaled the same way.
std::optional<Moments> adaptiveMoments(PixelReader& reader, double cx, double cy, double s2,
                                       std::vector<double>& weightX, std::vector<double>& weightY) {
    Moments m{cx, cy, s2, s2, 0.0};
    for (int iteration = 0; iteration < 50; ++iteration) {
        const double radius = std::clamp(kWindowSigmas * std::sqrt(s2), 3.0, 60.0);
        const int x0 = floorInt(m.cx - radius), x1 = ceilInt(m.cx + radius);
        const int y0 = floorInt(m.cy - radius), y1 = ceilInt(m.cy + radius);
        double s0 = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, syy = 0.0, sxy = 0.0;
        m.clipped = false;
        reader.cover(x0, y0, x1, y1);
        // The circular Gaussian is the product of one along x and one along y.
        std::vector<double>& wx = weightX;
        gaussianRun(x0, x1 - x0 + 1, m.cx, s2, wx);
        gaussianRun(y0, y1 - y0 + 1, m.cy, s2, weightY);
        for (int y = y0; y <= y1; ++y) {
            const double dy = y - m.cy;
            const double wy = weightY[static_cast<std::size_t>(y - y0)];
            int a = x0, b = x1;
            circleSpan(m.cx, dy, radius, a, b);
            if (a > b) continue;
            // A row held in the patch without another detection's pixels is summed in one go.
            const float* values = nullptr;
            const std::uint8_t* others = nullptr;
            RowSums row;
            if (reader.rowInPatch(y, a, b, values, others) &&
                !std::memchr(others, 1, static_cast<std::size_t>(b - a + 1))) {
                row = weightedRowSums(values, wx.data() + (a - x0), b - a + 1, a - m.cx);
            } else {
                for (int x = a; x <= b; ++x) {
                    double v;
                    if (!reader.read(x, y, m.cx, m.cy, v)) {
                        m.clipped = m.clipped || x < 0 || y < 0 || x >= reader.width() || y >= reader.height();
                        continue;
                    }
                    const double dx = (a - m.cx) + (x - a), wv = wx[static_cast<std::size_t>(x - x0)] * v;
                    row.s0 += wv;
                    row.sx += wv * dx;
                    row.sxx += wv * dx * dx;
                }
            }
            s0 += wy * row.s0;
            sx += wy * row.sx;
            sy += wy * dy * row.s0;
            sxx += wy * row.sxx;
            syy += wy * dy * dy * row.s0;
            sxy += wy * dy * row.sx;
        }
        if (s0 <= 0.0) return std::nullopt;
        const double mx = sx / s0, my = sy / s0;
        const double wxx = sxx / s0 - mx * mx, wyy = syy / s0 - my * my, wxy = sxy / s0 - mx * my;
        // C = (W^-1 - I/s2)^-1 with W the weighted covariance.
        const double det = wxx * wyy - wxy * wxy;
        double cxx = 2.0 * s2, cyy = 2.0 * s2, cxy = 0.0;
        bool exact = false;
        if (det > 0.0) {
            const double ixx = wyy / det - 1.0 / s2, iyy = wxx / det - 1.0 / s2, ixy = -wxy / det;
            const double idet = ixx * iyy - ixy * ixy;
            if (ixx > 0.0 && iyy > 0.0 && idet > 0.0) {
                cxx = iyy / idet;
                cyy = ixx / idet;
                cxy = -ixy / idet;
                exact = true;
            }
        }
        // The offset of a Gaussian's centre seen through the weight shrinks by s2 / (s2 + c).
        const double c = exact ? 0.5 * (cxx + cyy) : s2;
        const double stepX = std::clamp(mx * (s2 + c) / s2, -1.0, 1.0),
                     stepY = std::clamp(my * (s2 + c) / s2, -1.0, 1.0);
        m.cx += stepX;
        m.cy += stepY;
        m.xx = cxx;
        m.yy = cyy;
        m.xy = cxy;
        const double next = std::clamp(exact ? std::sqrt(cxx * cyy - cxy * cxy) : 2.0 * s2, 0.15, 225.0);
        // Steps of 1/200 pixel and of the size: each step leaves a fraction of itself to go, a
        // thousandth of a pixel, a hundred times below what the noise allows.
        const bool settled = std::abs(stepX) < 5e-3 && std::abs(stepY) < 5e-3 && std::abs(next - s2) < 5e-3 * s2;
        s2 = next;
        if (settled && exact) return m;
    }
    return m;
}

}  // namespace

void prefetchDetection(const MeasureContext& context, const Detection& d) {
    const int w = context.labels.width(), h = context.labels.height();
    const int x0 = std::max(0, d.left - 6), x1 = std::min(w - 1, d.right + 6);
    for (int y = std::max(0, d.top - 6); y <= std::min(h - 1, d.bottom + 6); ++y) {
        const std::uint8_t* p = context.image.row(y) + 3 * static_cast<std::size_t>(x0);
        for (int offset = 0; offset < 3 * (x1 - x0 + 1) + 63; offset += 64) __builtin_prefetch(p + offset);
    }
}

namespace {

// The reader of a detection's pixels, with the sky at its peak.
PixelReader readerFor(const MeasureContext& context, const Detection& d, const std::vector<StarModel>& neighbours,
                      MeasureScratch& scratch) {
    return PixelReader{context.image,
                       context.labels,
                       d.id,
                       static_cast<float>(context.sky.levelAt(d.peakX, d.peakY)),
                       static_cast<float>(context.sky.noiseAt(d.peakX, d.peakY)),
                       static_cast<float>(context.params.groundSigma),
                       neighbours,
                       scratch};
}

}  // namespace

std::optional<CatalogueStar> measureDetection(const MeasureContext& context, const Detection& d,
                                              MeasureScratch& scratch, const std::vector<StarModel>& neighbours) {
    const int w = context.labels.width(), h = context.labels.height();
    PixelReader reader = readerFor(context, d, neighbours, scratch);

    CatalogueStar star;
    star.pixels = d.pixels;
    if (d.blended) star.flags |= kStarBlended;
    if (d.left == 0 || d.top == 0 || d.right == w - 1 || d.bottom == h - 1) star.flags |= kStarEdge;
    // One patch for the detection's pixels and the first window of the moments around its peak.
    const double start = context.params.kernelFwhm / kFwhmPerSigma;
    const int reach = static_cast<int>(std::ceil(std::clamp(kWindowSigmas * start, 3.0, 60.0))) + 1;
    reader.cover(std::min(d.left, d.peakX - reach), std::min(d.top, d.peakY - reach),
                 std::max(d.right, d.peakX + reach), std::max(d.bottom, d.peakY + reach));
    double peak = -1e30;
    for (int y = d.top; y <= d.bottom; ++y) {
        const std::uint8_t* row = context.image.row(y);
        const float* values = nullptr;
        const std::uint8_t* others = nullptr;
        reader.rowInPatch(y, d.left, d.right, values, others);
        for (const LabelRun* run = context.labels.rowBegin(y); run != context.labels.rowEnd(y); ++run) {
            if (run->id != d.id) continue;
            for (int x = run->x0; x < run->x1; ++x) {
                peak = std::max(peak, static_cast<double>(values[x - d.left]));
                const std::uint8_t* p = row + 3 * x;
                if (p[0] == 255 || p[1] == 255 || p[2] == 255) star.flags |= kStarSaturated;
            }
        }
    }
    if (peak <= 0.0) return std::nullopt;
    star.peak = peak;

    const std::optional<Moments> m =
        adaptiveMoments(reader, d.peakX, d.peakY, start * start, scratch.weightX, scratch.weightY);
    if (!m || !std::isfinite(m->cx) || !std::isfinite(m->cy)) return std::nullopt;
    // A centre that wandered off its own detection measured something else.
    if (std::abs(m->cx - d.peakX) > 0.5 * (d.right - d.left) + 2.0 ||
        std::abs(m->cy - d.peakY) > 0.5 * (d.bottom - d.top) + 2.0)
        return std::nullopt;
    star.x = m->cx;
    star.y = m->cy;
    const double half = 0.5 * (m->xx - m->yy), mean = 0.5 * (m->xx + m->yy);
    const double spread = std::sqrt(half * half + m->xy * m->xy);
    const double major = mean + spread, minor = mean - spread;
    if (minor <= 0.0) return std::nullopt;
    star.fwhm = kFwhmPerSigma * std::sqrt(std::sqrt(major * minor));
    star.roundness = std::sqrt(minor / major);
    star.angle = 0.5 * std::atan2(2.0 * m->xy, m->xx - m->yy) * 180.0 / kPi;
    if (star.angle <= -90.0) star.angle += 180.0;
    if (m->clipped) star.flags |= kStarEdge;

    // Aperture: 1.7 FWHM (4 sigma of a Gaussian) holds all but 0.03 % of a Gaussian star's light.
    const double radius = std::max(2.5, 1.7 * star.fwhm);
    const int x0 = static_cast<int>(std::floor(star.x - radius)), x1 = static_cast<int>(std::ceil(star.x + radius));
    const int y0 = static_cast<int>(std::floor(star.y - radius)), y1 = static_cast<int>(std::ceil(star.y + radius));
    double flux = 0.0;
    int area = 0;
    reader.cover(x0, y0, x1, y1);
    for (int y = y0; y <= y1; ++y) {
        int a = x0, b = x1;
        circleSpan(star.x, y - star.y, radius, a, b);
        if (a > b) continue;
        if (a < 0 || y < 0 || b >= w || y >= h) star.flags |= kStarEdge;
        const float* values = nullptr;
        const std::uint8_t* others = nullptr;
        if (reader.rowInPatch(y, a, b, values, others) &&
            !std::memchr(others, 1, static_cast<std::size_t>(b - a + 1))) {
            flux += rowSum(values, b - a + 1);
            area += b - a + 1;
            continue;
        }
        for (int x = a; x <= b; ++x) {
            double v;
            if (!reader.read(x, y, star.x, star.y, v)) continue;
            flux += v;
            ++area;
        }
    }
    if (flux <= 0.0 || area == 0) return std::nullopt;
    star.flux = flux;
    star.background = context.sky.levelAt(star.x, star.y);
    star.snr = flux / (context.sky.noiseAt(star.x, star.y) * std::sqrt(static_cast<double>(area)));
    return star;
}

namespace {

// The model of a measured star, or one of no light for a saturated star (its top is cut off, so
// its flux and size say little about its wings) and for a blob far wider than the frame's stars.
StarModel modelOf(const std::optional<CatalogueStar>& s, std::int32_t id, const MeasureContext& context,
                  double typical) {
    StarModel m;
    if (!s || (s->flags & kStarSaturated) || (typical > 0.0 && s->fwhm > context.params.maxFwhmRatio * typical))
        return m;
    m.id = id;
    m.x = s->x;
    m.y = s->y;
    m.s2 = (s->fwhm / kFwhmPerSigma) * (s->fwhm / kFwhmPerSigma);
    m.amplitude = s->flux / (2.0 * kPi * m.s2);
    const double faint = 0.1 * context.sky.noiseAt(s->x, s->y);
    if (m.amplitude <= faint) {
        m.amplitude = 0.0;
        return m;
    }
    m.reach = std::sqrt(2.0 * m.s2 * std::log(m.amplitude / faint));
    return m;
}

// The models of the stars, in square cells of the picture, for finding the neighbours of a star.
class ModelGrid {
public:
    ModelGrid(const std::vector<StarModel>& models, int width, int height, double cell)
        : models_(models),
          cell_(cell),
          nx_(static_cast<int>(width / cell) + 1),
          ny_(static_cast<int>(height / cell) + 1) {
        start_.assign(static_cast<std::size_t>(nx_) * ny_ + 1, 0);
        for (const StarModel& m : models)
            if (m.amplitude > 0.0) ++start_[cellOf(m) + 1];
        for (std::size_t c = 1; c < start_.size(); ++c) start_[c] += start_[c - 1];
        members_.resize(start_.back());
        std::vector<std::uint32_t> next(start_.begin(), start_.end() - 1);
        for (std::size_t k = 0; k < models.size(); ++k)
            if (models[k].amplitude > 0.0) members_[next[cellOf(models[k])]++] = static_cast<std::uint32_t>(k);
    }

    // The models other than `self` whose light reaches within `window` of (x, y).
    void near(double x, double y, double window, double maxReach, std::size_t self, std::vector<StarModel>& out) const {
        out.clear();
        const int span = static_cast<int>(std::ceil((window + maxReach) / cell_));
        const int ci = std::clamp(static_cast<int>(x / cell_), 0, nx_ - 1),
                  cj = std::clamp(static_cast<int>(y / cell_), 0, ny_ - 1);
        for (int j = std::max(0, cj - span); j <= std::min(ny_ - 1, cj + span); ++j)
            for (int i = std::max(0, ci - span); i <= std::min(nx_ - 1, ci + span); ++i) {
                const std::size_t c = static_cast<std::size_t>(j) * nx_ + i;
                for (std::uint32_t n = start_[c]; n < start_[c + 1]; ++n) {
                    const StarModel& m = models_[members_[n]];
                    if (members_[n] != self && std::hypot(m.x - x, m.y - y) < window + m.reach) out.push_back(m);
                }
            }
    }

private:
    std::size_t cellOf(const StarModel& m) const {
        const int i = std::clamp(static_cast<int>(m.x / cell_), 0, nx_ - 1),
                  j = std::clamp(static_cast<int>(m.y / cell_), 0, ny_ - 1);
        return static_cast<std::size_t>(j) * nx_ + i;
    }

    const std::vector<StarModel>& models_;
    double cell_;
    int nx_, ny_;
    std::vector<std::uint32_t> start_, members_;
};

// True when a neighbour's light inside the star's core (2 sigma) rises above a fifth of the sky
// noise: fainter wings move neither the weighted centre nor the flux measurably, and measuring
// again costs as much as the first time.
bool reachesCore(const CatalogueStar& s, const std::vector<StarModel>& neighbours, const MeasureContext& context) {
    const double core = 2.0 * s.fwhm / kFwhmPerSigma, limit = 0.2 * context.sky.noiseAt(s.x, s.y);
    for (const StarModel& m : neighbours) {
        const double gap = std::max(0.0, std::hypot(m.x - s.x, m.y - s.y) - core);
        if (m.amplitude * std::exp(-0.5 * gap * gap / m.s2) > limit) return true;
    }
    return false;
}

// Two stars closer than the matched filter can part (under about 1.2 FWHM) make one detection,
// measured at their light's centre and longer than the frame's stars. Where the elongation stands
// out of the noise, two round stars of the blend's own narrow width are fitted to its pixels
// (least squares, Levenberg-Marquardt) and kept when they explain the pixels clearly better than
// the one elongated star.
class BlendSplitter {
public:
    static constexpr double kSplitNoise = 5.0;
    BlendSplitter(const MeasureContext& context, double typicalRoundness)
        : context_(context), typicalRoundness_(typicalRoundness) {}

    // The star's two components (the brighter first), or nothing.
    std::optional<std::pair<CatalogueStar, CatalogueStar>> split(const Detection& d, const CatalogueStar& s,
                                                                 const std::vector<StarModel>& neighbours,
                                                                 MeasureScratch& scratch) {
        // A round frame only (trailed or tilted frames have every star long), an unsaturated star
        // inside the picture, longer than the frame's stars by more than its noise lets a single
        // star be (kSplitNoise / SNR).
        if (typicalRoundness_ < 0.8 || (s.flags & (kStarSaturated | kStarEdge)) || s.snr < 15.0 ||
            s.roundness > typicalRoundness_ - kSplitNoise / s.snr)
            return std::nullopt;
        const double size = (s.fwhm / kFwhmPerSigma) * (s.fwhm / kFwhmPerSigma);
        const double major = size / s.roundness, minor = size * s.roundness, angle = s.angle * kPi / 180.0;
        s2_ = minor;
        PixelReader reader = readerFor(context_, d, neighbours, scratch);
        const double radius = kWindowSigmas * std::sqrt(major) + 1.0;
        const int x0 = floorInt(s.x - radius), x1 = ceilInt(s.x + radius);
        const int y0 = floorInt(s.y - radius), y1 = ceilInt(s.y + radius);
        reader.cover(x0, y0, x1, y1);
        pixels_.clear();
        for (int y = y0; y <= y1; ++y) {
            int a = x0, b = x1;
            circleSpan(s.x, y - s.y, radius, a, b);
            for (int x = a; x <= b; ++x) {
                double v;
                if (reader.read(x, y, s.x, s.y, v)) pixels_.push_back({x - s.x, y - s.y, v});
            }
        }
        if (pixels_.size() < 12) return std::nullopt;
        // The single star: the moments' elongated Gaussian with the aperture's flux.
        const double c = std::cos(angle), sn = std::sin(angle);
        double single = 0.0;
        for (const Pixel& p : pixels_) {
            const double u = p.dx * c + p.dy * sn, v = -p.dx * sn + p.dy * c;
            const double model =
                s.flux / (2.0 * kPi * std::sqrt(major * minor)) * std::exp(-0.5 * (u * u / major + v * v / minor));
            single += (p.v - model) * (p.v - model);
        }
        // Two stars along the long axis, sharing the light evenly, as far apart as the excess
        // length says.
        const double half = std::sqrt(std::max(major - minor, 0.0));
        double q[6] = {half * c, half * sn, 0.5 * s.flux, -half * c, -half * sn, 0.5 * s.flux};
        const double two = fit(q);
        const double noise = context_.sky.noiseAt(s.x, s.y);
        if (!(two < single - 10.0 * noise * noise)) return std::nullopt;
        const double total = q[2] + q[5], apart = std::hypot(q[0] - q[3], q[1] - q[4]);
        const double componentFwhm = kFwhmPerSigma * std::sqrt(s2_);
        if (q[2] <= 0.1 * total || q[5] <= 0.1 * total || apart < 0.4 * componentFwhm || apart > 2.5 * componentFwhm ||
            std::hypot(q[0], q[1]) > radius || std::hypot(q[3], q[4]) > radius)
            return std::nullopt;
        auto component = [&](int k) {
            CatalogueStar part = s;
            const double share = q[3 * k + 2] / total;
            part.x = s.x + q[3 * k];
            part.y = s.y + q[3 * k + 1];
            part.flux = s.flux * share;
            part.peak = part.flux / (2.0 * kPi * s2_);
            part.fwhm = componentFwhm;
            part.roundness = 1.0;
            part.angle = 0.0;
            part.snr = s.snr * share;
            part.pixels = std::max(1, static_cast<int>(std::lround(s.pixels * share)));
            part.flags |= kStarBlended;
            part.background = context_.sky.levelAt(part.x, part.y);
            return part;
        };
        CatalogueStar first = component(0), second = component(1);
        if (second.flux > first.flux) std::swap(first, second);
        return std::make_pair(first, second);
    }

private:
    struct Pixel {
        double dx, dy, v;
    };

    // The residual sum of squares of two round stars (x, y, flux each) and, when `normal` is
    // given, the normal equations' matrix and right side.
    double residual(const double (&q)[6], double (*normal)[6], double* right) const {
        double sum = 0.0;
        if (normal)
            for (int i = 0; i < 6; ++i) {
                right[i] = 0.0;
                for (int j = 0; j < 6; ++j) normal[i][j] = 0.0;
            }
        const double norm = 1.0 / (2.0 * kPi * s2_);
        for (const Pixel& p : pixels_) {
            double model = 0.0, grad[6];
            for (int k = 0; k < 2; ++k) {
                const double dx = p.dx - q[3 * k], dy = p.dy - q[3 * k + 1];
                const double g = norm * std::exp(-0.5 * (dx * dx + dy * dy) / s2_);
                model += q[3 * k + 2] * g;
                grad[3 * k] = q[3 * k + 2] * g * dx / s2_;
                grad[3 * k + 1] = q[3 * k + 2] * g * dy / s2_;
                grad[3 * k + 2] = g;
            }
            const double r = p.v - model;
            sum += r * r;
            if (!normal) continue;
            for (int i = 0; i < 6; ++i) {
                right[i] += grad[i] * r;
                for (int j = 0; j <= i; ++j) normal[i][j] += grad[i] * grad[j];
            }
        }
        if (normal)
            for (int i = 0; i < 6; ++i)
                for (int j = i + 1; j < 6; ++j) normal[i][j] = normal[j][i];
        return sum;
    }

    // Levenberg-Marquardt from q; q ends at the best fit, whose residual is returned.
    double fit(double (&q)[6]) const {
        double lambda = 1e-3;
        double normal[6][6], right[6];
        double best = residual(q, normal, right);
        for (int iteration = 0; iteration < 30; ++iteration) {
            double a[6][7];
            for (int i = 0; i < 6; ++i) {
                for (int j = 0; j < 6; ++j) a[i][j] = normal[i][j] * (i == j ? 1.0 + lambda : 1.0);
                a[i][6] = right[i];
            }
            if (!solve(a)) return best;
            double trial[6];
            double move = 0.0;
            for (int i = 0; i < 6; ++i) {
                trial[i] = q[i] + a[i][6];
                if (i % 3 != 2) move = std::max(move, std::abs(a[i][6]));
            }
            const double next = residual(trial, nullptr, nullptr);
            if (next < best) {
                std::copy(trial, trial + 6, q);
                best = residual(q, normal, right);
                lambda = std::max(lambda * 0.1, 1e-9);
                if (move < 1e-3) break;
            } else {
                lambda *= 10.0;
                if (lambda > 1e6) break;
            }
        }
        return best;
    }

    // Gaussian elimination with partial pivoting on a 6 x 7 augmented matrix; the solution ends in
    // the last column.
    static bool solve(double (&a)[6][7]) {
        for (int c = 0; c < 6; ++c) {
            int pivot = c;
            for (int r = c + 1; r < 6; ++r)
                if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
            if (std::abs(a[pivot][c]) < 1e-300) return false;
            if (pivot != c)
                for (int k = 0; k < 7; ++k) std::swap(a[c][k], a[pivot][k]);
            for (int r = 0; r < 6; ++r) {
                if (r == c) continue;
                const double f = a[r][c] / a[c][c];
                for (int k = c; k < 7; ++k) a[r][k] -= f * a[c][k];
            }
        }
        for (int c = 0; c < 6; ++c) a[c][6] /= a[c][c];
        return true;
    }

    const MeasureContext& context_;
    double typicalRoundness_;
    double s2_ = 1.0;
    std::vector<Pixel> pixels_;
};

// The median of one figure of the stars that tell the frame's seeing: clean, SNR >= 10 (0 for none).
double typicalOf(const std::vector<std::optional<CatalogueStar>>& stars, double CatalogueStar::*figure) {
    std::vector<double> values;
    for (const auto& s : stars)
        if (s && clean(*s) && s->snr >= 10.0) values.push_back((*s).*figure);
    return medianOf(values);
}

}  // namespace

bool clean(const CatalogueStar& s) { return (s.flags & (kStarSaturated | kStarBlended | kStarEdge)) == 0; }

MeasuredStars measureDetections(const MeasureContext& context, const std::vector<Detection>& detections) {
    MeasuredStars result;
    std::vector<std::optional<CatalogueStar>>& measured = result.stars;
    measured.resize(detections.size());
    result.companions.resize(detections.size());
    const int count = static_cast<int>(detections.size());
    inRowBands(count, context.params.useBothCores, [&](int first, int last) {
        MeasureScratch scratch;
        for (int k = first; k < last; ++k) {
            if (k + 1 < last) prefetchDetection(context, detections[static_cast<std::size_t>(k) + 1]);
            measured[static_cast<std::size_t>(k)] =
                measureDetection(context, detections[static_cast<std::size_t>(k)], scratch);
        }
    });

    // The neighbours' light, as the first measurement saw it, taken off each star they reach.
    const double typical = typicalOf(measured, &CatalogueStar::fwhm);
    result.typicalFwhm = typical;
    std::vector<StarModel> models(measured.size());
    double maxReach = 0.0;
    for (std::size_t k = 0; k < measured.size(); ++k) {
        models[k] = modelOf(measured[k], detections[k].id, context, typical);
        maxReach = std::max(maxReach, models[k].reach);
    }
    if (maxReach <= 0.0) return result;
    // A star's own windows reach 4 sigma of it (the aperture; the moments 3), the first ones those
    // of the matched filter.
    const double startSigma = context.params.kernelFwhm / kFwhmPerSigma;
    auto windowOf = [&](double fwhm) { return 4.0 * std::max(fwhm / kFwhmPerSigma, startSigma) + 2.0; };
    const ModelGrid grid(models, context.labels.width(), context.labels.height(),
                         std::max(8.0, maxReach + windowOf(typical)));
    std::vector<std::optional<CatalogueStar>> again(measured.size());
    const double roundness = typicalOf(measured, &CatalogueStar::roundness);
    inRowBands(count, context.params.useBothCores, [&](int first, int last) {
        MeasureScratch scratch;
        BlendSplitter splitter(context, roundness);
        for (int k = first; k < last; ++k) {
            const auto i = static_cast<std::size_t>(k);
            if (!measured[i]) continue;
            const CatalogueStar& s = *measured[i];
            grid.near(s.x, s.y, windowOf(s.fwhm), maxReach, i, scratch.neighbours);
            if (reachesCore(s, scratch.neighbours, context))
                again[i] = measureDetection(context, detections[i], scratch, scratch.neighbours);
            const auto parts = splitter.split(detections[i], again[i] ? *again[i] : s, scratch.neighbours, scratch);
            if (parts) {
                again[i] = parts->first;
                result.companions[i] = parts->second;
            }
        }
    });
    for (std::size_t k = 0; k < measured.size(); ++k)
        if (again[k]) measured[k] = again[k];
    return result;
}

}  // namespace nocturo::catalogue
