// Synthetic night skies with their true star lists, for judging the catalogue: Gaussian stars of
// known FWHM and flux, photon (Poisson, as a Gaussian of the same variance) and read noise, a
// gradient, a bright diagonal band, dark ground with an irregular edge, saturated stars and close
// pairs. Fluxes are in luminance (the sum of the three channels).
#pragma once

#include "common/work_image.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace nocturo::testing_support {

// A star put where a test wants it.
struct PlacedStar {
    double x = 0.0, y = 0.0;
    double flux = 0.0;
    double fwhm = 3.0;
};

struct SkySpec {
    int width = 1024;
    int height = 768;
    std::uint64_t seed = 1;
    double sky = 20.0;        // sky per channel at the top left
    double gradient = 10.0;   // added per channel from top to bottom
    double band = 14.0;       // peak of the diagonal band per channel
    double bandWidth = 90.0;  // its Gaussian sigma in pixels
    double readNoise = 2.0;   // per channel
    double gain = 1.0;        // photons per grey step: a pixel of value v has variance v / gain + read^2
    int stars = 600;
    int pairs = 24;
    int saturated = 8;
    int groundStars = 16;  // bright stars just above the ground's edge
    int borderStars = 16;  // bright stars within 4 pixels of the top, left or right border
    double fwhmLeft = 2.6;    // the FWHM changes smoothly from the left to the right edge
    double fwhmRight = 3.4;
    double fluxMin = 120.0;   // single stars: log-uniform, faint ones more likely
    double fluxMax = 12000.0;
    bool ground = true;       // dark ground over the bottom seventh
    std::vector<PlacedStar> placed;  // after the random stars, in this order
};

struct TrueStar {
    double x = 0.0, y = 0.0;
    double flux = 0.0;
    double fwhm = 0.0;
    double snr = 0.0;  // with a matched filter and the photon noise of the star itself
    bool saturated = false;
    bool pair = false;
    bool nearBorder = false;  // within 4 pixels of the picture's border
    bool nearGround = false;  // within 10 pixels above the ground's edge
};

struct SyntheticSky {
    WorkImage image;
    std::vector<TrueStar> stars;
};

namespace sky_detail {

class Rng {
public:
    explicit Rng(std::uint64_t seed) : state_(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    double uniform() { return static_cast<double>(next() >> 11) * (1.0 / 9007199254740992.0); }
    double gauss() {  // Box-Muller, both values of a draw used
        if (spare_) {
            spare_ = false;
            return second_;
        }
        const double u = std::max(uniform(), 1e-300), v = uniform();
        const double r = std::sqrt(-2.0 * std::log(u));
        second_ = r * std::sin(6.283185307179586 * v);
        spare_ = true;
        return r * std::cos(6.283185307179586 * v);
    }

private:
    std::uint64_t state_;
    double second_ = 0.0;
    bool spare_ = false;
};

}  // namespace sky_detail

inline double groundEdge(const SkySpec& s, double x) {
    return s.height * 0.86 + 12.0 * std::sin(x / 37.0) + 7.0 * std::sin(x / 11.0 + 1.0) + 20.0 * std::sin(x / 150.0);
}

inline SyntheticSky renderSky(const SkySpec& spec) {
    using sky_detail::Rng;
    const int w = spec.width, h = spec.height;
    Rng rng(spec.seed);
    std::vector<float> light(static_cast<std::size_t>(w) * h * 3);
    const double tint[3] = {1.1, 1.0, 0.9};  // B, G, R of the sky
    auto greySky = [&](double x, double y) {
        const double d = (x - 0.3 * w) * 0.8 - (y - 0.5 * h) * 0.6;  // distance from the band's axis
        return spec.sky + spec.gradient * y / h +
               spec.band * std::exp(-0.5 * d * d / (spec.bandWidth * spec.bandWidth));
    };
    auto skyAt = [&](double x, double y, int c) { return tint[c] * greySky(x, y); };
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double g = greySky(x, y);
            for (int c = 0; c < 3; ++c)
                light[(static_cast<std::size_t>(y) * w + x) * 3 + c] = static_cast<float>(tint[c] * g);
        }

    SyntheticSky out;
    auto fwhmAt = [&](double x) { return spec.fwhmLeft + (spec.fwhmRight - spec.fwhmLeft) * x / w; };
    auto inGround = [&](double x, double y) { return spec.ground && y > groundEdge(spec, x); };
    auto addStar = [&](double cx, double cy, double flux, double fwhm) {
        const double sigma = fwhm / 2.354820045;
        const double temp = rng.uniform();
        const double share[3] = {0.40 - 0.12 * temp, 0.33, 0.27 + 0.12 * temp};  // B, G, R, sum 1
        const double norm = flux / (2.0 * 3.14159265358979 * sigma * sigma);
        const int r =
            static_cast<int>(std::ceil(sigma * std::max(5.0, std::sqrt(2.0 * std::log(std::max(norm, 2.0) / 0.05)))));
        for (int y = std::max(0, static_cast<int>(cy) - r); y <= std::min(h - 1, static_cast<int>(cy) + r); ++y)
            for (int x = std::max(0, static_cast<int>(cx) - r); x <= std::min(w - 1, static_cast<int>(cx) + r); ++x) {
                const double dx = x - cx, dy = y - cy;
                const double a = norm * std::exp(-0.5 * (dx * dx + dy * dy) / (sigma * sigma));
                for (int c = 0; c < 3; ++c)
                    light[(static_cast<std::size_t>(y) * w + x) * 3 + c] += static_cast<float>(a * share[c]);
            }
        TrueStar t;
        t.x = cx;
        t.y = cy;
        t.flux = flux;
        t.fwhm = fwhm;
        double skyVar = 0.0;
        for (int c = 0; c < 3; ++c) skyVar += skyAt(cx, cy, c) / spec.gain + spec.readNoise * spec.readNoise;
        t.snr = flux / std::sqrt(4.0 * 3.14159265358979 * sigma * sigma * skyVar + flux / spec.gain);
        t.nearBorder = cx < 4.0 || cy < 4.0 || cx > w - 5.0 || cy > h - 5.0;
        t.nearGround = spec.ground && cy > groundEdge(spec, cx) - 10.0;
        out.stars.push_back(t);
    };
    auto place = [&](double margin, double& x, double& y) {
        do {
            x = margin + rng.uniform() * (w - 1 - 2 * margin);
            y = margin + rng.uniform() * (h - 1 - 2 * margin);
        } while (inGround(x, y));
    };
    for (int i = 0; i < spec.stars; ++i) {
        double x, y;
        place(0.0, x, y);
        const double u = std::pow(rng.uniform(), 1.6);
        addStar(x, y, spec.fluxMin * std::pow(spec.fluxMax / spec.fluxMin, u), fwhmAt(x));
    }
    for (int i = 0; i < spec.saturated; ++i) {
        double x, y;
        place(20.0, x, y);
        addStar(x, y, 40000.0 + 80000.0 * rng.uniform(), 1.2 * fwhmAt(x));
    }
    for (int i = 0; i < spec.pairs; ++i) {
        double x, y;
        place(20.0, x, y);
        const double fwhm = fwhmAt(x), flux = 1500.0 + 4000.0 * rng.uniform();
        const double angle = 6.283185307179586 * rng.uniform(), apart = (2.2 + 0.8 * rng.uniform()) * fwhm;
        const double x2 = x + apart * std::cos(angle), y2 = y + apart * std::sin(angle);
        if (inGround(x2, y2)) continue;
        addStar(x, y, flux, fwhm);
        out.stars.back().pair = true;
        addStar(x2, y2, flux * (0.4 + 0.6 * rng.uniform()), fwhm);
        out.stars.back().pair = true;
    }

    for (int i = 0; i < spec.groundStars && spec.ground; ++i) {
        const double x = 5.0 + rng.uniform() * (w - 10.0), y = groundEdge(spec, x) - 2.0 - 8.0 * rng.uniform();
        const double flux = 1500.0 + 4500.0 * rng.uniform();
        if (!inGround(x, y)) addStar(x, y, flux, fwhmAt(x));
    }
    for (int i = 0; i < spec.borderStars; ++i) {
        const int side = static_cast<int>(rng.uniform() * 3.0);  // top, left, right
        const double along = 10.0 + rng.uniform() * ((side == 0 ? w : h) - 20.0), from = 0.3 + 3.6 * rng.uniform();
        const double x = side == 0 ? along : side == 1 ? from : w - 1 - from, y = side == 0 ? from : along;
        const double flux = 1500.0 + 4500.0 * rng.uniform();
        if (!inGround(x, y)) addStar(x, y, flux, fwhmAt(x));
    }
    for (const PlacedStar& p : spec.placed) addStar(p.x, p.y, p.flux, p.fwhm);

    out.image = WorkImage(w, h);
    std::vector<double> edge(static_cast<std::size_t>(w));
    for (int x = 0; x < w; ++x) edge[static_cast<std::size_t>(x)] = spec.ground ? groundEdge(spec, x) : h + 1.0;
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = out.image.row(y);
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 3; ++c) {
                double v = light[(static_cast<std::size_t>(y) * w + x) * 3 + c];
                if (y > edge[static_cast<std::size_t>(x)]) v = 4.0;
                v += std::sqrt(v / spec.gain + spec.readNoise * spec.readNoise) * rng.gauss();
                row[3 * x + c] = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0l, 255l));
            }
    }
    // Saturated: a channel clipped at 255 near the centre.
    for (TrueStar& t : out.stars)
        for (int y = std::max(0, static_cast<int>(t.y) - 1); y <= std::min(h - 1, static_cast<int>(t.y) + 2); ++y)
            for (int x = std::max(0, static_cast<int>(t.x) - 1); x <= std::min(w - 1, static_cast<int>(t.x) + 2); ++x)
                for (int c = 0; c < 3; ++c) t.saturated = t.saturated || out.image.row(y)[3 * x + c] == 255;
    return out;
}

// Pairs each found star with the nearest true star within `radius` pixels, brightest found first;
// a true star takes one found star at most. match[k] is the true star of found star k, or -1.
template <class Found>
std::vector<int> matchStars(const std::vector<Found>& found, const std::vector<TrueStar>& truth, double radius = 2.0) {
    std::vector<int> match(found.size(), -1);
    std::vector<char> taken(truth.size(), 0);
    for (std::size_t k = 0; k < found.size(); ++k) {
        double best = radius * radius;
        for (std::size_t t = 0; t < truth.size(); ++t) {
            const double dx = found[k].x - truth[t].x, dy = found[k].y - truth[t].y, d2 = dx * dx + dy * dy;
            if (!taken[t] && d2 <= best) {
                best = d2;
                match[k] = static_cast<int>(t);
            }
        }
        if (match[k] >= 0) taken[static_cast<std::size_t>(match[k])] = 1;
    }
    return match;
}

// The recall of the brightest quarter of the true stars (by flux), the figure a photographer
// judges a star finder by.
inline double brightQuarterRecall(const std::vector<TrueStar>& truth, const std::vector<int>& match) {
    std::vector<char> found(truth.size(), 0);
    for (int m : match)
        if (m >= 0) found[static_cast<std::size_t>(m)] = 1;
    std::vector<std::size_t> order(truth.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return truth[a].flux > truth[b].flux; });
    const std::size_t quarter = std::max<std::size_t>(1, truth.size() / 4);
    std::size_t hits = 0;
    for (std::size_t i = 0; i < quarter && i < order.size(); ++i) hits += found[order[i]];
    return static_cast<double>(hits) / static_cast<double>(quarter);
}

}  // namespace nocturo::testing_support
