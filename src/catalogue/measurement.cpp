#include "catalogue/measurement.h"

#include "catalogue/row_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace nocturo::catalogue {

namespace {

constexpr double kFwhmPerSigma = 2.354820045;
constexpr double kPi = 3.14159265358979323846;

// The signal of this star at (x, y): its own or free pixels as they are, another detection's
// pixel by its mirror through (cx, cy). False when the pixel is outside the picture or both it
// and its mirror belong to others. The sky is taken as flat across one star (the mesh's boxes are
// far wider than a star). The signal and the owners of a patch around the star are read once,
// and again, wider, only when a window grows past the patch.
class PixelReader {
public:
    PixelReader(const WorkImage& image, const LabelMap& labels, std::int32_t own, float level, float noise,
                float groundSigma, MeasureScratch& scratch)
        : image_(image),
          labels_(labels),
          own_(own),
          level_(level),
          noise_(noise),
          groundSigma_(groundSigma),
          value_(scratch.value),
          other_(scratch.other),
          rowLevel_(scratch.level),
          rowNoise_(scratch.noise) {}

    int width() const { return labels_.width(); }
    int height() const { return labels_.height(); }

    float signal(int x, int y) const {
        float v;
        signalRow(image_.row(y) + 3 * static_cast<std::size_t>(x), &level_, &noise_, 1, groundSigma_, &v);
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
            std::uint8_t* o = other_.data() + static_cast<std::size_t>(r) * columns_;
            for (const LabelRun* run = labels_.rowBegin(y); run != labels_.rowEnd(y); ++run) {
                if (run->id == own_ || run->x1 <= left_ || run->x0 >= left_ + columns_) continue;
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
    bool inPatch(int x, int y) const { return x >= left_ && y >= top_ && x < left_ + columns_ && y < top_ + rows_; }
    std::size_t patchIndex(int x, int y) const {
        return static_cast<std::size_t>(y - top_) * static_cast<std::size_t>(columns_) +
               static_cast<std::size_t>(x - left_);
    }
    bool belongsToOther(int x, int y) const {
        if (inPatch(x, y)) return other_[patchIndex(x, y)] != 0;
        const std::int32_t l = labels_.at(x, y);
        return l > 0 && l != own_;
    }

    const WorkImage& image_;
    const LabelMap& labels_;
    std::int32_t own_;
    float level_, noise_, groundSigma_;
    int left_ = 0, top_ = 0, columns_ = 0, rows_ = 0;
    std::vector<float>& value_;
    std::vector<std::uint8_t>& other_;         // 1 where the pixel is another detection's
    std::vector<float>&rowLevel_, &rowNoise_;  // the star's sky along a row of the patch
};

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
        const double radius = std::clamp(4.0 * std::sqrt(s2), 3.0, 60.0);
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
        // A thousandth of a pixel and of the size: a hundred times below what the noise allows.
        const bool settled = std::abs(stepX) < 1e-3 && std::abs(stepY) < 1e-3 && std::abs(next - s2) < 1e-3 * s2;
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

std::optional<CatalogueStar> measureDetection(const MeasureContext& context, const Detection& d,
                                              MeasureScratch& scratch) {
    const int w = context.labels.width(), h = context.labels.height();
    PixelReader reader{context.image,
                       context.labels,
                       d.id,
                       static_cast<float>(context.sky.levelAt(d.peakX, d.peakY)),
                       static_cast<float>(context.sky.noiseAt(d.peakX, d.peakY)),
                       static_cast<float>(context.params.groundSigma),
                       scratch};

    CatalogueStar star;
    star.pixels = d.pixels;
    if (d.blended) star.flags |= kStarBlended;
    if (d.left == 0 || d.top == 0 || d.right == w - 1 || d.bottom == h - 1) star.flags |= kStarEdge;
    // One patch for the detection's pixels and the first window of the moments around its peak.
    const double start = context.params.kernelFwhm / kFwhmPerSigma;
    const int reach = static_cast<int>(std::ceil(std::clamp(4.0 * start, 3.0, 60.0))) + 1;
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
            for (int x = a; x <= b; ++x) flux += values[x - a];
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

}  // namespace nocturo::catalogue
