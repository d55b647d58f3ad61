// Synthetic night skies of real stars for judging the plate solver: Tycho-2 stars read from the
// installed astrometry.net index with query-starkd, projected through a gnomonic (TAN) projection of
// known centre, scale, rotation and handedness, drawn as Gaussian stars with photon and read noise,
// a sky gradient, faint stars the index does not hold, and dark ground over the bottom.
#pragma once

#include "catalogue_sky.h"
#include "common/work_image.h"
#include "solve/solve_process.h"

#include <QDir>
#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

namespace nocturo::testing_support {

inline constexpr double kSolveDeg = 3.14159265358979323846 / 180.0;

struct SkyStar {
    double ra = 0, dec = 0, mag = 0;
};

// The installed Tycho-2 index file with the densest stars, empty when there is none.
inline QString tychoIndexFile() {
    const QDir dir(QStringLiteral("/usr/share/astrometry"));
    const QStringList files = dir.entryList({QStringLiteral("index-tycho2-10*.fits")}, QDir::Files);
    return files.isEmpty() ? QString() : dir.filePath(files.first());
}

// Why the solver cannot be tried here; empty when it can.
inline QString solverMissing() {
    if (QStandardPaths::findExecutable(QStringLiteral("solve-field")).isEmpty())
        return QStringLiteral("solve-field is not installed (apt install astrometry.net)");
    if (QStandardPaths::findExecutable(QStringLiteral("query-starkd")).isEmpty())
        return QStringLiteral("query-starkd is not installed (apt install astrometry.net)");
    if (tychoIndexFile().isEmpty())
        return QStringLiteral("no Tycho-2 index in /usr/share/astrometry (apt install astrometry-data-tycho2-10-19)");
    return {};
}

// The index's stars within radius degrees of (ra, dec), with their VT magnitudes.
inline std::vector<SkyStar> queryIndexStars(double ra, double dec, double radius) {
    const ProcessRun run =
        runProcess(QStandardPaths::findExecutable(QStringLiteral("query-starkd")),
                   {QStringLiteral("-r"), QString::number(ra, 'g', 12), QStringLiteral("-d"),
                    QString::number(dec, 'g', 12), QStringLiteral("-R"), QString::number(radius, 'g', 12),
                    QStringLiteral("-t"), QStringLiteral("MAG_VT"), tychoIndexFile()},
                   QDir::tempPath(), 30000);
    std::vector<SkyStar> out;
    for (const QByteArray& line : run.output.split('\n')) {
        if (line.startsWith('#')) continue;
        const QList<QByteArray> f = line.split(',');
        if (f.size() < 3) continue;
        bool ok1 = false, ok2 = false, ok3 = false;
        const SkyStar s{f[0].trimmed().toDouble(&ok1), f[1].trimmed().toDouble(&ok2), f[2].trimmed().toDouble(&ok3)};
        if (ok1 && ok2 && ok3) out.push_back(s);
    }
    return out;
}

// A picture's true sky: TAN about the picture's centre pixel, its up at position angle rotationDeg
// (east of north), its right 90 degrees west of up unless mirrored.
struct TrueField {
    double ra = 0, dec = 0;
    double widthDeg = 10;  // along the middle row
    double rotationDeg = 0;
    bool mirrored = false;
    int width = 1200, height = 800;

    double radPerPixel() const { return std::tan(widthDeg / 2 * kSolveDeg) / (width / 2.0); }
    double arcsecPerPixel() const { return radPerPixel() / kSolveDeg * 3600.0; }
    double cx() const { return (width - 1) / 2.0; }
    double cy() const { return (height - 1) / 2.0; }
    // (east, north) on the tangent plane of one pixel right and of one pixel up, radians.
    void axes(double right[2], double up[2]) const {
        const double t = rotationDeg * kSolveDeg, s = radPerPixel();
        up[0] = s * std::sin(t), up[1] = s * std::cos(t);
        right[0] = s * -std::cos(t), right[1] = s * std::sin(t);
        if (mirrored) right[0] = -right[0], right[1] = -right[1];
    }
    std::optional<std::pair<double, double>> skyToPixel(double raDeg, double decDeg) const {
        const double d = (raDeg - ra) * kSolveDeg, d0 = dec * kSolveDeg, d1 = decDeg * kSolveDeg;
        const double cosc = std::sin(d0) * std::sin(d1) + std::cos(d0) * std::cos(d1) * std::cos(d);
        if (cosc <= 0.1) return std::nullopt;
        const double xi = std::cos(d1) * std::sin(d) / cosc;
        const double eta = (std::cos(d0) * std::sin(d1) - std::sin(d0) * std::cos(d1) * std::cos(d)) / cosc;
        double r[2], u[2];
        axes(r, u);
        // xi = dx r0 + h u0, eta = dx r1 + h u1 with h = -dy
        const double det = r[0] * u[1] - r[1] * u[0];
        const double dx = (xi * u[1] - eta * u[0]) / det, h = (r[0] * eta - r[1] * xi) / det;
        return std::make_pair(cx() + dx, cy() - h);
    }
};

struct SolveSkySpec {
    TrueField field;
    std::uint64_t seed = 7;
    int indexStarsLit = 150;  // the 150th brightest index star in the field gets fluxLit
    double fluxLit = 1500.0;
    int faintStars = 200;  // stars the index does not hold, fainter than fluxLit
    double sky = 30.0, gradient = 15.0, readNoise = 2.0, fwhm = 2.6;
    bool randomOnly = false;  // random stars only: a sky that matches nothing
};

struct SolveSky {
    WorkImage image;
    int drawn = 0;  // stars drawn
};

inline SolveSky renderSolveSky(const SolveSkySpec& spec) {
    const TrueField& f = spec.field;
    const int w = f.width, h = f.height;
    sky_detail::Rng rng(spec.seed);
    std::vector<float> light(static_cast<std::size_t>(w) * h, 0.0f);
    SolveSky out;
    auto addStar = [&](double cx, double cy, double flux) {
        const double sigma = spec.fwhm / 2.354820045, norm = flux / (2.0 * 3.14159265358979 * sigma * sigma);
        const int r = static_cast<int>(std::ceil(sigma * std::sqrt(2.0 * std::log(std::max(norm, 2.0) / 0.05))));
        for (int y = std::max(0, static_cast<int>(cy) - r); y <= std::min(h - 1, static_cast<int>(cy) + r); ++y)
            for (int x = std::max(0, static_cast<int>(cx) - r); x <= std::min(w - 1, static_cast<int>(cx) + r); ++x) {
                const double dx = x - cx, dy = y - cy;
                light[static_cast<std::size_t>(y) * w + x] +=
                    static_cast<float>(norm * std::exp(-0.5 * (dx * dx + dy * dy) / (sigma * sigma)));
            }
        ++out.drawn;
    };
    if (!spec.randomOnly) {
        const double halfDiag = std::atan(std::hypot(w, h) / 2.0 * f.radPerPixel()) / kSolveDeg;
        std::vector<std::pair<SkyStar, std::pair<double, double>>> in;
        for (const SkyStar& s : queryIndexStars(f.ra, f.dec, halfDiag * 1.02)) {
            const auto p = f.skyToPixel(s.ra, s.dec);
            if (p && p->first > -3 && p->second > -3 && p->first < w + 2 && p->second < h + 2) in.push_back({s, *p});
        }
        std::sort(in.begin(), in.end(), [](const auto& a, const auto& b) { return a.first.mag < b.first.mag; });
        if (!in.empty()) {
            const double magLit = in[std::min<std::size_t>(in.size() - 1, spec.indexStarsLit - 1)].first.mag;
            for (const auto& [s, p] : in)
                addStar(p.first, p.second, std::min(4e5, spec.fluxLit * std::pow(10.0, -0.4 * (s.mag - magLit))));
        }
    }
    const int randomStars = spec.randomOnly ? spec.indexStarsLit + spec.faintStars : spec.faintStars;
    for (int i = 0; i < randomStars; ++i) {
        const double x = rng.uniform() * (w - 1), y = rng.uniform() * (h - 1);
        const double top = spec.randomOnly ? 40.0 * spec.fluxLit : spec.fluxLit;
        addStar(x, y, 100.0 * std::pow(top / 100.0, std::pow(rng.uniform(), 2.0)));
    }
    // Dark ground with an irregular edge over the bottom, hiding the stars behind it.
    auto ground = [&](int x) { return h * 0.9 + 8.0 * std::sin(x / 29.0) + 5.0 * std::sin(x / 7.0 + 1.0); };
    out.image = WorkImage(w, h);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = out.image.row(y);
        for (int x = 0; x < w; ++x) {
            double v = y > ground(x)
                           ? 4.0
                           : spec.sky + spec.gradient * y / h + light[static_cast<std::size_t>(y) * w + x] / 3.0;
            for (int c = 0; c < 3; ++c) {
                const double n = v + std::sqrt(v + spec.readNoise * spec.readNoise) * rng.gauss();
                row[3 * x + c] = static_cast<std::uint8_t>(std::clamp(std::lround(n), 0l, 255l));
            }
        }
    }
    return out;
}

// The angle between two directions, degrees.
inline double skySeparation(double ra1, double dec1, double ra2, double dec2) {
    const double s1 = std::sin((dec2 - dec1) * kSolveDeg / 2), s2 = std::sin((ra2 - ra1) * kSolveDeg / 2);
    const double a = s1 * s1 + std::cos(dec1 * kSolveDeg) * std::cos(dec2 * kSolveDeg) * s2 * s2;
    return 2.0 * std::asin(std::min(1.0, std::sqrt(a))) / kSolveDeg;
}

}  // namespace nocturo::testing_support
