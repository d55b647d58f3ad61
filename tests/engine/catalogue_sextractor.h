// source-extractor (SExtractor) as a second judge of the catalogue: the luminance written as a
// FITS picture, the program run with configuration files of our own, its ASCII catalogue read
// back. Its coordinates are 1-based; ours are pixel centres from 0, so 1 is taken off.
#pragma once

#include "common/work_image.h"

#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <unistd.h>

namespace nocturo::testing_support {

// The settings the judge runs with: the program's usual defaults, on all the cores it finds.
struct SextractorSettings {
    double detectThresh = 1.5;  // DETECT_THRESH and ANALYSIS_THRESH, in background sigmas
    int detectMinArea = 5;
    double filterFwhm = 3.0;  // a 7 x 7 Gaussian filter of this FWHM
    int backSize = 64;
    int backFilterSize = 3;
    int deblendNthresh = 32;
    double deblendMincont = 0.005;
};

struct SextractorSource {
    double x = 0.0, y = 0.0;  // ours: pixel centres from 0
    double flux = 0.0;        // FLUX_AUTO
    int flags = 0;
    double fwhm = 0.0;  // FWHM_IMAGE
};

// The program on the PATH, or an empty string.
inline std::string sextractorProgram() {
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "");
    for (std::string dir; std::getline(dirs, dir, ':');) {
        const std::string candidate = (dir.empty() ? std::string(".") : dir) + "/source-extractor";
        if (::access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    return {};
}

// A FITS picture of 32-bit floats (big-endian, header and data in blocks of 2880 bytes): the
// luminance (sum of the channels), the first row of the picture first.
inline void writeLuminanceFits(const WorkImage& image, const std::string& path) {
    auto card = [](const std::string& text) {
        std::string c = text;
        c.resize(80, ' ');
        return c;
    };
    auto number = [&](const char* key, long value) {
        char text[81];
        std::snprintf(text, sizeof text, "%-8s= %20ld", key, value);
        return card(text);
    };
    std::string header = card("SIMPLE  =                    T") + number("BITPIX", -32) + number("NAXIS", 2) +
                         number("NAXIS1", image.width()) + number("NAXIS2", image.height()) + card("END");
    header.resize((header.size() + 2879) / 2880 * 2880, ' ');
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(header.data(), static_cast<std::streamsize>(header.size()));
    std::vector<char> row(static_cast<std::size_t>(image.width()) * 4);
    for (int y = 0; y < image.height(); ++y) {
        const std::uint8_t* p = image.row(y);
        for (int x = 0; x < image.width(); ++x) {
            const float v = static_cast<float>(p[3 * x] + p[3 * x + 1] + p[3 * x + 2]);
            std::uint32_t bits;
            std::memcpy(&bits, &v, 4);
            for (int b = 0; b < 4; ++b)
                row[static_cast<std::size_t>(4 * x + b)] = static_cast<char>(bits >> (24 - 8 * b));
        }
        out.write(row.data(), static_cast<std::streamsize>(row.size()));
    }
    const std::size_t data = static_cast<std::size_t>(image.width()) * image.height() * 4;
    const std::string padding((2880 - data % 2880) % 2880, '\0');
    out.write(padding.data(), static_cast<std::streamsize>(padding.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}

// A folder of its own with the FITS picture and the configuration; removed with the object.
class SextractorRun {
public:
    SextractorRun(const WorkImage& image, const SextractorSettings& settings = {}) {
        char name[] = "/tmp/nocturo-sextractor-XXXXXX";
        if (!::mkdtemp(name)) throw std::runtime_error("cannot make a temporary folder");
        dir_ = name;
        writeLuminanceFits(image, dir_ + "/image.fits");
        write("default.param", "X_IMAGE\nY_IMAGE\nFLUX_AUTO\nFLAGS\nFWHM_IMAGE\n");
        write("gauss.conv", gaussFilter(settings.filterFwhm));
        std::ostringstream conf;
        conf << "CATALOG_NAME " << dir_ << "/image.cat\nCATALOG_TYPE ASCII_HEAD\n"
             << "PARAMETERS_NAME " << dir_ << "/default.param\n"
             << "DETECT_TYPE CCD\nDETECT_MINAREA " << settings.detectMinArea << "\n"
             << "DETECT_THRESH " << settings.detectThresh << "\nANALYSIS_THRESH " << settings.detectThresh << "\n"
             << "FILTER Y\nFILTER_NAME " << dir_ << "/gauss.conv\n"
             << "DEBLEND_NTHRESH " << settings.deblendNthresh << "\nDEBLEND_MINCONT " << settings.deblendMincont << "\n"
             << "CLEAN Y\nCLEAN_PARAM 1.0\nMASK_TYPE CORRECT\n"
             << "PHOT_AUTOPARAMS 2.5,3.5\nSATUR_LEVEL 765\nMAG_ZEROPOINT 0.0\nGAIN 0.0\nPIXEL_SCALE 1.0\n"
             << "SEEING_FWHM 3.0\nBACK_TYPE AUTO\nBACK_SIZE " << settings.backSize << "\n"
             << "BACK_FILTERSIZE " << settings.backFilterSize << "\nBACKPHOTO_TYPE GLOBAL\n"
             << "CHECKIMAGE_TYPE NONE\nMEMORY_PIXSTACK 3000000\nVERBOSE_TYPE QUIET\nNTHREADS 0\n";
        write("image.sex", conf.str());
    }
    ~SextractorRun() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    SextractorRun(const SextractorRun&) = delete;
    SextractorRun& operator=(const SextractorRun&) = delete;

    // Runs the program (again); throws when it fails.
    void run(const std::string& program) const {
        const std::string command =
            "'" + program + "' '" + dir_ + "/image.fits' -c '" + dir_ + "/image.sex' >'" + dir_ + "/log.txt' 2>&1";
        if (std::system(command.c_str()) != 0) {
            std::ifstream log(dir_ + "/log.txt");
            throw std::runtime_error("source-extractor failed: " +
                                     std::string(std::istreambuf_iterator<char>(log), {}));
        }
    }

    std::vector<SextractorSource> sources() const {
        std::ifstream in(dir_ + "/image.cat");
        if (!in) throw std::runtime_error("source-extractor wrote no catalogue");
        std::vector<SextractorSource> out;
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#') continue;
            std::istringstream fields(line);
            SextractorSource s;
            if (!(fields >> s.x >> s.y >> s.flux >> s.flags >> s.fwhm)) throw std::runtime_error("bad line: " + line);
            s.x -= 1.0;
            s.y -= 1.0;
            out.push_back(s);
        }
        return out;
    }

private:
    void write(const std::string& name, const std::string& text) const {
        std::ofstream out(dir_ + "/" + name, std::ios::trunc);
        out << text;
        if (!out) throw std::runtime_error("cannot write " + name);
    }

    // A normalised 7 x 7 Gaussian convolution mask in the program's CONV format.
    static std::string gaussFilter(double fwhm) {
        const double sigma = fwhm / 2.354820045;
        std::ostringstream out;
        out << "CONV NORM\n# " << 7 << "x" << 7 << " Gaussian of FWHM " << fwhm << " pixels\n";
        for (int y = -3; y <= 3; ++y) {
            for (int x = -3; x <= 3; ++x)
                out << std::exp(-0.5 * (x * x + y * y) / (sigma * sigma)) << (x < 3 ? " " : "\n");
        }
        return out.str();
    }

    std::string dir_;
};

}  // namespace nocturo::testing_support
