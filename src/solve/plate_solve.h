// Plate solving: which part of the sky a picture shows. astrometry.net runs as an external program
// (found on the PATH or at a configured path, never linked), fed with the brightest stars of our own
// catalogue; its answer is a WCS (TAN + SIP) from which the field's centre, size and orientation and
// the constellations, named stars and deep-sky objects in it follow.
//
// Pixel coordinates everywhere are ours: pixel centres from 0, x right, y down (the catalogue's
// convention). FITS's 1-based pixel centres stay inside this module.
#pragma once

#include "catalogue/catalogue.h"
#include "common/work_image.h"
#include "exif/shot_data.h"

#include <QByteArray>
#include <QPointF>
#include <QString>

#include <array>
#include <atomic>
#include <functional>
#include <optional>
#include <vector>

namespace nocturo {

using catalogue::CatalogueStar;

// All optional: what narrows the search.
struct SolveHints {
    std::optional<double> scaleLowArcsec, scaleHighArcsec;  // arcsec per pixel
    std::optional<double> raDeg, decDeg, radiusDeg;         // a guess of the centre
};

// What the camera tells of the optics. Lengths in millimetres.
struct ShotOptics {
    std::optional<double> focalMm;        // the real focal length
    std::optional<double> focal35Mm;      // its 35 mm film equivalent
    std::optional<double> sensorWidthMm;  // along the picture's longer side
};

// A generous scale range from the optics: the 35 mm equivalent where known, else the focal length
// with the sensor's width, else the focal length over any sensor from a phone's to full frame.
// No scale when the focal length is unknown.
SolveHints hintsFromOptics(const ShotOptics& optics, int width, int height);
// The same from the shooting-data texts (they carry the focal length only).
SolveHints hintsFromShot(const ShotData& shot, int width, int height);
// The optics from the EXIF entries read into exif: the focal length, its 35 mm equivalent, and the
// sensor's width from the focal plane resolution where the camera records them. pixelWidth: the
// width in pixels of the picture the camera wrote (PixelXDimension or the JPEG's own width).
ShotOptics opticsFromExif(TExifInfo& exif, int pixelWidth);
// A picture's hints: from its optics where they give a scale, else from its shooting data.
SolveHints hintsForPicture(const ShotOptics& optics, const ShotData& shot, int width, int height);

struct SolveOptions {
    int timeoutSeconds = 30;
    QString program;     // solve-field: empty = found on the PATH
    int maxStars = 300;  // brightest catalogue stars given to the solver
};

// A world coordinate system: the gnomonic (TAN) projection with SIP distortion polynomials.
struct Wcs {
    bool valid = false;
    // (ra, dec) in degrees J2000 of a pixel (ours: centres from 0, y down).
    std::optional<QPointF> pixelToSky(double x, double y) const;
    // The pixel of (ra, dec); none on the far side of the sky from the tangent point.
    std::optional<QPointF> skyToPixel(double raDeg, double decDeg) const;
    QByteArray header;  // the FITS header text (80-column cards) in whole 2880-byte blocks: a NAME.wcs file

    // FITS values (1-based pixel centres).
    double crpix[2] = {0, 0};
    double crval[2] = {0, 0};                                     // degrees
    double cd[2][2] = {{1, 0}, {0, 1}};                           // degrees per pixel
    int sipOrder = 0, sipInvOrder = 0;                            // 0: no SIP
    std::array<std::array<double, 10>, 10> a{}, b{}, ap{}, bp{};  // a[p][q] multiplies u^p v^q
    int imageWidth = 0, imageHeight = 0;

    // Parses a FITS header (cards of 80 characters, up to END); an invalid Wcs when it holds no TAN WCS.
    static Wcs fromHeader(const QByteArray& header);
    static Wcs fromFile(const QString& path);
};

struct SolvedField {
    double raCenter = 0, decCenter = 0;  // degrees, of the picture's centre
    double widthDeg = 0, heightDeg = 0;  // along the picture's sides
    double rotationDeg = 0;              // east of north of the picture's up, (-180, 180]
    double arcsecPerPixel = 0;
    bool mirrored = false;
};

// The field described by a WCS over a width x height picture.
SolvedField describeField(const Wcs& wcs, int width, int height);

struct SkyLine {
    QString constellation;
    QPointF from, to;  // pixel coordinates (may leave the picture)
};
struct SkyLabel {
    enum Kind { Constellation, Star, DeepSky } kind;
    QString name;
    QPointF at;
    double radius = 0;  // pixels, of a deep-sky object's extent
};

struct SolveResult {
    bool solved = false;
    QString error;  // one line when not solved
    Wcs wcs;
    SolvedField field;
    std::vector<SkyLine> lines;    // constellation lines
    std::vector<SkyLabel> labels;  // constellations, named stars, deep-sky objects in the field
    double seconds = 0;            // time taken
};

// Empty when solve-field can be run (program: a configured path, or empty for the PATH); else the
// one-line reason a solve ends with, naming the packages to install.
QString solverMissing(const QString& program = QString());
// The line that says a picture's sky was not identified, with the reason solveStars gave.
QString notSolvedText(const QString& reason);

// Runs solve-field as an external program in a private temporary folder (removed afterwards), fed
// with the brightest stars as an xyls FITS table we write. Blocks the calling thread; call it from a
// worker. cancel: polled; progress: called with a short text now and then (may be empty).
SolveResult solveStars(const std::vector<CatalogueStar>& stars, int width, int height, const SolveHints& hints,
                       const SolveOptions& options, const std::atomic<bool>* cancel = nullptr,
                       const std::function<void(const QString&)>& progress = {});
// The same from a picture: builds the catalogue first.
SolveResult solvePicture(const WorkImage& image, const SolveHints& hints, const SolveOptions& options,
                         const std::atomic<bool>* cancel = nullptr,
                         const std::function<void(const QString&)>& progress = {});

// The constellation lines and the labels of constellations, named stars and deep-sky objects over a
// solved width x height picture, from astrometry.net's plot-constellations (beside solve-field, or
// on the PATH). Empty when the program is missing, fails or is cancelled.
void annotateField(const Wcs& wcs, int width, int height, const QString& solveFieldProgram, std::vector<SkyLine>& lines,
                   std::vector<SkyLabel>& labels, int timeoutSeconds = 20, const std::atomic<bool>* cancel = nullptr);

}  // namespace nocturo
