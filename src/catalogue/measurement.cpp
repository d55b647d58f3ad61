#include "catalogue/measurement.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace nocturo::catalogue {

namespace {

constexpr double kFwhmPerSigma = 2.354820045;
constexpr double kPi = 3.14159265358979323846;

// The signal of this star at (x, y): its own or free pixels as they are, another detection's
// pixel by its mirror through (cx, cy). False when the pixel is outside the picture or both it
// and its mirror belong to others. The sky is taken as flat across one star (the mesh's boxes are
// far wider than a star).
struct PixelReader {
    const WorkImage& image;
    const DetectionPlanes& planes;
    std::int32_t own;
    float level, noise, groundSigma;

    float signal(int x, int y) const {
        float v;
        signalRow(image.row(y) + 3 * static_cast<std::size_t>(x), &level, &noise, 1, groundSigma, &v);
        return v;
    }

    bool read(int x, int y, double cx, double cy, double& value) const {
        const int w = planes.width, h = planes.height;
        if (x < 0 || y < 0 || x >= w || y >= h) return false;
        const std::int32_t l = planes.labels[static_cast<std::size_t>(y) * w + x];
        if (l > 0 && l != own) {
            const int mx = static_cast<int>(std::lround(2.0 * cx - x)),
                      my = static_cast<int>(std::lround(2.0 * cy - y));
            if (mx < 0 || my < 0 || mx >= w || my >= h) return false;
            const std::int32_t m = planes.labels[static_cast<std::size_t>(my) * w + mx];
            if (m > 0 && m != own) return false;
            x = mx;
            y = my;
        }
        value = signal(x, y);
        return true;
    }
};

struct Moments {
    double cx, cy;        // centre
    double xx, yy, xy;    // the source's covariance (the weight taken out)
    bool clipped = false;  // the window reached past the picture
};

// Adaptive moments: a circular Gaussian weight follows the star's centre and size. For a Gaussian
// star of covariance C and a weight of variance s2, the weighted covariance is (C^-1 + I/s2)^-1,
// which is inverted exactly; the centre moves by the weighted offset scaled the same way.
std::optional<Moments> adaptiveMoments(const PixelReader& reader, double cx, double cy, double s2) {
    Moments m{cx, cy, s2, s2, 0.0};
    std::vector<double> weightX;
    for (int iteration = 0; iteration < 50; ++iteration) {
        const double radius = std::clamp(4.0 * std::sqrt(s2), 3.0, 60.0);
        const int x0 = static_cast<int>(std::floor(m.cx - radius)), x1 = static_cast<int>(std::ceil(m.cx + radius));
        const int y0 = static_cast<int>(std::floor(m.cy - radius)), y1 = static_cast<int>(std::ceil(m.cy + radius));
        double s0 = 0.0, sx = 0.0, sy = 0.0, sxx = 0.0, syy = 0.0, sxy = 0.0;
        m.clipped = false;
        // The circular Gaussian is the product of one along x and one along y.
        std::vector<double>& wx = weightX;
        wx.resize(static_cast<std::size_t>(x1 - x0 + 1));
        for (int x = x0; x <= x1; ++x)
            wx[static_cast<std::size_t>(x - x0)] = std::exp(-0.5 * (x - m.cx) * (x - m.cx) / s2);
        for (int y = y0; y <= y1; ++y) {
            const double wy = std::exp(-0.5 * (y - m.cy) * (y - m.cy) / s2);
            for (int x = x0; x <= x1; ++x) {
                const double dx = x - m.cx, dy = y - m.cy, d2 = dx * dx + dy * dy;
                if (d2 > radius * radius) continue;
                double v;
                if (!reader.read(x, y, m.cx, m.cy, v)) {
                    m.clipped = m.clipped || x < 0 || y < 0 || x >= reader.planes.width || y >= reader.planes.height;
                    continue;
                }
                const double wv = wy * wx[static_cast<std::size_t>(x - x0)] * v;
                s0 += wv;
                sx += wv * dx;
                sy += wv * dy;
                sxx += wv * dx * dx;
                syy += wv * dy * dy;
                sxy += wv * dx * dy;
            }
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
        const bool settled = std::abs(stepX) < 1e-4 && std::abs(stepY) < 1e-4 && std::abs(next - s2) < 1e-4 * s2;
        s2 = next;
        if (settled && exact) return m;
    }
    return m;
}

}  // namespace

std::optional<CatalogueStar> measureDetection(const MeasureContext& context, const Detection& d) {
    const DetectionPlanes& planes = context.planes;
    const int w = planes.width, h = planes.height;
    const PixelReader reader{context.image, planes, d.id, static_cast<float>(context.sky.levelAt(d.peakX, d.peakY)),
                             static_cast<float>(context.sky.noiseAt(d.peakX, d.peakY)),
                             static_cast<float>(context.params.groundSigma)};

    CatalogueStar star;
    star.pixels = d.pixels;
    if (d.blended) star.flags |= kStarBlended;
    if (d.left == 0 || d.top == 0 || d.right == w - 1 || d.bottom == h - 1) star.flags |= kStarEdge;
    double peak = -1e30;
    for (int y = d.top; y <= d.bottom; ++y) {
        const std::uint8_t* row = context.image.row(y);
        for (int x = d.left; x <= d.right; ++x) {
            const std::size_t i = static_cast<std::size_t>(y) * w + x;
            if (planes.labels[i] != d.id) continue;
            peak = std::max(peak, static_cast<double>(reader.signal(x, y)));
            const std::uint8_t* p = row + 3 * x;
            if (p[0] == 255 || p[1] == 255 || p[2] == 255) star.flags |= kStarSaturated;
        }
    }
    if (peak <= 0.0) return std::nullopt;
    star.peak = peak;

    const double start = context.params.kernelFwhm / kFwhmPerSigma;
    const std::optional<Moments> m = adaptiveMoments(reader, d.peakX, d.peakY, start * start);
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
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double dx = x - star.x, dy = y - star.y;
            if (dx * dx + dy * dy > radius * radius) continue;
            if (x < 0 || y < 0 || x >= w || y >= h) star.flags |= kStarEdge;
            double v;
            if (!reader.read(x, y, star.x, star.y, v)) continue;
            flux += v;
            ++area;
        }
    if (flux <= 0.0 || area == 0) return std::nullopt;
    star.flux = flux;
    star.background = context.sky.levelAt(star.x, star.y);
    star.snr = flux / (context.sky.noiseAt(star.x, star.y) * std::sqrt(static_cast<double>(area)));
    return star;
}

}  // namespace nocturo::catalogue
