#include "catalogue/detection.h"

#include "catalogue/row_bands.h"
#include "catalogue/row_kernels.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace nocturo::catalogue {

namespace {

std::vector<float> gaussianKernel(double fwhm) {
    const double sigma = std::max(0.3, fwhm / 2.354820045);
    // +-2.3 sigma, a 7 x 7 kernel for FWHM 3 as source-extractor's usual one: the taps beyond
    // would add under 0.5 % of the kernel's weight along each axis and a third of the work.
    const int radius = std::max(1, static_cast<int>(std::ceil(2.3 * sigma)));
    std::vector<float> k(static_cast<std::size_t>(2 * radius + 1));
    double sum = 0.0;
    for (int i = -radius; i <= radius; ++i) sum += std::exp(-0.5 * i * i / (sigma * sigma));
    for (int i = -radius; i <= radius; ++i)
        k[static_cast<std::size_t>(i + radius)] = static_cast<float>(std::exp(-0.5 * i * i / (sigma * sigma)) / sum);
    return k;
}

// Appends the runs of nonzero bytes of one row, skipping eight empty columns at a time.
void appendRuns(const std::uint8_t* above, const float* z, int width, int y, SignificantPixels& out) {
    int x = 0;
    while (x < width) {
        for (std::uint64_t word = 0; x + 8 <= width; x += 8) {
            std::memcpy(&word, above + x, 8);
            if (word) break;
        }
        while (x < width && !above[x]) ++x;
        if (x >= width) break;
        const int x0 = x;
        while (x < width && above[x]) ++x;
        out.runs.push_back({y, x0, x, static_cast<std::uint32_t>(out.values.size())});
        out.values.insert(out.values.end(), z + x0, z + x);
    }
}

// The rows [first, last) of the significance, kept where they pass the threshold.
void significantBand(const WorkImage& image, const SkyMesh& sky, const CatalogueParams& params,
                     const std::vector<float>& kernel, int first, int last, SignificantPixels& out) {
    const int w = image.width(), h = image.height();
    const int r = static_cast<int>(kernel.size() / 2), ringRows = 2 * r + 1;
    double norm1 = 0.0;
    for (float k : kernel) norm1 += static_cast<double>(k) * k;
    const float noiseScale = static_cast<float>(norm1);  // the 2-D kernel's root sum of squares
    const auto width = static_cast<std::size_t>(w);
    std::vector<float> ring(ringRows * width), noiseRing(ringRows * width);
    std::vector<float> level(width), signal(width), z(width), line;
    std::vector<std::uint8_t> above(width);
    auto slot = [&](int y) { return static_cast<std::size_t>((y % ringRows + ringRows) % ringRows) * width; };
    auto horizontal = [&](int y) {
        float* out = ring.data() + slot(y);
        if (y < 0 || y >= h) {
            std::fill(out, out + w, 0.0f);
            return;
        }
        float* noise = noiseRing.data() + slot(y);
        sky.rows(y, level.data(), noise, line);
        signalRow(image.row(y), level.data(), noise, w, static_cast<float>(params.groundSigma), signal.data());
        horizontalFilterRow(signal.data(), w, kernel.data(), r, out);
    };
    std::vector<const float*> rows(static_cast<std::size_t>(ringRows));
    for (int y = first - r; y < first + r; ++y) horizontal(y);
    for (int y = first; y < last; ++y) {
        horizontal(y + r);
        for (int k = 0; k < ringRows; ++k) rows[static_cast<std::size_t>(k)] = ring.data() + slot(y - r + k);
        significanceRow(rows.data(), kernel.data(), r, noiseRing.data() + slot(y), noiseScale,
                        static_cast<float>(params.detectSigma), w, z.data(), above.data());
        appendRuns(above.data(), z.data(), w, y, out);
    }
}

// Union-find over runs with path halving.
std::int32_t findRoot(std::vector<std::int32_t>& parent, std::int32_t i) {
    while (parent[static_cast<std::size_t>(i)] != i) {
        parent[static_cast<std::size_t>(i)] = parent[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])];
        i = parent[static_cast<std::size_t>(i)];
    }
    return i;
}

// The 8-connected regions of the runs: region k holds runs members[start[k]] .. members[start[k + 1] - 1],
// regions in the order of their first pixel.
struct Regions {
    std::vector<std::uint32_t> start;
    std::vector<std::uint32_t> members;
};

Regions connectRuns(const std::vector<SignificantRun>& runs) {
    const auto n = static_cast<std::int32_t>(runs.size());
    std::vector<std::int32_t> parent(runs.size());
    for (std::int32_t i = 0; i < n; ++i) parent[static_cast<std::size_t>(i)] = i;
    auto unite = [&](std::int32_t a, std::int32_t b) {
        a = findRoot(parent, a);
        b = findRoot(parent, b);
        if (a != b) parent[static_cast<std::size_t>(std::max(a, b))] = std::min(a, b);
    };
    std::int32_t prevStart = 0, prevEnd = 0;
    for (std::int32_t rowStart = 0; rowStart < n;) {
        const int y = runs[static_cast<std::size_t>(rowStart)].y;
        std::int32_t rowEnd = rowStart;
        while (rowEnd < n && runs[static_cast<std::size_t>(rowEnd)].y == y) ++rowEnd;
        if (prevEnd > prevStart && runs[static_cast<std::size_t>(prevStart)].y == y - 1) {
            std::int32_t p = prevStart;
            for (std::int32_t c = rowStart; c < rowEnd; ++c) {
                const SignificantRun& run = runs[static_cast<std::size_t>(c)];
                while (p < prevEnd && runs[static_cast<std::size_t>(p)].x1 < run.x0) ++p;
                for (std::int32_t q = p; q < prevEnd && runs[static_cast<std::size_t>(q)].x0 <= run.x1; ++q)
                    unite(c, q);
            }
        }
        prevStart = rowStart;
        prevEnd = rowEnd;
        rowStart = rowEnd;
    }
    // The root is each region's first run, so numbering the roots in run order numbers the regions
    // by their first pixel.
    std::vector<std::int32_t> regionOf(runs.size());
    std::uint32_t regions = 0;
    for (std::int32_t i = 0; i < n; ++i) {
        const std::int32_t root = findRoot(parent, i);
        regionOf[static_cast<std::size_t>(i)] =
            root == i ? static_cast<std::int32_t>(regions++) : regionOf[static_cast<std::size_t>(root)];
    }
    Regions out;
    out.start.assign(regions + 1, 0);
    for (std::int32_t k : regionOf) ++out.start[static_cast<std::size_t>(k) + 1];
    for (std::uint32_t k = 0; k < regions; ++k) out.start[k + 1] += out.start[k];
    out.members.resize(runs.size());
    std::vector<std::uint32_t> next(out.start.begin(), out.start.end() - 1);
    for (std::int32_t i = 0; i < n; ++i)
        out.members[next[static_cast<std::size_t>(regionOf[static_cast<std::size_t>(i)])]++] =
            static_cast<std::uint32_t>(i);
    return out;
}

// What one band of regions found: its detections and their labelled runs, by row.
struct RegionResults {
    std::vector<Detection> detections;
    std::vector<std::pair<int, LabelRun>> labels;
};

// Splits one region by persistence in a grid over its bounding box (labels there are local peak
// numbers + 1) and appends its detections, numbered from idBase + 1.
class RegionSplitter {
public:
    RegionSplitter(const SignificantPixels& pixels, const CatalogueParams& params) : pixels_(pixels), params_(params) {}

    void split(const std::uint32_t* members, std::size_t count, std::int32_t idBase, RegionResults& out) {
        const std::vector<SignificantRun>& runs = pixels_.runs;
        left_ = pixels_.width;
        int right = -1;
        for (std::size_t m = 0; m < count; ++m) {
            left_ = std::min(left_, runs[members[m]].x0);
            right = std::max(right, runs[members[m]].x1 - 1);
        }
        top_ = runs[members[0]].y;
        // One empty cell all round, so that every pixel has eight neighbours in the grid.
        gridWidth_ = right - left_ + 3;
        const int gridHeight = runs[members[count - 1]].y - top_ + 3;
        grid_.assign(static_cast<std::size_t>(gridWidth_) * gridHeight, 0);
        z_.resize(grid_.size());
        order_.clear();
        for (std::size_t m = 0; m < count; ++m) {
            const SignificantRun& run = runs[members[m]];
            for (int x = run.x0; x < run.x1; ++x) {
                const int i = index(x, run.y);
                const float z = pixels_.values[run.z + static_cast<std::uint32_t>(x - run.x0)];
                z_[static_cast<std::size_t>(i)] = z;
                grid_[static_cast<std::size_t>(i)] = kMember;
                order_.push_back(descendingKey(z, i));
            }
        }
        if (static_cast<int>(order_.size()) < params_.minArea) return;
        if (!singlePeak()) flood();
        collect(members, count, idBase, out);
    }

private:
    struct Peak {
        float height;
        int index;
        std::int32_t parent;
    };

    // A pixel of the region not yet given to a peak (flood() takes labels <= 0 as unlabelled).
    static constexpr std::int32_t kMember = -1;

    int index(int x, int y) const { return (y - top_ + 1) * gridWidth_ + (x - left_ + 1); }

    // Sorting these keys ascending puts the pixels in falling significance, ties by grid index
    // (row by row): the float's bits made to order as unsigned, inverted, above the index.
    static std::uint64_t descendingKey(float z, int index) {
        std::uint32_t bits;
        std::memcpy(&bits, &z, 4);
        bits ^= (bits >> 31) ? 0xFFFFFFFFu : 0x80000000u;
        return (static_cast<std::uint64_t>(~bits) << 32) | static_cast<std::uint32_t>(index);
    }

    std::int32_t find(std::int32_t id) {
        while (peaks_[static_cast<std::size_t>(id)].parent != id) {
            Peak& p = peaks_[static_cast<std::size_t>(id)];
            p.parent = peaks_[static_cast<std::size_t>(p.parent)].parent;
            id = p.parent;
        }
        return id;
    }

    // Most regions are one star: one pixel ahead of all its neighbours in the flood's order (the
    // only one that would start a peak). Then every pixel is that peak's, without sorting or
    // flooding, as flood() would have made it.
    bool singlePeak() {
        const int g = gridWidth_;
        const int neighbours[8] = {-g - 1, -g, -g + 1, -1, 1, g - 1, g, g + 1};
        int top = -1;
        for (const std::uint64_t key : order_) {
            const int i = static_cast<int>(key & 0xFFFFFFFFu);
            bool first = true;
            for (const int offset : neighbours) {
                const int n = i + offset;
                if (grid_[static_cast<std::size_t>(n)] == kMember &&
                    descendingKey(z_[static_cast<std::size_t>(n)], n) < key) {
                    first = false;
                    break;
                }
            }
            if (!first) continue;
            if (top >= 0) return false;
            top = i;
        }
        peaks_.assign(1, Peak{0.0f, 0, 0});
        peaks_.push_back({z_[static_cast<std::size_t>(top)], top, 1});
        for (const std::uint64_t key : order_) grid_[static_cast<std::size_t>(key & 0xFFFFFFFFu)] = 1;
        return true;
    }

    // Flood from the top down: each pixel joins the highest peak among its labelled neighbours;
    // where two peaks meet, the lower survives only if it stands out enough.
    void flood() {
        const float* z = z_.data();
        std::sort(order_.begin(), order_.end());
        peaks_.assign(1, Peak{0.0f, 0, 0});  // local peak numbers start at 1, as the grid's labels
        const int g = gridWidth_;
        const int neighbours[8] = {-g - 1, -g, -g + 1, -1, 1, g - 1, g, g + 1};
        for (const std::uint64_t key : order_) {
            const int i = static_cast<int>(key & 0xFFFFFFFFu);
            std::int32_t roots[8];
            int nroots = 0;
            std::int32_t last = 0;  // neighbours mostly share a label: its root is in roots already
            for (const int offset : neighbours) {
                const std::int32_t l = grid_[static_cast<std::size_t>(i + offset)];
                if (l <= 0 || l == last) continue;
                last = l;
                const std::int32_t root = find(l);
                if (std::find(roots, roots + nroots, root) == roots + nroots) roots[nroots++] = root;
            }
            if (nroots == 0) {
                const auto id = static_cast<std::int32_t>(peaks_.size());
                peaks_.push_back({z[i], i, id});
                grid_[static_cast<std::size_t>(i)] = id;
                continue;
            }
            std::int32_t highest = roots[0];
            for (int k = 1; k < nroots; ++k)
                if (peaks_[static_cast<std::size_t>(roots[k])].height >
                    peaks_[static_cast<std::size_t>(highest)].height)
                    highest = roots[k];
            for (int k = 0; k < nroots; ++k) {
                if (roots[k] == highest) continue;
                const float top = peaks_[static_cast<std::size_t>(roots[k])].height;
                const float rise = top - z[i];
                if (rise < params_.deblendSigma || rise < params_.deblendContrast * top)
                    peaks_[static_cast<std::size_t>(roots[k])].parent = highest;
            }
            grid_[static_cast<std::size_t>(i)] = highest;
        }
    }

    // The surviving peaks are the region's sources: their boxes, pixel counts and labelled runs.
    void collect(const std::uint32_t* members, std::size_t count, std::int32_t idBase, RegionResults& out) {
        const std::size_t firstDetection = out.detections.size();
        detectionOfPeak_.assign(peaks_.size(), -1);
        for (std::size_t p = 1; p < peaks_.size(); ++p) {
            if (find(static_cast<std::int32_t>(p)) != static_cast<std::int32_t>(p)) continue;
            Detection d;
            d.id = idBase + static_cast<std::int32_t>(p);
            d.peakX = left_ + peaks_[p].index % gridWidth_ - 1;
            d.peakY = top_ + peaks_[p].index / gridWidth_ - 1;
            d.peakSignificance = peaks_[p].height;
            d.left = pixels_.width;
            d.top = pixels_.height;
            d.right = -1;
            d.bottom = -1;
            detectionOfPeak_[p] = static_cast<std::int32_t>(out.detections.size());
            out.detections.push_back(d);
        }
        const bool blended = out.detections.size() - firstDetection > 1;
        for (std::size_t m = 0; m < count; ++m) {
            const SignificantRun& run = pixels_.runs[members[m]];
            LabelRun label{run.x0, run.x0, 0};
            for (int x = run.x0; x < run.x1; ++x) {
                const std::int32_t root = find(grid_[static_cast<std::size_t>(index(x, run.y))]);
                Detection& d =
                    out.detections[static_cast<std::size_t>(detectionOfPeak_[static_cast<std::size_t>(root)])];
                d.left = std::min(d.left, x);
                d.right = std::max(d.right, x);
                d.top = std::min(d.top, run.y);
                d.bottom = std::max(d.bottom, run.y);
                ++d.pixels;
                if (d.id != label.id) {
                    if (label.x1 > label.x0) out.labels.emplace_back(run.y, label);
                    label = {x, x, d.id};
                }
                label.x1 = x + 1;
            }
            out.labels.emplace_back(run.y, label);
        }
        for (std::size_t k = firstDetection; k < out.detections.size(); ++k) out.detections[k].blended = blended;
    }

    const SignificantPixels& pixels_;
    const CatalogueParams& params_;
    int left_ = 0, top_ = 0, gridWidth_ = 1;
    std::vector<std::int32_t> grid_;
    std::vector<float> z_;
    std::vector<std::uint64_t> order_;
    std::vector<Peak> peaks_;
    std::vector<std::int32_t> detectionOfPeak_;
};

}  // namespace

SignificantPixels findSignificantPixels(const WorkImage& image, const SkyMesh& sky, const CatalogueParams& params) {
    const std::vector<float> kernel = gaussianKernel(params.kernelFwhm);
    SignificantPixels bands[2];
    inRowBands(image.height(), params.useBothCores, [&](int first, int last) {
        significantBand(image, sky, params, kernel, first, last, bands[first == 0 ? 0 : 1]);
    });
    SignificantPixels& out = bands[0];
    out.width = image.width();
    out.height = image.height();
    const auto shift = static_cast<std::uint32_t>(out.values.size());
    for (SignificantRun run : bands[1].runs) {
        run.z += shift;
        out.runs.push_back(run);
    }
    out.values.insert(out.values.end(), bands[1].values.begin(), bands[1].values.end());
    return std::move(out);
}

LabelMap::LabelMap(int width, int height, std::vector<std::pair<int, LabelRun>> runsByRow)
    : width_(width), height_(height), rowStart_(static_cast<std::size_t>(height) + 1, 0) {
    for (const auto& [y, run] : runsByRow) ++rowStart_[static_cast<std::size_t>(y) + 1];
    for (int y = 0; y < height; ++y)
        rowStart_[static_cast<std::size_t>(y) + 1] += rowStart_[static_cast<std::size_t>(y)];
    runs_.resize(runsByRow.size());
    std::vector<std::uint32_t> next(rowStart_.begin(), rowStart_.end() - 1);
    for (const auto& [y, run] : runsByRow) runs_[next[static_cast<std::size_t>(y)]++] = run;
    for (int y = 0; y < height; ++y)
        std::sort(runs_.begin() + rowStart_[static_cast<std::size_t>(y)],
                  runs_.begin() + rowStart_[static_cast<std::size_t>(y) + 1],
                  [](const LabelRun& a, const LabelRun& b) { return a.x0 < b.x0; });
}

std::int32_t LabelMap::at(int x, int y) const {
    const LabelRun* end = rowEnd(y);
    const LabelRun* run = std::upper_bound(rowBegin(y), end, x, [](int v, const LabelRun& r) { return v < r.x0; });
    if (run == rowBegin(y)) return 0;
    --run;
    return x < run->x1 ? run->id : 0;
}

Detections detectSources(const SignificantPixels& pixels, const CatalogueParams& params) {
    const Regions regions = connectRuns(pixels.runs);
    const int count = static_cast<int>(regions.start.size()) - 1;
    // Each region numbers its peaks from the count of significant pixels before it, so that the
    // two bands number theirs without a word between them.
    std::vector<std::int32_t> idBase(static_cast<std::size_t>(count) + 1, 0);
    for (int k = 0; k < count; ++k) {
        std::int32_t area = 0;
        for (std::uint32_t m = regions.start[static_cast<std::size_t>(k)];
             m < regions.start[static_cast<std::size_t>(k) + 1]; ++m) {
            const SignificantRun& run = pixels.runs[regions.members[m]];
            area += run.x1 - run.x0;
        }
        idBase[static_cast<std::size_t>(k) + 1] = idBase[static_cast<std::size_t>(k)] + area;
    }
    RegionResults bands[2];
    inRowBands(count, params.useBothCores, [&](int first, int last) {
        RegionSplitter splitter(pixels, params);
        RegionResults& out = bands[first == 0 ? 0 : 1];
        for (int k = first; k < last; ++k) {
            const std::uint32_t begin = regions.start[static_cast<std::size_t>(k)];
            splitter.split(regions.members.data() + begin, regions.start[static_cast<std::size_t>(k) + 1] - begin,
                           idBase[static_cast<std::size_t>(k)], out);
        }
    });
    Detections result;
    result.list = std::move(bands[0].detections);
    result.list.insert(result.list.end(), bands[1].detections.begin(), bands[1].detections.end());
    std::vector<std::pair<int, LabelRun>> labels = std::move(bands[0].labels);
    labels.insert(labels.end(), bands[1].labels.begin(), bands[1].labels.end());
    result.labels = LabelMap(pixels.width, pixels.height, std::move(labels));
    return result;
}

}  // namespace nocturo::catalogue
