/*
 * Finds which part of the sky a picture shows by handing its stars to the external solve-field
 * program and reading back the answer. solveStars writes the brightest stars into a FITS binary
 * table in a private temporary folder, runs solve-field on it through runProcess, and reads the
 * stars.wcs header it leaves with Wcs::fromFile. Wcs maps between our 0-based pixels and RA/Dec
 * through the TAN projection and SIP polynomials, and describeField samples it to get the field's
 * size, scale, rotation and handedness. The hint functions turn EXIF or lens-text optics into an
 * arcsec-per-pixel range that narrows the search. After a solve, annotateField adds lines and
 * labels, with cancellation checked around it.
 */
#include "solve/plate_solve.h"

#include "solve/solve_process.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <fitsio.h>

#include <algorithm>
#include <cmath>

namespace nocturo {

namespace {

// Radians per degree: multiplying by it converts degrees to radians, and dividing by it converts
// radians back.
constexpr double kDeg = 3.14159265358979323846 / 180.0;

// The Exif tag number of FocalLengthIn35mmFilm, looked up by number in opticsFromExif.
constexpr std::uint16_t kTagFocalLength35mm = 41989;

// The value of a header card "KEY     = value / comment"; none when the key is absent.
std::optional<QByteArray> cardValue(const QByteArray& header, const char* key) {
    // FITS keywords fill the first 8 columns padded with spaces, so "CRPIX1" is compared as
    // "CRPIX1  "; column 9 (index 8) must hold '=' and the value starts at index 10.
    const QByteArray k = QByteArray(key).leftJustified(8, ' ');
    // Steps one 80-byte card at a time; the first card with the key wins and later duplicates are
    // ignored, and a trailing short card is still checked if it has at least 10 bytes.
    for (qsizetype at = 0; at + 10 <= header.size(); at += 80) {
        if (header.mid(at, 8) != k || header.at(at + 8) != '=') continue;
        QByteArray v = header.mid(at + 10, 70);
        // A quoted string value is taken between its first quote and the next one; with no closing
        // quote, the rest of the field is returned.
        if (v.trimmed().startsWith('\'')) {
            const qsizetype open = v.indexOf('\''), close = v.indexOf('\'', open + 1);
            return v.mid(open + 1, close > open ? close - open - 1 : -1).trimmed();
        }
        // For unquoted values an inline comment after '/' is dropped: "   2.5 / deg" gives "2.5".
        const qsizetype slash = v.indexOf('/');
        if (slash >= 0) v.truncate(slash);
        return v.trimmed();
    }
    return std::nullopt;
}

// Accepts the Fortran exponent letter D: "1.5D-3" becomes "1.5E-3", which is 0.0015; text that is
// not a number, and infinite or NaN values, give none.
std::optional<double> cardNumber(const QByteArray& header, const char* key) {
    const auto v = cardValue(header, key);
    if (!v) return std::nullopt;
    bool ok = false;
    const double d = QByteArray(*v).replace('D', 'E').toDouble(&ok);
    return ok && std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
}

// The SIP polynomial sum over p + q <= order of c[p][q] u^p v^q.
double sipSum(const std::array<std::array<double, 10>, 10>& c, int order, double u, double v) {
    // up holds u^p and vq holds v^q, built by repeated multiplication; for order 2 the terms are
    // c00, c01, c02, c10, c11 and c20.
    double sum = 0.0, up = 1.0;
    for (int p = 0; p <= order; ++p, up *= u) {
        double vq = 1.0;
        for (int q = 0; p + q <= order; ++q, vq *= v) sum += c[p][q] * up * vq;
    }
    return sum;
}

// The angle between two directions on the sky, degrees (haversine, good at small and large angles).
double separationDeg(double ra1, double dec1, double ra2, double dec2) {
    const double s1 = std::sin((dec2 - dec1) * kDeg / 2), s2 = std::sin((ra2 - ra1) * kDeg / 2);
    const double h = s1 * s1 + std::cos(dec1 * kDeg) * std::cos(dec2 * kDeg) * s2 * s2;
    // The min keeps a rounding overshoot of h above 1 from giving asin an out-of-range argument
    // near antipodal points.
    return 2.0 * std::asin(std::min(1.0, std::sqrt(h))) / kDeg;
}

// Position angle of direction 2 seen from direction 1, east of north, degrees.
double positionAngleDeg(double ra1, double dec1, double ra2, double dec2) {
    const double d = (ra2 - ra1) * kDeg, c1 = std::cos(dec1 * kDeg), s1 = std::sin(dec1 * kDeg);
    const double c2 = std::cos(dec2 * kDeg), s2 = std::sin(dec2 * kDeg);
    // Gives 0 for due north and 90 for due east: a point with the same RA and a higher Dec has
    // sin(d) = 0 and a positive denominator, so atan2 returns 0.
    return std::atan2(std::sin(d) * c2, c1 * s2 - s1 * c2 * std::cos(d)) / kDeg;
}

// Examples: 540 goes to fmod 180 and stays 180; -180 becomes 180; 270 becomes -90.
double wrapAngle(double deg) {  // into (-180, 180]
    deg = std::fmod(deg, 360.0);
    if (deg <= -180.0) deg += 360.0;
    if (deg > 180.0) deg -= 360.0;
    return deg;
}

}  // namespace

// --- WCS ------------------------------------------------------------------------------------------

Wcs Wcs::fromHeader(const QByteArray& header) {
    // Starts as an invalid Wcs; every early return below leaves valid false.
    Wcs w;
    const auto ctype1 = cardValue(header, "CTYPE1"), ctype2 = cardValue(header, "CTYPE2");
    // Only the TAN projection is accepted; the prefix test also lets "RA---TAN-SIP" through.
    if (!ctype1 || !ctype2 || !ctype1->startsWith("RA---TAN") || !ctype2->startsWith("DEC--TAN")) return w;
    // All four reference values are required; a missing one ends the parse with an invalid Wcs.
    const char* keys[] = {"CRPIX1", "CRPIX2", "CRVAL1", "CRVAL2"};
    double* dst[] = {&w.crpix[0], &w.crpix[1], &w.crval[0], &w.crval[1]};
    for (int i = 0; i < 4; ++i) {
        const auto v = cardNumber(header, keys[i]);
        if (!v) return w;
        *dst[i] = *v;
    }
    const auto cd11 = cardNumber(header, "CD1_1"), cd12 = cardNumber(header, "CD1_2");
    const auto cd21 = cardNumber(header, "CD2_1"), cd22 = cardNumber(header, "CD2_2");
    // The CD matrix is used when both diagonal terms exist; a missing off-diagonal term counts as
    // 0.
    if (cd11 && cd22) {
        w.cd[0][0] = *cd11, w.cd[0][1] = cd12.value_or(0.0), w.cd[1][0] = cd21.value_or(0.0), w.cd[1][1] = *cd22;
    } else {  // CDELT with an optional CROTA2
        const auto d1 = cardNumber(header, "CDELT1"), d2 = cardNumber(header, "CDELT2");
        if (!d1 || !d2) return w;
        const double rot = cardNumber(header, "CROTA2").value_or(0.0) * kDeg;
        // Builds CD as a rotation by CROTA2 of the diagonal scale matrix; with CROTA2 absent it is
        // just diag(CDELT1, CDELT2).
        w.cd[0][0] = *d1 * std::cos(rot), w.cd[0][1] = -*d2 * std::sin(rot);
        w.cd[1][0] = *d1 * std::sin(rot), w.cd[1][1] = *d2 * std::cos(rot);
    }
    // A singular matrix could not be inverted in skyToPixel, so such a header yields no Wcs.
    const double det = w.cd[0][0] * w.cd[1][1] - w.cd[0][1] * w.cd[1][0];
    if (!std::isfinite(det) || det == 0.0) return w;
    // Reads keys such as "A_ORDER" and "A_2_0"; the order is clamped to 0..9 to fit the 10x10
    // arrays, an absent order means no terms, and absent coefficients are 0.
    auto readPoly = [&](const char* name, int& order, std::array<std::array<double, 10>, 10>& c) {
        const auto o = cardNumber(header, (QByteArray(name) + "_ORDER").constData());
        order = o ? std::clamp(static_cast<int>(*o), 0, 9) : 0;
        for (int p = 0; p <= order; ++p)
            for (int q = 0; p + q <= order; ++q)
                c[p][q] = cardNumber(header, QStringLiteral("%1_%2_%3").arg(name).arg(p).arg(q).toLatin1().constData())
                              .value_or(0.0);
    };
    // SIP terms are read only when CTYPE1 ends in "-SIP"; otherwise both orders stay 0.
    if (ctype1->endsWith("-SIP")) {
        int orderB = 0, orderBp = 0;
        readPoly("A", w.sipOrder, w.a);
        readPoly("B", orderB, w.b);
        readPoly("AP", w.sipInvOrder, w.ap);
        readPoly("BP", orderBp, w.bp);
        // A and B share one order in sipSum, so the larger is used; the other polynomial's higher
        // terms stay at their zero initial values.
        w.sipOrder = std::max(w.sipOrder, orderB);
        w.sipInvOrder = std::max(w.sipInvOrder, orderBp);
    }
    // The picture size comes from IMAGEW and IMAGEH when present, else 0.
    w.imageWidth = static_cast<int>(cardNumber(header, "IMAGEW").value_or(0.0));
    w.imageHeight = static_cast<int>(cardNumber(header, "IMAGEH").value_or(0.0));
    // Whole FITS blocks, as a file holds them (wcsinfo and wcs-xy2rd read nothing less).
    w.header = header.leftJustified((header.size() + 2879) / 2880 * 2880, ' ');
    w.valid = true;
    return w;
}

Wcs Wcs::fromFile(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // Reads at most 40 blocks (115200 bytes); a header whose END card lies beyond that is
    // rejected.
    QByteArray header = f.read(2880 * 40);
    const qsizetype end = [&] {
        // Looks for END only at card boundaries and cuts the header just after it, so data bytes
        // are never parsed as cards.
        for (qsizetype at = 0; at + 80 <= header.size(); at += 80)
            if (header.mid(at, 8) == "END     ") return at + 80;
        return qsizetype(-1);
    }();
    if (end < 0) return {};
    header.truncate(end);
    return fromHeader(header);
}

std::optional<QPointF> Wcs::pixelToSky(double x, double y) const {
    if (!valid) return std::nullopt;
    // Adding 1 turns our 0-based centres into FITS 1-based ones; u and v are offsets from the
    // reference pixel, so x = crpix[0] - 1 gives u = 0.
    double u = x + 1.0 - crpix[0], v = y + 1.0 - crpix[1];
    // Forward SIP distortion is added to the offsets before the linear CD step.
    if (sipOrder > 0) {
        const double du = sipSum(a, sipOrder, u, v), dv = sipSum(b, sipOrder, u, v);
        u += du, v += dv;
    }
    // xi and eta are the tangent-plane coordinates, in radians.
    const double xi = (cd[0][0] * u + cd[0][1] * v) * kDeg, eta = (cd[1][0] * u + cd[1][1] * v) * kDeg;
    const double dec0 = crval[1] * kDeg;
    const double den = std::cos(dec0) - eta * std::sin(dec0);
    double ra = crval[0] + std::atan2(xi, den) / kDeg;
    // The inverse gnomonic projection; at the reference pixel xi = eta = 0, which gives ra =
    // crval[0] and dec = atan2(sin dec0, cos dec0) = dec0.
    const double dec = std::atan2(std::sin(dec0) + eta * std::cos(dec0), std::hypot(xi, den)) / kDeg;
    // RA is normalised into [0, 360).
    ra = std::fmod(ra, 360.0);
    if (ra < 0) ra += 360.0;
    return QPointF(ra, dec);
}

std::optional<QPointF> Wcs::skyToPixel(double raDeg, double decDeg) const {
    if (!valid) return std::nullopt;
    const double dra = (raDeg - crval[0]) * kDeg, dec = decDeg * kDeg, dec0 = crval[1] * kDeg;
    // cosc is the cosine of the angle between the target and the tangent point.
    const double cosc = std::sin(dec0) * std::sin(dec) + std::cos(dec0) * std::cos(dec) * std::cos(dra);
    if (cosc <= 1e-6) return std::nullopt;  // on or beyond the horizon of the tangent plane
    const double xi = std::cos(dec) * std::sin(dra) / cosc / kDeg;
    const double eta = (std::cos(dec0) * std::sin(dec) - std::sin(dec0) * std::cos(dec) * std::cos(dra)) / cosc / kDeg;
    const double det = cd[0][0] * cd[1][1] - cd[0][1] * cd[1][0];
    // Inverts CD with the 2x2 inverse formula; det is nonzero because fromHeader rejects a
    // singular CD before marking a Wcs valid.
    const double up = (cd[1][1] * xi - cd[0][1] * eta) / det, vp = (-cd[1][0] * xi + cd[0][0] * eta) / det;
    double u = up, v = vp;
    // AP and BP give the starting guess; without them the guess is the undistorted (up, vp).
    if (sipInvOrder > 0) u = up + sipSum(ap, sipInvOrder, up, vp), v = vp + sipSum(bp, sipInvOrder, up, vp);
    if (sipOrder > 0) {
        // The inverse polynomial is a fit; a few Newton steps on the forward one make the round trip exact.
        for (int it = 0; it < 8; ++it) {
            // Newton solves u + A(u, v) = up and v + B(u, v) = vp; fu and fv are the residuals.
            const double fu = u + sipSum(a, sipOrder, u, v) - up, fv = v + sipSum(b, sipOrder, u, v) - vp;
            if (std::abs(fu) < 1e-10 && std::abs(fv) < 1e-10) break;
            // Central differences with a step of 1e-3 pixels estimate the Jacobian of the forward
            // mapping.
            const double h = 1e-3;
            const double j11 = 1 + (sipSum(a, sipOrder, u + h, v) - sipSum(a, sipOrder, u - h, v)) / (2 * h);
            const double j12 = (sipSum(a, sipOrder, u, v + h) - sipSum(a, sipOrder, u, v - h)) / (2 * h);
            const double j21 = (sipSum(b, sipOrder, u + h, v) - sipSum(b, sipOrder, u - h, v)) / (2 * h);
            const double j22 = 1 + (sipSum(b, sipOrder, u, v + h) - sipSum(b, sipOrder, u, v - h)) / (2 * h);
            const double jd = j11 * j22 - j12 * j21;
            // A singular or non-finite Jacobian stops the iteration at the current estimate.
            if (jd == 0.0 || !std::isfinite(jd)) break;
            u -= (j22 * fu - j12 * fv) / jd;
            v -= (-j21 * fu + j11 * fv) / jd;
        }
    }
    if (!std::isfinite(u) || !std::isfinite(v)) return std::nullopt;
    // Back to our 0-based pixel centres.
    return QPointF(u + crpix[0] - 1.0, v + crpix[1] - 1.0);
}

SolvedField describeField(const Wcs& wcs, int width, int height) {
    SolvedField f;
    // The centre in 0-based pixel centres: width 6000 gives cx = 2999.5.
    const double cx = (width - 1) / 2.0, cy = (height - 1) / 2.0;
    const auto c = wcs.pixelToSky(cx, cy);
    if (!c) return f;
    f.raCenter = c->x(), f.decCenter = c->y();
    auto sep = [&](double x, double y) {
        const auto p = wcs.pixelToSky(x, y);
        // An edge point that cannot be mapped adds 0 to the extent.
        return p ? separationDeg(f.raCenter, f.decCenter, p->x(), p->y()) : 0.0;
    };
    // -0.5 and width - 0.5 are the outer edges of the first and last pixels, so each side is
    // measured edge to edge as two halves through the centre.
    f.widthDeg = sep(-0.5, cy) + sep(width - 0.5, cy);
    f.heightDeg = sep(cx, -0.5) + sep(cx, height - 0.5);
    // The local scale and handedness at the centre, from one pixel steps right and up.
    const auto r = wcs.pixelToSky(cx + 1.0, cy), u = wcs.pixelToSky(cx, cy - 1.0);
    // y - 1 is one pixel up, because y grows downward.
    if (!r || !u) return f;
    const double paUp = positionAngleDeg(f.raCenter, f.decCenter, u->x(), u->y());
    const double paRight = positionAngleDeg(f.raCenter, f.decCenter, r->x(), r->y());
    const double sUp = separationDeg(f.raCenter, f.decCenter, u->x(), u->y());
    const double sRight = separationDeg(f.raCenter, f.decCenter, r->x(), r->y());
    // The product sUp * sRight * |sin(angle between)| is the area on the sky of one pixel, and its
    // square root is the side of an equal square. Two perpendicular steps of 0.001 degrees give
    // 0.001 degrees, or 3.6 arcsec.
    f.arcsecPerPixel = std::sqrt(sUp * sRight * std::abs(std::sin((paRight - paUp) * kDeg))) * 3600.0;
    // The rotation is the position angle of the picture's up direction.
    f.rotationDeg = wrapAngle(paUp);
    // Seen from inside the sphere, with north up east lies to the left: right is 90 degrees west of up.
    f.mirrored = wrapAngle(paRight - paUp) > 0.0;
    return f;
}

// --- Hints ----------------------------------------------------------------------------------------

SolveHints hintsFromOptics(const ShotOptics& optics, int width, int height) {
    // With nothing usable known, the hints stay empty.
    SolveHints h;
    const int longSide = std::max(width, height);
    if (longSide <= 0) return h;
    // The angle one pixel spans along the long side for a sensor of that width, arcsec.
    auto scale = [&](double sensorMm, double focalMm) {
        // The full angle 2 atan(sensor / 2f), converted to arcsec and divided by the long side in
        // pixels. For 36 mm at 50 mm over 6000 px this gives 39.6 degrees, about 23.8 arcsec per
        // pixel.
        return 2.0 * std::atan(sensorMm / (2.0 * focalMm)) / kDeg * 3600.0 / longSide;
    };
    if (optics.focal35Mm && *optics.focal35Mm > 0) {
        const double s = scale(36.0, *optics.focal35Mm);  // the long side of 35 mm film
        // 0.8 and 1.25 are reciprocals, so the range is the same ratio either side; 23.8 gives
        // 19.0 to 29.7.
        h.scaleLowArcsec = s * 0.8, h.scaleHighArcsec = s * 1.25;
    } else if (optics.focalMm && *optics.focalMm > 0 && optics.sensorWidthMm && *optics.sensorWidthMm > 0) {
        const double s = scale(*optics.sensorWidthMm, *optics.focalMm);
        h.scaleLowArcsec = s * 0.8, h.scaleHighArcsec = s * 1.25;
    } else if (optics.focalMm && *optics.focalMm > 0) {
        // Any sensor from a phone's (about 5 mm wide) to full frame (36 mm).
        h.scaleLowArcsec = scale(4.5, *optics.focalMm) * 0.9;
        h.scaleHighArcsec = scale(37.0, *optics.focalMm) * 1.1;
    }
    return h;
}

SolveHints hintsFromShot(const ShotData& shot, int width, int height) {
    ShotOptics o;
    // Static, so it is compiled once. The match is the first number followed by "mm": "70-200mm"
    // skips "70", which is followed by '-', and yields 200.
    static const QRegularExpression number(QStringLiteral("([0-9]*\\.?[0-9]+)\\s*mm"));
    const auto m = number.match(shot.ShotLensLine);
    if (m.hasMatch()) {
        const double f = m.captured(1).toDouble();
        if (f > 0) o.focalMm = f;
    }
    // Only focalMm is set, so hintsFromOptics takes its sensor-agnostic branch.
    return hintsFromOptics(o, width, height);
}

SolveHints hintsForPicture(const ShotOptics& optics, const ShotData& shot, int width, int height) {
    const SolveHints hints = hintsFromOptics(optics, width, height);
    // Falls back to the lens text when the optics yield no lower scale.
    return hints.scaleLowArcsec ? hints : hintsFromShot(shot, width, height);
}

ShotOptics opticsFromExif(TExifInfo& exif, int pixelWidth) {
    ShotOptics o;
    auto value = [](TExifRational* r) -> std::optional<double> {
        // A zero denominator or a non-positive numerator counts as absent.
        if (!r || r->Denominator() == 0 || r->Namerator() <= 0) return std::nullopt;
        return r->Value();
    };
    try {
        o.focalMm = value(exif.FocalLength());
        // FocalLengthIn35mmFilm (a SHORT in the Exif directory) is outside the component's table of
        // named tags; the entry is read all the same.
        const int at35 = exif.Entrys().IndexOfTag(kTagFocalLength35mm, eiExif);
        if (at35 >= 0) {
            const TEntryItem* e = exif.Entrys()[at35];
            // Only SHORT or LONG entries with at least one value are read; any other format gives
            // 0, which is then ignored.
            const std::uint32_t v = e->Format() == efShort && e->DataCount() > 0  ? e->GetUShortData(0)
                                    : e->Format() == efLong && e->DataCount() > 0 ? e->GetULongData(0)
                                                                                  : 0;
            // Values outside 1..9999 are dropped.
            if (v > 0 && v < 10000) o.focal35Mm = v;
        }
        const auto res = value(exif.FocalPlaneXResolution());
        const int unit = exif.FocalPlaneResolutionUnit();  // 2 inch, 3 centimetre, 4 mm, 5 micrometre
        // Every unit other than 3, 4 or 5, including 2 and unknown codes, is treated as inches.
        const double mmPerUnit = unit == 3 ? 10.0 : unit == 4 ? 1.0 : unit == 5 ? 0.001 : 25.4;
        if (res && pixelWidth > 0) {
            // Pixels divided by pixels-per-unit gives units, then millimetres: 6000 px at 1680 per
            // centimetre gives 35.7 mm.
            const double w = pixelWidth / *res * mmPerUnit;
            if (w > 1.0 && w < 80.0) o.sensorWidthMm = w;  // anything else is a misrecorded resolution
        }
    } catch (...) {
        // A tag the camera wrote wrongly leaves the optics unknown, never the picture unreadable.
    }
    // Values set before an exception stay in the result.
    return o;
}

// --- Solving --------------------------------------------------------------------------------------

namespace {

// Writes the stars (FITS 1-based pixel centres) as a binary table X, Y, FLUX.
bool writeXyls(const QString& path, const std::vector<CatalogueStar>& stars, int width, int height) {
    fitsfile* f = nullptr;
    int status = 0;
    // The leading "!" makes CFITSIO overwrite an existing file of that name.
    const QByteArray name = ("!" + path).toLocal8Bit();
    if (fits_create_file(&f, name.constData(), &status)) return false;
    // CFITSIO takes non-const char*, hence writable arrays; the "D" form makes each column 64-bit
    // floating point.
    char cx[] = "X", cy[] = "Y", cf[] = "FLUX", fmt[] = "D";
    char* types[] = {cx, cy, cf};
    char* forms[] = {fmt, fmt, fmt};
    char ext[] = "SOURCES";
    // status threads through every call; CFITSIO routines do nothing once it is nonzero, so one
    // check at the end covers them all.
    fits_create_tbl(f, BINARY_TBL, static_cast<LONGLONG>(stars.size()), 3, types, forms, nullptr, ext, &status);
    long w = width, h = height;
    fits_write_key(f, TLONG, "IMAGEW", &w, "picture width", &status);
    fits_write_key(f, TLONG, "IMAGEH", &h, "picture height", &status);
    std::vector<double> x, y, flux;
    // Adding 1 converts to FITS 1-based pixel centres.
    for (const CatalogueStar& s : stars) x.push_back(s.x + 1.0), y.push_back(s.y + 1.0), flux.push_back(s.flux);
    // With no stars the table is created with zero rows and no column data is written.
    if (!stars.empty()) {
        fits_write_col(f, TDOUBLE, 1, 1, 1, static_cast<LONGLONG>(stars.size()), x.data(), &status);
        fits_write_col(f, TDOUBLE, 2, 1, 1, static_cast<LONGLONG>(stars.size()), y.data(), &status);
        fits_write_col(f, TDOUBLE, 3, 1, 1, static_cast<LONGLONG>(stars.size()), flux.data(), &status);
    }
    // A separate status lets the file close even after an earlier error, and both results decide
    // success.
    int closeStatus = 0;
    fits_close_file(f, &closeStatus);
    return status == 0 && closeStatus == 0;
}

QString notInstalledMessage() {
    return QCoreApplication::translate("nocturo::solve",
                                       "astrometry.net がインストールされていません: sudo apt install astrometry.net "
                                       "astrometry-data-tycho2-10-19");
}

}  // namespace

// Empty when solve-field is found, else the install message.
QString solverMissing(const QString& program) {
    return findSolveField(program).isEmpty() ? notInstalledMessage() : QString();
}

QString notSolvedText(const QString& reason) {
    return QCoreApplication::translate("nocturo::solve", "空を同定できませんでした: %1").arg(reason);
}

SolveResult solveStars(const std::vector<CatalogueStar>& stars, int width, int height, const SolveHints& hints,
                       const SolveOptions& options, const std::atomic<bool>* cancel,
                       const std::function<void(const QString&)>& progress) {
    QElapsedTimer clock;
    clock.start();
    SolveResult result;
    // Every return in solveStars passes through finish, so the error and elapsed seconds are
    // always set.
    auto finish = [&](QString error) {
        result.error = std::move(error);
        result.seconds = clock.elapsed() / 1000.0;
        return std::move(result);
    };
    const QString program = findSolveField(options.program);
    // Checks run in order: program, picture size, then star count.
    if (program.isEmpty()) return finish(notInstalledMessage());
    if (width <= 0 || height <= 0) return finish(QCoreApplication::translate("nocturo::solve", "画像が空です"));
    // Fewer than about a dozen stars make too few quads for a confident match.
    if (stars.size() < 8)
        return finish(QCoreApplication::translate("nocturo::solve", "照合できるほどの星が写っていません (%1 個)")
                          .arg(stars.size()));

    // The XXXXXX becomes a unique name, and the folder is removed when dir goes out of scope, so
    // every output is read before returning.
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/nocturo-solve-XXXXXX"));
    if (!dir.isValid()) return finish(QCoreApplication::translate("nocturo::solve", "一時フォルダを作成できません"));
    // Restricts the folder to its owner.
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // Sorts a copy by descending flux; the stable sort keeps catalogue order for equal fluxes, and
    // a maxStars of 0 or less means no limit.
    std::vector<CatalogueStar> brightest(stars);
    std::stable_sort(brightest.begin(), brightest.end(),
                     [](const CatalogueStar& a, const CatalogueStar& b) { return a.flux > b.flux; });
    if (options.maxStars > 0 && brightest.size() > static_cast<std::size_t>(options.maxStars))
        brightest.resize(static_cast<std::size_t>(options.maxStars));
    const QString xyls = dir.filePath(QStringLiteral("stars.xyls"));
    if (!writeXyls(xyls, brightest, width, height))
        return finish(QCoreApplication::translate("nocturo::solve", "星の一覧を書き込めません"));

    // At least 1 second; it serves as both the CPU limit and the wall-clock limit.
    const int timeout = std::max(1, options.timeoutSeconds);
    // The input is named stars, so solve-field's outputs are stars.wcs and stars.solved in dir;
    // the "none" values suppress other outputs, and --crpix-center puts the reference pixel at the
    // picture's centre.
    QStringList args{xyls,
                     QStringLiteral("--x-column"),
                     QStringLiteral("X"),
                     QStringLiteral("--y-column"),
                     QStringLiteral("Y"),
                     QStringLiteral("--sort-column"),
                     QStringLiteral("FLUX"),
                     QStringLiteral("--width"),
                     QString::number(width),
                     QStringLiteral("--height"),
                     QString::number(height),
                     QStringLiteral("--no-plots"),
                     QStringLiteral("--overwrite"),
                     QStringLiteral("--no-remove-lines"),
                     QStringLiteral("--crpix-center"),
                     QStringLiteral("--dir"),
                     dir.path(),
                     QStringLiteral("--temp-dir"),
                     dir.path(),
                     QStringLiteral("--cpulimit"),
                     QString::number(timeout),
                     QStringLiteral("--new-fits"),
                     QStringLiteral("none"),
                     QStringLiteral("--index-xyls"),
                     QStringLiteral("none"),
                     QStringLiteral("--rdls"),
                     QStringLiteral("none"),
                     QStringLiteral("--corr"),
                     QStringLiteral("none"),
                     QStringLiteral("--match"),
                     QStringLiteral("none")};
    // A scale is passed only as a positive, ordered range.
    if (hints.scaleLowArcsec && hints.scaleHighArcsec && *hints.scaleLowArcsec > 0 &&
        *hints.scaleHighArcsec >= *hints.scaleLowArcsec) {
        args << QStringLiteral("--scale-units") << QStringLiteral("arcsecperpix") << QStringLiteral("--scale-low")
             << QString::number(*hints.scaleLowArcsec, 'g', 10) << QStringLiteral("--scale-high")
             << QString::number(*hints.scaleHighArcsec, 'g', 10);
    }
    // A position guess is passed only when all three values are present.
    if (hints.raDeg && hints.decDeg && hints.radiusDeg) {
        args << QStringLiteral("--ra") << QString::number(*hints.raDeg, 'g', 12) << QStringLiteral("--dec")
             << QString::number(*hints.decDeg, 'g', 12) << QStringLiteral("--radius")
             << QString::number(*hints.radiusDeg, 'g', 10);
    }
    if (progress) progress(QCoreApplication::translate("nocturo::solve", "astrometry.net で星を照合しています"));
    const ProcessRun run = runProcess(program, args, dir.path(), timeout * 1000, cancel);
    if (run.outcome == ProcessRun::Cancelled)
        return finish(QCoreApplication::translate("nocturo::solve", "中止しました"));
    if (run.outcome == ProcessRun::NotStarted) return finish(notInstalledMessage());

    const QString wcsPath = dir.filePath(QStringLiteral("stars.wcs"));
    // Success requires the process to finish in time and leave both stars.solved and stars.wcs.
    if (run.outcome == ProcessRun::TimedOut || !QFileInfo::exists(dir.filePath(QStringLiteral("stars.solved"))) ||
        !QFileInfo::exists(wcsPath)) {
        const QString all = QString::fromLocal8Bit(run.output + run.errors);
        if (all.contains(QStringLiteral("You must list at least one index")) ||
            all.contains(QStringLiteral("No index files")))
            return finish(QCoreApplication::translate("nocturo::solve",
                                                      "astrometry.net の索引ファイルがありません: sudo apt install "
                                                      "astrometry-data-tycho2-10-19"));
        // A nonzero exit without "Did not solve" is reported as a failure, using stderr's last
        // line, or the combined output's when stderr is empty.
        if (run.outcome == ProcessRun::Finished && run.exitCode != 0 &&
            !all.contains(QStringLiteral("Did not solve"))) {
            const QString why = lastLine(QString::fromLocal8Bit(run.errors));
            return finish(QCoreApplication::translate("nocturo::solve", "solve-field が失敗しました: %1")
                              .arg(why.isEmpty() ? lastLine(all) : why));
        }
        // Every other case, a timeout or no solution, gives this message.
        return finish(QCoreApplication::translate("nocturo::solve", "%1 秒以内に解が見つかりません").arg(timeout));
    }
    result.wcs = Wcs::fromFile(wcsPath);
    if (!result.wcs.valid)
        return finish(QCoreApplication::translate("nocturo::solve", "solve-field の結果を読めません"));
    result.solved = true;
    result.field = describeField(result.wcs, width, height);
    // Checks cancellation before starting the annotation step.
    if (cancel && cancel->load()) return finish(QCoreApplication::translate("nocturo::solve", "中止しました"));
    if (progress) progress(QCoreApplication::translate("nocturo::solve", "星座と天体を調べています"));
    // Annotation gets half the solve timeout, clamped to 5..20 seconds: 30 gives 15, 60 gives 20
    // and 4 gives 5.
    annotateField(result.wcs, width, height, program, result.lines, result.labels, std::clamp(timeout / 2, 5, 20),
                  cancel);
    // A cancellation during annotation discards the whole solve.
    if (cancel && cancel->load()) {
        result.solved = false;
        return finish(QCoreApplication::translate("nocturo::solve", "中止しました"));
    }
    return finish({});
}

SolveResult solvePicture(const WorkImage& image, const SolveHints& hints, const SolveOptions& options,
                         const std::atomic<bool>* cancel, const std::function<void(const QString&)>& progress) {
    // A separate clock makes the reported time include star finding.
    QElapsedTimer clock;
    clock.start();
    if (progress) progress(QCoreApplication::translate("nocturo::solve", "星を探しています"));
    const std::vector<CatalogueStar> stars = catalogue::FindStars(image);
    SolveResult r;
    // Cancellation is checked once FindStars returns, before solving starts.
    if (cancel && cancel->load())
        r.error = QCoreApplication::translate("nocturo::solve", "中止しました");
    else
        r = solveStars(stars, image.width(), image.height(), hints, options, cancel, progress);
    r.seconds = clock.elapsed() / 1000.0;  // the catalogue's time counts too
    return r;
}

}  // namespace nocturo
