// Writes a night sky of real stars as a JPEG: "ra dec mag" lines on stdin (degrees J2000, as
// query-starkd prints them; other lines are skipped) projected through a gnomonic projection of a
// known centre, scale and rotation, with noise. The truth of the command line's plate-solving tests.
//   cli_star_field_writer OUT.jpg WIDTH HEIGHT RA DEC ARCSEC_PER_PIXEL ROTATION_DEG [SEED]
// The centre (RA, DEC) falls on the picture's centre ((WIDTH-1)/2, (HEIGHT-1)/2, pixel centres at 0);
// north is up and east left, turned by ROTATION_DEG counter-clockwise on the picture. Prints
// "x,y,ra,dec,mag" of each star inside the picture.
#include "engine/catalogue_sky.h"

#include "common/jpeg_codec.h"

#include <QString>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

constexpr double kDeg = 3.14159265358979323846 / 180.0;

struct Star {
    double x, y, ra, dec, mag;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 8) {
        std::fprintf(stderr,
                     "usage: cli_star_field_writer OUT.jpg WIDTH HEIGHT RA DEC ARCSEC_PER_PIXEL ROTATION_DEG "
                     "[SEED] < ra-dec-mag lines\n");
        return 2;
    }
    const int width = std::atoi(argv[2]), height = std::atoi(argv[3]);
    const double ra0 = std::atof(argv[4]) * kDeg, dec0 = std::atof(argv[5]) * kDeg;
    const double scale = std::atof(argv[6]) / 3600.0 * kDeg;  // radians per pixel
    const double rot = std::atof(argv[7]) * kDeg;
    nocturo::testing_support::sky_detail::Rng rng(argc > 8 ? std::strtoull(argv[8], nullptr, 10) : 1);
    if (width < 16 || height < 16 || !(scale > 0)) return 2;

    std::vector<Star> stars;
    std::string line;
    while (std::getline(std::cin, line)) {
        for (char& c : line)
            if (c == ',') c = ' ';
        std::istringstream in(line);
        double ra, dec, mag;
        if (!(in >> ra >> dec >> mag)) continue;
        const double a = ra * kDeg - ra0, d = dec * kDeg;
        const double cosc = std::sin(dec0) * std::sin(d) + std::cos(dec0) * std::cos(d) * std::cos(a);
        if (cosc < 0.2) continue;
        const double xi = std::cos(d) * std::sin(a) / cosc;
        const double eta = (std::cos(dec0) * std::sin(d) - std::sin(dec0) * std::cos(d) * std::cos(a)) / cosc;
        // East (xi) to the left and north (eta) up, then turned.
        const double u = -xi / scale, v = -eta / scale;
        const double x = (width - 1) / 2.0 + u * std::cos(rot) + v * std::sin(rot);
        const double y = (height - 1) / 2.0 - u * std::sin(rot) + v * std::cos(rot);
        if (x < -5 || y < -5 || x > width + 4 || y > height + 4) continue;
        stars.push_back({x, y, ra, dec, mag});
    }

    // A dark sky with noise; stars as Gaussians of 2.6 px FWHM, a magnitude 8 star of 3000 (luminance).
    std::vector<double> lum(static_cast<std::size_t>(width) * height, 0.0);
    const double sigma = 2.6 / 2.3548;
    for (const Star& s : stars) {
        const double flux = 3000.0 * std::pow(10.0, -0.4 * (s.mag - 8.0));
        const int r = static_cast<int>(std::ceil(4 * sigma + 2 * std::max(0.0, 8.0 - s.mag)));
        for (int y = std::max(0, static_cast<int>(s.y) - r); y <= std::min(height - 1, static_cast<int>(s.y) + r); ++y)
            for (int x = std::max(0, static_cast<int>(s.x) - r); x <= std::min(width - 1, static_cast<int>(s.x) + r);
                 ++x) {
                const double dx = x - s.x, dy = y - s.y;
                lum[static_cast<std::size_t>(y) * width + x] += flux / (2 * 3.14159265358979 * sigma * sigma) *
                                                                std::exp(-(dx * dx + dy * dy) / (2 * sigma * sigma));
            }
    }
    nocturo::WorkImage image(width, height);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = image.row(y);
        for (int x = 0; x < width; ++x) {
            const double v = 18.0 + lum[static_cast<std::size_t>(y) * width + x] / 3.0 + 2.0 * rng.gauss();
            const auto g = static_cast<std::uint8_t>(std::clamp(std::lround(v), 0L, 255L));
            row[3 * x] = row[3 * x + 1] = row[3 * x + 2] = g;
        }
    }
    nocturo::jpeg::encodeFile(image, QString::fromLocal8Bit(argv[1]), 95);
    std::printf("x,y,ra,dec,mag\n");
    for (const Star& s : stars)
        if (s.x >= 0 && s.y >= 0 && s.x <= width - 1 && s.y <= height - 1)
            std::printf("%.4f,%.4f,%.6f,%.6f,%.3f\n", s.x, s.y, s.ra, s.dec, s.mag);
    return 0;
}
