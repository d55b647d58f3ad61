#include "catalogue/detection.h"

#include "catalogue/row_bands.h"

#include <algorithm>
#include <cmath>
#include <new>

#include <sys/mman.h>

namespace nocturo::catalogue {

namespace {

constexpr std::int32_t kPending = -1;   // in the region being collected
constexpr std::int32_t kRejected = -2;  // above the threshold but too small

std::vector<float> gaussianKernel(double fwhm) {
    const double sigma = std::max(0.3, fwhm / 2.354820045);
    const int radius = std::max(1, static_cast<int>(std::ceil(3.0 * sigma)));
    std::vector<float> k(static_cast<std::size_t>(2 * radius + 1));
    double sum = 0.0;
    for (int i = -radius; i <= radius; ++i) sum += std::exp(-0.5 * i * i / (sigma * sigma));
    for (int i = -radius; i <= radius; ++i)
        k[static_cast<std::size_t>(i + radius)] = static_cast<float>(std::exp(-0.5 * i * i / (sigma * sigma)) / sum);
    return k;
}

}  // namespace

void MappedDeleter::operator()(void* p) const noexcept {
    if (p) ::munmap(p, std::max<std::size_t>(bytes, 1));
}

void* mapZeroed(std::size_t bytes, bool hugePages) {
    const std::size_t length = std::max<std::size_t>(bytes, 1);
    void* p = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
    if (hugePages) ::madvise(p, length, MADV_HUGEPAGE);
    return p;
}

void signalRow(const std::uint8_t* bgr, const float* level, const float* noise, int width, float groundSigma,
               float* out) {
    // Pixels far below the sky are ground, neither sky nor source: zero signal, so that they
    // neither hide the stars above the ground's edge nor take light from their apertures.
    for (int x = 0; x < width; ++x, bgr += 3) {
        const float v = static_cast<float>(bgr[0] + bgr[1] + bgr[2]) - level[x];
        out[x] = v < -groundSigma * noise[x] ? 0.0f : v;
    }
}

DetectionPlanes makePlanes(const WorkImage& image, const SkyMesh& sky, const CatalogueParams& params) {
    DetectionPlanes planes;
    const int w = image.width(), h = image.height();
    const std::size_t n = static_cast<std::size_t>(w) * h;
    planes.width = w;
    planes.height = h;
    planes.significance = {static_cast<float*>(mapZeroed(n * sizeof(float), true)), MappedDeleter{n * sizeof(float)}};
    planes.labels = {static_cast<std::int32_t*>(mapZeroed(n * sizeof(std::int32_t), false)),
                     MappedDeleter{n * sizeof(std::int32_t)}};

    // Separable Gaussian over the signal (luminance minus the sky) made row by row: each band keeps
    // the horizontally filtered rows it needs in a ring. Outside the picture the signal counts as
    // zero, which only lowers the significance there.
    const std::vector<float> kernel = gaussianKernel(params.kernelFwhm);
    const int r = static_cast<int>(kernel.size() / 2);
    double norm1 = 0.0;
    for (float k : kernel) norm1 += static_cast<double>(k) * k;
    const float noiseScale = static_cast<float>(norm1);  // the 2-D kernel's root sum of squares
    inRowBands(h, params.useBothCores, [&](int first, int last) {
        const int ringRows = 2 * r + 1;
        std::vector<float> ring(static_cast<std::size_t>(ringRows) * w);
        std::vector<float> noise(static_cast<std::size_t>(w)), sum(static_cast<std::size_t>(w));
        std::vector<float> level(static_cast<std::size_t>(w)), signal(static_cast<std::size_t>(w));
        auto horizontal = [&](int y) {
            float* out = ring.data() + static_cast<std::size_t>((y % ringRows + ringRows) % ringRows) * w;
            if (y < 0 || y >= h) {
                std::fill(out, out + w, 0.0f);
                return;
            }
            sky.levelRow(y, level.data());
            sky.noiseRow(y, noise.data());
            signalRow(image.row(y), level.data(), noise.data(), w, static_cast<float>(params.groundSigma),
                      signal.data());
            const float* s = signal.data();
            auto clipped = [&](int x) {
                float v = 0.0f;
                const int a = std::max(-r, -x), b = std::min(r, w - 1 - x);
                for (int k = a; k <= b; ++k) v += kernel[static_cast<std::size_t>(k + r)] * s[x + k];
                out[x] = v;
            };
            const int inner0 = std::min(r, w), inner1 = std::max(inner0, w - r);
            for (int x = 0; x < inner0; ++x) clipped(x);
            std::fill(out + inner0, out + inner1, 0.0f);
            for (int k = -r; k <= r; ++k) {
                const float kv = kernel[static_cast<std::size_t>(k + r)];
                for (int x = inner0; x < inner1; ++x) out[x] += kv * s[x + k];
            }
            for (int x = inner1; x < w; ++x) clipped(x);
        };
        for (int y = first - r; y < first + r; ++y) horizontal(y);
        for (int y = first; y < last; ++y) {
            horizontal(y + r);
            std::fill(sum.begin(), sum.end(), 0.0f);
            for (int k = -r; k <= r; ++k) {
                const float* in =
                    ring.data() + static_cast<std::size_t>(((y + k) % ringRows + ringRows) % ringRows) * w;
                const float kv = kernel[static_cast<std::size_t>(k + r)];
                for (int x = 0; x < w; ++x) sum[static_cast<std::size_t>(x)] += kv * in[x];
            }
            sky.noiseRow(y, noise.data());
            float* z = planes.significance.get() + static_cast<std::size_t>(y) * w;
            for (int x = 0; x < w; ++x) z[x] = sum[static_cast<std::size_t>(x)] / (noise[x] * noiseScale);
        }
    });
    return planes;
}

std::vector<Detection> detectSources(DetectionPlanes& planes, const CatalogueParams& params) {
    const int w = planes.width, h = planes.height;
    const float* z = planes.significance.get();
    std::int32_t* labels = planes.labels.get();
    const float threshold = static_cast<float>(params.detectSigma);

    struct Peak {
        float height;
        int index;
        std::int32_t parent;
    };
    std::vector<Peak> peaks(1);  // ids start at 1
    auto find = [&](std::int32_t id) {
        while (peaks[static_cast<std::size_t>(id)].parent != id) {
            Peak& p = peaks[static_cast<std::size_t>(id)];
            p.parent = peaks[static_cast<std::size_t>(p.parent)].parent;
            id = p.parent;
        }
        return id;
    };

    std::vector<Detection> detections;
    std::vector<int> region, stack;
    for (int y0 = 0; y0 < h; ++y0)
        for (int x0 = 0; x0 < w; ++x0) {
            const std::size_t start = static_cast<std::size_t>(y0) * w + x0;
            if (z[start] <= threshold || labels[start] != 0) continue;
            // Collect the 8-connected region.
            region.clear();
            stack.assign(1, static_cast<int>(start));
            labels[start] = kPending;
            while (!stack.empty()) {
                const int i = stack.back();
                stack.pop_back();
                region.push_back(i);
                const int x = i % w, y = i / w;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        const std::size_t j = static_cast<std::size_t>(ny) * w + nx;
                        if (labels[j] != 0 || z[j] <= threshold) continue;
                        labels[j] = kPending;
                        stack.push_back(static_cast<int>(j));
                    }
            }
            if (static_cast<int>(region.size()) < params.minArea) {
                for (int i : region) labels[i] = kRejected;
                continue;
            }
            // Flood from the top down: each pixel joins the highest peak among its labelled
            // neighbours; where two peaks meet, the lower survives only if it stands out enough.
            std::sort(region.begin(), region.end(),
                      [&](int a, int b) { return z[a] > z[b] || (z[a] == z[b] && a < b); });
            const std::size_t firstPeak = peaks.size();
            for (int i : region) {
                const int x = i % w, y = i / w;
                std::int32_t roots[8];
                int nroots = 0;
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if ((dx == 0 && dy == 0) || nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                        const std::int32_t l = labels[static_cast<std::size_t>(ny) * w + nx];
                        if (l <= 0) continue;
                        const std::int32_t root = find(l);
                        if (std::find(roots, roots + nroots, root) == roots + nroots) roots[nroots++] = root;
                    }
                if (nroots == 0) {
                    const auto id = static_cast<std::int32_t>(peaks.size());
                    peaks.push_back({z[i], i, id});
                    labels[i] = id;
                    continue;
                }
                std::int32_t highest = roots[0];
                for (int k = 1; k < nroots; ++k)
                    if (peaks[static_cast<std::size_t>(roots[k])].height >
                        peaks[static_cast<std::size_t>(highest)].height)
                        highest = roots[k];
                for (int k = 0; k < nroots; ++k) {
                    if (roots[k] == highest) continue;
                    const float top = peaks[static_cast<std::size_t>(roots[k])].height;
                    const float rise = top - z[i];
                    if (rise < params.deblendSigma || rise < params.deblendContrast * top)
                        peaks[static_cast<std::size_t>(roots[k])].parent = highest;
                }
                labels[i] = highest;
            }
            // The surviving peaks are the region's sources.
            const std::size_t firstDetection = detections.size();
            for (std::size_t p = firstPeak; p < peaks.size(); ++p) {
                if (find(static_cast<std::int32_t>(p)) != static_cast<std::int32_t>(p)) continue;
                Detection d;
                d.id = static_cast<std::int32_t>(p);
                d.peakX = peaks[p].index % w;
                d.peakY = peaks[p].index / w;
                d.peakSignificance = peaks[p].height;
                d.left = w;
                d.top = h;
                d.right = -1;
                d.bottom = -1;
                detections.push_back(d);
            }
            const bool blended = detections.size() - firstDetection > 1;
            auto detectionOf = [&](std::int32_t id) {
                for (std::size_t k = firstDetection; k < detections.size(); ++k)
                    if (detections[k].id == id) return &detections[k];
                return &detections[firstDetection];
            };
            for (int i : region) {
                const std::int32_t id = find(labels[i]);
                labels[i] = id;
                Detection* d = detections.size() - firstDetection == 1 ? &detections[firstDetection] : detectionOf(id);
                const int x = i % w, y = i / w;
                d->left = std::min(d->left, x);
                d->right = std::max(d->right, x);
                d->top = std::min(d->top, y);
                d->bottom = std::max(d->bottom, y);
                ++d->pixels;
            }
            for (std::size_t k = firstDetection; k < detections.size(); ++k) detections[k].blended = blended;
        }
    return detections;
}

}  // namespace nocturo::catalogue
