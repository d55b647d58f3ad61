// Writes a synthetic night sky with known stars as a JPEG and prints the true stars (x,y,flux,fwhm,
// pixel centres at 0, x right, y down), brightest first: the ground truth of the star catalogue's
// command-line tests.
//   cli_sky_writer OUT.jpg WIDTH HEIGHT STARS [SEED]
#include "engine/catalogue_sky.h"

#include "common/jpeg_codec.h"

#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: cli_sky_writer OUT.jpg WIDTH HEIGHT STARS [SEED]\n");
        return 2;
    }
    nocturo::testing_support::SkySpec spec;
    spec.width = std::atoi(argv[2]);
    spec.height = std::atoi(argv[3]);
    spec.stars = std::atoi(argv[4]);
    spec.seed = argc > 5 ? std::strtoull(argv[5], nullptr, 10) : 1;
    // Single stars on a smooth sky: every one of them has a position to find.
    spec.pairs = spec.saturated = spec.groundStars = spec.borderStars = 0;
    spec.ground = false;
    spec.fluxMin = 1500.0;
    spec.fluxMax = 6000.0;
    nocturo::testing_support::SyntheticSky sky = nocturo::testing_support::renderSky(spec);
    nocturo::jpeg::encodeFile(sky.image, QString::fromLocal8Bit(argv[1]), 95);
    std::sort(sky.stars.begin(), sky.stars.end(), [](const auto& a, const auto& b) { return a.flux > b.flux; });
    std::printf("x,y,flux,fwhm\n");
    for (const auto& s : sky.stars) std::printf("%.4f,%.4f,%.1f,%.3f\n", s.x, s.y, s.flux, s.fwhm);
    return 0;
}
