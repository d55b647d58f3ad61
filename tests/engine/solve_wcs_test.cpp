// The solver's parts that need no sky: the WCS read from FITS header cards and its TAN + SIP
// arithmetic (against wcs-xy2rd where astrometry.net is installed), the field described from a WCS,
// the scale hints from the optics, and the one-line failures of a missing, failing or hanging
// solve-field (stood in for by small scripts).
#include "exif_builder.h"
#include "solve/plate_solve.h"
#include "solve/solve_process.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cmath>

namespace nocturo {
namespace {

// Builds a minimal FITS header. The three mandatory cards come first; then each key is padded to 8
// characters and followed by "= " and its value, each card is padded to 80 characters, END is
// added, and the whole header is padded to one 2880-byte block.
QByteArray cards(const std::vector<std::pair<const char*, QString>>& kv) {
    QByteArray out;
    for (const char* c :
         {"SIMPLE  =                    T", "BITPIX  =                    8", "NAXIS   =                    0"})
        out += QByteArray(c).leftJustified(80);
    for (const auto& [k, v] : kv) out += (QByteArray(k).leftJustified(8, ' ') + "= " + v.toLatin1()).leftJustified(80);
    out += QByteArray("END").leftJustified(80);
    return out.leftJustified(2880, ' ');
}

// A TAN header centred on CRVAL (120.5, 40.25) at CRPIX (600.5, 400.5), the middle of a 1200 x 800
// picture in FITS pixels. The suffix is appended to both CTYPEs; for example, "-SIP" gives
// 'RA---TAN-SIP'.
QByteArray tanCards(double cd11, double cd12, double cd21, double cd22, const char* suffix = "") {
    return cards({{"CTYPE1", QStringLiteral("'RA---TAN%1'").arg(suffix)},
                  {"CTYPE2", QStringLiteral("'DEC--TAN%1'").arg(suffix)},
                  {"CRVAL1", "120.5"},
                  {"CRVAL2", "40.25"},
                  {"CRPIX1", "600.5"},
                  {"CRPIX2", "400.5"},
                  {"CD1_1", QString::number(cd11, 'E', 12)},
                  {"CD1_2", QString::number(cd12, 'E', 12)},
                  {"CD2_1", QString::number(cd21, 'E', 12)},
                  {"CD2_2", QString::number(cd22, 'E', 12)},
                  {"IMAGEW", "1200"},
                  {"IMAGEH", "800"}});
}

// A SIP header of a lens with a few per cent of barrel distortion, with the inverse fitted (AP/BP)
// only to first order so that the exact inverse has to come from the forward polynomial.
QByteArray sipCards() {
    // The CD matrix has unequal terms, giving a slightly skewed, rotated scale of about 0.01
    // degrees per pixel.
    QByteArray h = tanCards(-0.01, 0.002, 0.0021, 0.0099, "-SIP");
    // Cuts at the padded END card, so that the SIP cards can be appended before a fresh END and
    // the header can be padded again.
    h.truncate(h.indexOf("END     "));
    const std::vector<std::pair<const char*, QString>> sip = {
        {"A_ORDER", "3"},     {"A_2_0", "4.5E-6"},  {"A_0_2", "-6.0E-6"}, {"A_1_1", "9.0E-6"},
        {"A_3_0", "-4.0E-9"}, {"A_1_2", "-4.0E-9"}, {"B_ORDER", "3"},     {"B_2_0", "-3.0E-6"},
        {"B_0_2", "7.5E-6"},  {"B_1_1", "3.0E-6"},  {"B_0_3", "-4.0E-9"}, {"B_2_1", "-4.0E-9"},
        {"AP_ORDER", "1"},    {"AP_1_0", "1E-4"},   {"BP_ORDER", "1"},    {"BP_0_1", "1E-4"}};
    for (const auto& [k, v] : sip) h += (QByteArray(k).leftJustified(8, ' ') + "= " + v.toLatin1()).leftJustified(80);
    h += QByteArray("END").leftJustified(80);
    return h.leftJustified(2880, ' ');
}

TEST(SolveWcs, HeadersWithoutATanProjectionAreRejected) {
    const double s = 0.01;
    // The plain header must be valid, so each rejection below comes from its single change alone.
    EXPECT_TRUE(Wcs::fromHeader(tanCards(-s, 0, 0, -s)).valid);
    QByteArray sin = tanCards(-s, 0, 0, -s);
    sin.replace("RA---TAN", "RA---SIN");
    EXPECT_FALSE(Wcs::fromHeader(sin).valid);
    // Both rows are (-s, s), so the determinant is (-s)(s) - (s)(-s) = 0 and the matrix cannot be
    // inverted.
    EXPECT_FALSE(Wcs::fromHeader(tanCards(-s, s, -s, s)).valid) << "a singular CD matrix";
    QByteArray noCrval = tanCards(-s, 0, 0, -s);
    // Renaming the key removes CRVAL2 from the header.
    noCrval.replace("CRVAL2  =", "CRVALX  =");
    EXPECT_FALSE(Wcs::fromHeader(noCrval).valid);
    EXPECT_FALSE(Wcs::fromHeader(QByteArray()).valid);
    EXPECT_FALSE(Wcs::fromFile(QStringLiteral("/nonexistent/field.wcs")).valid);
}

// Under the FITS convention, CD1_1 = CDELT1 cos r, CD1_2 = -CDELT2 sin r, CD2_1 = CDELT1 sin r and
// CD2_2 = CDELT2 cos r. With both CDELTs at -0.01 and r = 0.3 rad, that gives exactly the matrix
// passed below.
TEST(SolveWcs, CdeltWithCrotaMeansTheSameAsItsCdMatrix) {
    const Wcs cd = Wcs::fromHeader(
        tanCards(-0.01 * std::cos(0.3), 0.01 * std::sin(0.3), -0.01 * std::sin(0.3), -0.01 * std::cos(0.3)));
    QByteArray h = cards({{"CTYPE1", "'RA---TAN'"},
                          {"CTYPE2", "'DEC--TAN'"},
                          {"CRVAL1", "120.5"},
                          {"CRVAL2", "40.25"},
                          {"CRPIX1", "600.5"},
                          {"CRPIX2", "400.5"},
                          {"CDELT1", "-0.01"},
                          {"CDELT2", "-0.01"},
                          {"CROTA2", QString::number(0.3 / 3.14159265358979323846 * 180.0, 'E', 15)}});
    const Wcs delt = Wcs::fromHeader(h);
    ASSERT_TRUE(cd.valid && delt.valid);
    for (const QPointF p : {QPointF(0, 0), QPointF(1199, 0), QPointF(300, 700)}) {
        const auto a = cd.pixelToSky(p.x(), p.y()), b = delt.pixelToSky(p.x(), p.y());
        EXPECT_NEAR(a->x(), b->x(), 1e-9);
        EXPECT_NEAR(a->y(), b->y(), 1e-9);
    }
}

TEST(SolveWcs, SkyToPixelInvertsPixelToSkyThroughSipDistortion) {
    const Wcs w = Wcs::fromHeader(sipCards());
    ASSERT_TRUE(w.valid);
    // The order is read from A_ORDER.
    EXPECT_EQ(w.sipOrder, 3);
    double worst = 0, shift = 0;
    // Steps of 97 and 131 give a 9 x 10 grid, reaching y 776 and x 1179.
    for (int y = 0; y < 800; y += 97)
        for (int x = 0; x < 1200; x += 131) {
            const auto sky = w.pixelToSky(x, y);
            ASSERT_TRUE(sky);
            const auto back = w.skyToPixel(sky->x(), sky->y());
            ASSERT_TRUE(back);
            worst = std::max(worst, QLineF(*back, QPointF(x, y)).length());
            // A copy with both SIP orders set to 0 projects through plain TAN alone. Its distance
            // from the grid point measures how far the distortion moves that point.
            Wcs plain = w;
            plain.sipOrder = plain.sipInvOrder = 0;
            shift = std::max(shift, QLineF(*plain.skyToPixel(sky->x(), sky->y()), QPointF(x, y)).length());
        }
    EXPECT_LT(worst, 1e-6);
    EXPECT_GT(shift, 3.0) << "the distortion must matter for this test to mean anything";
    // The far side of the sky has no pixel.
    EXPECT_FALSE(w.skyToPixel(300.5, -40.25));
}

TEST(SolveWcs, PixelToSkyAgreesWithWcsXy2rd) {
    const QString xy2rd = QStandardPaths::findExecutable(QStringLiteral("wcs-xy2rd"));
    if (xy2rd.isEmpty()) GTEST_SKIP() << "wcs-xy2rd is not installed (apt install astrometry.net)";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sip.wcs"));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(sipCards());
    f.close();
    const Wcs w = Wcs::fromFile(path);
    ASSERT_TRUE(w.valid);
    // The header read from the file must consist of whole FITS blocks; sipCards has 32 cards, 2560
    // bytes, padded to one 2880-byte block.
    EXPECT_EQ(w.header.size() % 2880, 0);
    // The points are two corners, a fractional pixel and the centre, where our 599.5, 399.5 is
    // CRPIX.
    for (const QPointF p : {QPointF(0, 0), QPointF(1199, 799), QPointF(17.25, 760.5), QPointF(599.5, 399.5)}) {
        const ProcessRun run =
            runProcess(xy2rd,
                       {QStringLiteral("-w"), path, QStringLiteral("-x"), QString::number(p.x() + 1.0),
                        QStringLiteral("-y"), QString::number(p.y() + 1.0)},
                       dir.path(), 10000);
        const QString text = QString::fromLatin1(run.output);
        const QStringList rd = text.mid(text.lastIndexOf('(') + 1).remove(')').split(',');
        ASSERT_EQ(rd.size(), 2) << text.toStdString();
        const auto ours = w.pixelToSky(p.x(), p.y());
        // 2e-7 degrees is under a thousandth of an arcsecond.
        EXPECT_NEAR(ours->x(), rd[0].trimmed().toDouble(), 2e-7) << p.x() << "," << p.y();
        EXPECT_NEAR(ours->y(), rd[1].trimmed().toDouble(), 2e-7) << p.x() << "," << p.y();
    }
}

struct Orientation {
    const char* name;
    double cd11, cd12, cd21, cd22;  // in units of the scale; pixel y runs down
    double rotation;
    bool mirrored;
};

TEST(SolveWcs, FieldOrientationFollowsTheCdMatrix) {
    // The field is mirrored exactly when the CD determinant is negative. For example, "north up,
    // east right" flips only CD1_1, so the determinant becomes -1 and the rotation stays 0; "south
    // up" negates both diagonal terms, so the determinant stays 1 and the rotation becomes 180.
    const Orientation cases[] = {
        {"north up, east left", -1, 0, 0, -1, 0.0, false},
        {"east up", 0, -1, 1, 0, 90.0, false},
        {"west up", 0, 1, -1, 0, -90.0, false},
        {"south up", 1, 0, 0, 1, 180.0, false},
        {"north up, east right", 1, 0, 0, -1, 0.0, true},
        {"north down, east left", -1, 0, 0, 1, 180.0, true},
    };
    // 0.005 degrees times 3600 is 18 arcseconds per pixel.
    const double s = 0.005;  // 18"/px
    for (const Orientation& c : cases) {
        const Wcs w = Wcs::fromHeader(tanCards(c.cd11 * s, c.cd12 * s, c.cd21 * s, c.cd22 * s));
        const SolvedField f = describeField(w, 1200, 800);
        EXPECT_NEAR(f.rotationDeg, c.rotation, 0.05) << c.name;
        EXPECT_EQ(f.mirrored, c.mirrored) << c.name;
        EXPECT_NEAR(f.arcsecPerPixel, 18.0, 0.01) << c.name;
        // 600 pixels on each side of the centre at 0.005 degrees: 2 atan(0.05236) is about 5.994
        // degrees, slightly less than the flat 6.
        EXPECT_NEAR(f.widthDeg, 2.0 * std::atan(600.0 * s * 3.14159265358979 / 180.0) * 180.0 / 3.14159265358979, 0.01)
            << c.name;
        // CRPIX (600.5, 400.5) is the picture's centre (599.5, 399.5) in our pixels.
        EXPECT_NEAR(f.raCenter, 120.5, 1e-9) << c.name;
        EXPECT_NEAR(f.decCenter, 40.25, 1e-9) << c.name;
    }
}

TEST(SolveHintsTest, ScaleRangesHoldTheTrueScaleAndStayNarrowWhereTheOpticsAreKnown) {
    // 6000 x 4000 pixels; full frame 36 mm wide.
    const double fullFrame50 = 2.0 * std::atan(18.0 / 50.0) * 180.0 / 3.14159265358979 * 3600.0 / 6000.0;
    const double apsc50 = 2.0 * std::atan(11.75 / 50.0) * 180.0 / 3.14159265358979 * 3600.0 / 6000.0;
    struct Case {
        const char* name;
        ShotOptics optics;
        double truth;
        // With only a focal length the range must cover both sensor sizes, hence a ratio of up to
        // 10 rather than 1.6.
        double widest;  // high / low at most
    } cases[] = {
        {"35 mm equivalent", {std::nullopt, 50.0, std::nullopt}, fullFrame50, 1.6},
        {"focal length and sensor", {50.0, std::nullopt, 23.5}, apsc50, 1.6},
        {"focal length only, full frame", {50.0, std::nullopt, std::nullopt}, fullFrame50, 10.0},
        {"focal length only, APS-C", {50.0, std::nullopt, std::nullopt}, apsc50, 10.0},
    };
    for (const Case& c : cases) {
        const SolveHints h = hintsFromOptics(c.optics, 6000, 4000);
        ASSERT_TRUE(h.scaleLowArcsec && h.scaleHighArcsec) << c.name;
        EXPECT_LT(*h.scaleLowArcsec, c.truth) << c.name;
        EXPECT_GT(*h.scaleHighArcsec, c.truth) << c.name;
        EXPECT_LT(*h.scaleHighArcsec / *h.scaleLowArcsec, c.widest) << c.name;
    }
    // No optics, a sensor width alone, and a zero picture size each give no hint.
    EXPECT_FALSE(hintsFromOptics({}, 6000, 4000).scaleLowArcsec);
    EXPECT_FALSE(hintsFromOptics({std::nullopt, std::nullopt, 23.5}, 6000, 4000).scaleLowArcsec);
    EXPECT_FALSE(hintsFromOptics({50.0, 75.0, 23.5}, 0, 0).scaleLowArcsec);
}

TEST(SolveHintsTest, ShotTextsGiveTheFocalLength) {
    ShotData shot;
    EXPECT_FALSE(hintsFromShot(shot, 6000, 4000).scaleLowArcsec) << "no focal length, no hint";
    shot.ShotLensLine = QStringLiteral("Lens: 14.0mm");
    const SolveHints wide = hintsFromShot(shot, 6000, 4000);
    shot.ShotLensLine = QStringLiteral("Lens: 200.0mm");
    const SolveHints tele = hintsFromShot(shot, 6000, 4000);
    ASSERT_TRUE(wide.scaleLowArcsec && tele.scaleHighArcsec);
    // The scale is inversely proportional to the focal length, so the ratio of low scales should
    // be near 200/14, about 14.3.
    EXPECT_NEAR(*wide.scaleLowArcsec / *tele.scaleLowArcsec, 200.0 / 14.0, 1.0);
    // The lens-line path must give exactly the same low scale as hintsFromOptics given only a 14
    // mm focal length.
    EXPECT_EQ(*wide.scaleLowArcsec, *hintsFromOptics({14.0, std::nullopt, std::nullopt}, 6000, 4000).scaleLowArcsec);
}

TEST(SolveHintsTest, OpticsComeFromTheExifEntries) {
    using namespace exif_test;
    struct Case {
        const char* name;
        std::vector<Entry> exif;
        std::optional<double> focal, focal35, sensor;
    } cases[] = {
        {"focal length only", {rationals(37386, {{500, 10}})}, 50.0, std::nullopt, std::nullopt},
        {"35 mm equivalent", {rationals(37386, {{50, 1}}), shorts(41989, {75})}, 50.0, 75.0, std::nullopt},
        // 6000 pixels at 255.3 per millimetre: 23.5 mm.
        {"sensor from the focal plane in mm",
         {rationals(37386, {{50, 1}}), rationals(41486, {{2553191, 10000}}), shorts(41488, {4})},
         50.0,
         std::nullopt,
         23.5},
        // 6000 pixels at 4233.33 per inch: 36 mm.
        {"sensor from the focal plane in inches",
         {rationals(37386, {{35, 1}}), rationals(41486, {{423333, 100}}), shorts(41488, {2})},
         35.0,
         std::nullopt,
         36.0},
        {"an absurd focal plane is ignored",
         {rationals(37386, {{35, 1}}), rationals(41486, {{1, 100}}), shorts(41488, {4})},
         35.0,
         std::nullopt,
         std::nullopt},
        {"a zero denominator is no focal length",
         {rationals(37386, {{50, 0}})},
         std::nullopt,
         std::nullopt,
         std::nullopt},
        {"nothing", {shorts(34855, {400})}, std::nullopt, std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        Recorder r;
        // Each case is built into a JPEG, with a camera name in IFD0 and the case's entries in the
        // EXIF directory, and read back; opticsFromExif then sees a picture 6000 pixels wide.
        r.read(buildJpeg({.ifd0 = {ascii(272, "Cam")}, .exif = c.exif}));
        const ShotOptics o = opticsFromExif(r.info, 6000);
        EXPECT_EQ(o.focalMm.has_value(), c.focal.has_value()) << c.name;
        if (o.focalMm && c.focal) {
            EXPECT_NEAR(*o.focalMm, *c.focal, 1e-9) << c.name;
        }
        // The 35 mm equivalent is compared as an optional, because both the expected and the read
        // values are whole numbers.
        EXPECT_EQ(o.focal35Mm, c.focal35) << c.name;
        EXPECT_EQ(o.sensorWidthMm.has_value(), c.sensor.has_value()) << c.name;
        if (o.sensorWidthMm && c.sensor) {
            EXPECT_NEAR(*o.sensorWidthMm, *c.sensor, 0.01) << c.name;
        }
    }
}

// Stand-ins for solve-field: scripts in a private folder.
class SolveFailures : public ::testing::Test {
protected:
    // Writes a /bin/sh script into the private folder and makes it readable, writable and
    // executable by the owner only. A failed open is reported, but the test continues.
    QString script(const char* name, const QByteArray& body) {
        const QString path = dir_.filePath(QString::fromLatin1(name));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n" + body);
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    // x is 10 + (37 i mod 900) and y is 5 + (53 i mod 700), because % binds tighter than +; all
    // stars therefore fall inside 1000 x 800. For example, i = 30 gives (220, 195).
    static std::vector<CatalogueStar> someStars(int n) {
        std::vector<CatalogueStar> s(static_cast<std::size_t>(n));
        for (int i = 0; i < n; ++i)
            s[static_cast<std::size_t>(i)] = {10.0 + 37 * i % 900, 5.0 + 53 * i % 700, 100.0 + i};
        return s;
    }
    QTemporaryDir dir_;
};

TEST_F(SolveFailures, EachFailureSaysWhyInOneLine) {
    SolveOptions missing;
    missing.program = dir_.filePath(QStringLiteral("no-such-solve-field"));
    const QString notInstalled = QStringLiteral(
        "astrometry.net がインストールされていません: sudo apt install astrometry.net "
        "astrometry-data-tycho2-10-19");
    // The program path names a file that does not exist.
    EXPECT_EQ(solveStars(someStars(50), 1000, 800, {}, missing).error, notInstalled);

    SolveOptions noIndex;
    noIndex.program = script("no-index", "echo 'You must list at least one index in the config file' >&2\nexit 255\n");
    EXPECT_EQ(
        solveStars(someStars(50), 1000, 800, {}, noIndex).error,
        QStringLiteral("astrometry.net の索引ファイルがありません: sudo apt install astrometry-data-tycho2-10-19"));

    SolveOptions broken;
    // The "first" line on standard output is ignored; the message quotes the line written to the
    // error stream.
    broken.program = script("broken", "echo 'first'\necho 'Bad things happened' >&2\nexit 3\n");
    EXPECT_EQ(solveStars(someStars(50), 1000, 800, {}, broken).error,
              QStringLiteral("solve-field が失敗しました: Bad things happened"));

    SolveOptions gaveUp;
    // Exit status 0 with "Did not solve" is reported as a timeout, and the message carries the
    // configured 45 seconds.
    gaveUp.program = script("gave-up", "echo 'Did not solve (or no WCS file was written).'\nexit 0\n");
    gaveUp.timeoutSeconds = 45;
    EXPECT_EQ(solveStars(someStars(50), 1000, 800, {}, gaveUp).error, QStringLiteral("45 秒以内に解が見つかりません"));

    // The same program gives a different message with 5 stars: the too-few-stars check wins, and
    // the message reports the count.
    EXPECT_EQ(solveStars(someStars(5), 1000, 800, {}, gaveUp).error,
              QStringLiteral("照合できるほどの星が写っていません (5 個)"));
    for (const auto& r : {solveStars(someStars(50), 1000, 800, {}, broken)}) {
        EXPECT_FALSE(r.solved);
        EXPECT_FALSE(r.error.contains(QLatin1Char('\n')));
    }
}

TEST_F(SolveFailures, AHangingSolverIsKilledWithItsChildrenAtTheDeadline) {
    SolveOptions hang;
    // A child in the background and a shell that ignores the polite signal.
    hang.program = script("hang", "trap '' TERM\nsleep 300 &\nsleep 301\n");
    hang.timeoutSeconds = 1;
    QElapsedTimer clock;
    clock.start();
    const SolveResult r = solveStars(someStars(50), 1000, 800, {}, hang);
    // With a 1-second limit, the whole run, the kill included, must finish within 4 seconds.
    EXPECT_LT(clock.elapsed(), 4000);
    EXPECT_EQ(r.error, QStringLiteral("1 秒以内に解が見つかりません"));
    EXPECT_GE(r.seconds, 1.0);
    // The anchored pattern matches only the two sleep commands of the script; empty output means
    // neither survived.
    const ProcessRun ps = runProcess(QStringLiteral("pgrep"), {QStringLiteral("-f"), QStringLiteral("^sleep 30[01]$")},
                                     dir_.path(), 5000);
    EXPECT_TRUE(ps.output.trimmed().isEmpty()) << ps.output.toStdString();
}

}  // namespace
}  // namespace nocturo
