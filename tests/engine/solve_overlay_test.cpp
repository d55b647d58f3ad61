// The overlay of a solved field: named stars where astrometry.net's own tools put them (plot-constellations
// on the solved WCS, wcs-rd2xy and wcs-xy2rd), constellation figures joined star to star, deep-sky
// objects labelled, everything in our pixel convention (centres from 0).
#include "solve/plate_solve.h"
#include "solve_sky.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <map>

namespace nocturo {
namespace {

using testing_support::renderSolveSky;
using testing_support::SolveSkySpec;

QString tool(const char* name) { return QStandardPaths::findExecutable(QString::fromLatin1(name)); }

// One solve of a 25-degree field over Orion, shared by the tests (a few seconds).
class SolveOverlay : public ::testing::Test {
protected:
    // Runs once before every test of the suite. When the solver or plot-constellations is absent
    // it returns without creating result_, and SetUp then skips each test before result_ is
    // dereferenced, so the null pointer is never read.
    static void SetUpTestSuite() {
        if (!testing_support::solverMissing().isEmpty() || tool("plot-constellations").isEmpty()) return;
        SolveSkySpec spec;
        // The fields are, in order: RA 84, Dec 2, 25 degrees wide, rotation 10 degrees, not
        // mirrored. The default 1200 x 800 picture is kept.
        spec.field = {84.0, 2.0, 25.0, 10.0, false};
        const auto sky = renderSolveSky(spec);
        SolveOptions options;
        options.timeoutSeconds = 60;
        // Kept on the heap so the one solve outlives each test; TearDownTestSuite frees it.
        result_ = new SolveResult(solvePicture(sky.image, {}, options));
        dir_ = new QTemporaryDir;
        // The solved header goes to a file so that the astrometry.net tools read exactly the WCS
        // that produced our labels.
        QFile f(dir_->filePath(QStringLiteral("field.wcs")));
        if (f.open(QIODevice::WriteOnly)) f.write(result_->wcs.header);
    }
    static void TearDownTestSuite() {
        delete result_;
        delete dir_;
        result_ = nullptr;
        dir_ = nullptr;
    }
    // The skip checks must come before the assertion, because result_ is still null whenever
    // SetUpTestSuite returned early.
    void SetUp() override {
        const QString why = testing_support::solverMissing();
        if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
        if (tool("plot-constellations").isEmpty()) GTEST_SKIP() << "plot-constellations is not installed";
        // A failed solve stops each test here, with the solver's error as the message.
        ASSERT_TRUE(result_->solved) << result_->error.toStdString();
    }
    static QString wcsFile() { return dir_->filePath(QStringLiteral("field.wcs")); }
    // Linear search for the first star label with exactly this name. The returned pointer points
    // into result_->labels and stays valid until TearDownTestSuite; it is null when no such label
    // exists.
    const SkyLabel* star(const QString& name) const {
        for (const SkyLabel& l : result_->labels)
            if (l.kind == SkyLabel::Star && l.name == name) return &l;
        return nullptr;
    }
    static inline SolveResult* result_ = nullptr;
    static inline QTemporaryDir* dir_ = nullptr;
};

TEST_F(SolveOverlay, NamedStarsSitWherePlotConstellationsPutsThemOnTheSolvedWcs) {
    const ProcessRun run =
        runProcess(tool("plot-constellations"),
                   {QStringLiteral("-w"), wcsFile(), QStringLiteral("-L"), QStringLiteral("-B"), QStringLiteral("-J")},
                   dir_->path(), 20000);
    // The JSON is cut out of the tool's error stream, from the first '{' to the last '}', dropping
    // any text around it.
    const qsizetype open = run.errors.indexOf('{'), close = run.errors.lastIndexOf('}');
    const QJsonArray items =
        QJsonDocument::fromJson(run.errors.mid(open, close - open + 1)).object().value("annotations").toArray();
    int compared = 0;
    for (const QJsonValue& v : items) {
        const QJsonObject o = v.toObject();
        const SkyLabel* ours = star(o.value("name").toString());
        // Names we did not label are skipped, so only stars present on both sides are compared.
        if (!ours) continue;
        // Theirs are FITS pixels (centres from 1) through the full SIP WCS; ours came through the sky.
        EXPECT_NEAR(ours->at.x(), o.value("pixelx").toDouble() - 1.0, 0.3) << ours->name.toStdString();
        EXPECT_NEAR(ours->at.y(), o.value("pixely").toDouble() - 1.0, 0.3) << ours->name.toStdString();
        ++compared;
    }
    // More than 20 matches proves the names really line up, rather than the loop comparing almost
    // nothing.
    EXPECT_GT(compared, 20);
    // Each name must equal our label text exactly, slashes and alternative names included.
    for (const char* name : {"Betelgeuse / Al Mankib / Betelgeux", "Bellatrix", "Mintaka", "Alnilam", "Alnitak"})
        EXPECT_TRUE(star(QString::fromUtf8(name))) << name;
    // Rigel (RA 78.6, Dec -8.2) lies below the picture: not labelled.
    EXPECT_FALSE(star(QStringLiteral("Rigel")));
}

TEST_F(SolveOverlay, SkyToPixelAndPixelToSkyAgreeWithWcsRd2xyAndWcsXy2rd) {
    int compared = 0;
    for (const SkyLabel& l : result_->labels) {
        // Only the first eight star labels are compared; continue skips the rest without ending
        // the loop.
        if (l.kind != SkyLabel::Star || compared >= 8) continue;
        const auto sky = result_->wcs.pixelToSky(l.at.x(), l.at.y());
        ASSERT_TRUE(sky);
        const ProcessRun rd =
            runProcess(tool("wcs-rd2xy"),
                       {QStringLiteral("-w"), wcsFile(), QStringLiteral("-r"), QString::number(sky->x(), 'f', 10),
                        QStringLiteral("-d"), QString::number(sky->y(), 'f', 10)},
                       dir_->path(), 10000);
        // "RA,Dec (ra, dec) -> pixel (x, y)"
        const QString text = QString::fromLatin1(rd.output);
        // Takes the last parenthesised pair. For example, "-> pixel (601.2, 400.7)" yields "601.2"
        // and " 400.7", which are trimmed before parsing.
        const QStringList px = text.mid(text.lastIndexOf('(') + 1).remove(')').split(',');
        ASSERT_EQ(px.size(), 2) << text.toStdString();
        const auto ours = result_->wcs.skyToPixel(sky->x(), sky->y());
        ASSERT_TRUE(ours);
        EXPECT_NEAR(ours->x(), px[0].trimmed().toDouble() - 1.0, 0.02) << l.name.toStdString();
        EXPECT_NEAR(ours->y(), px[1].trimmed().toDouble() - 1.0, 0.02) << l.name.toStdString();

        // Our pixel plus 1 is the FITS pixel the tool expects.
        const ProcessRun xy =
            runProcess(tool("wcs-xy2rd"),
                       {QStringLiteral("-w"), wcsFile(), QStringLiteral("-x"), QString::number(l.at.x() + 1.0, 'f', 6),
                        QStringLiteral("-y"), QString::number(l.at.y() + 1.0, 'f', 6)},
                       dir_->path(), 10000);
        const QString t2 = QString::fromLatin1(xy.output);
        const QStringList rd2 = t2.mid(t2.lastIndexOf('(') + 1).remove(')').split(',');
        ASSERT_EQ(rd2.size(), 2) << t2.toStdString();
        // skySeparation returns degrees; multiplying by 3600 gives arcseconds, which must stay
        // under half an arcsecond.
        EXPECT_LT(testing_support::skySeparation(sky->x(), sky->y(), rd2[0].trimmed().toDouble(),
                                                 rd2[1].trimmed().toDouble()) *
                      3600.0,
                  0.5)
            << l.name.toStdString();
        ++compared;
    }
    // Requires the picture to hold at least eight labelled stars.
    EXPECT_EQ(compared, 8);
}

TEST_F(SolveOverlay, ConstellationFiguresJoinNeighbouringStarsOnly) {
    const SkyLabel *mintaka = star("Mintaka"), *alnilam = star("Alnilam"), *alnitak = star("Alnitak");
    ASSERT_TRUE(mintaka && alnilam && alnitak);
    // A line counts as joining two stars when its ends lie within 1.5 px of them, in either
    // direction. The lambda returns that line's constellation, or an empty string when no line
    // qualifies.
    auto joined = [&](const SkyLabel* a, const SkyLabel* b) {
        for (const SkyLine& l : result_->lines) {
            const bool ab = QLineF(l.from, a->at).length() < 1.5 && QLineF(l.to, b->at).length() < 1.5;
            const bool ba = QLineF(l.from, b->at).length() < 1.5 && QLineF(l.to, a->at).length() < 1.5;
            if (ab || ba) return l.constellation;
        }
        return QString();
    };
    EXPECT_EQ(joined(mintaka, alnilam), QStringLiteral("Orion"));
    EXPECT_EQ(joined(alnilam, alnitak), QStringLiteral("Orion"));
    EXPECT_TRUE(joined(mintaka, alnitak).isEmpty()) << "a line through Alnilam counted twice";
    std::map<QString, int> perConstellation;
    for (const SkyLine& l : result_->lines) ++perConstellation[l.constellation];
    EXPECT_GE(perConstellation[QStringLiteral("Orion")], 8);
    EXPECT_GE(perConstellation.size(), 3u);
    bool orionLabel = false;
    for (const SkyLabel& l : result_->labels) {
        orionLabel = orionLabel || (l.kind == SkyLabel::Constellation && l.name == QStringLiteral("Orion"));
        // Pixel centres start at 0, so the picture's edges are -0.5 and 1199.5 by 799.5, which is
        // what this rectangle spans.
        EXPECT_TRUE(QRectF(-0.5, -0.5, 1200, 800).contains(l.at)) << l.name.toStdString();
    }
    EXPECT_TRUE(orionLabel);
}

TEST_F(SolveOverlay, DeepSkyObjectsCarryTheirNamesAndSize) {
    const SkyLabel* m42 = nullptr;
    for (const SkyLabel& l : result_->labels)
        if (l.kind == SkyLabel::DeepSky && l.name.contains(QStringLiteral("M 42"))) m42 = &l;
    ASSERT_TRUE(m42);
    EXPECT_TRUE(m42->name.contains(QStringLiteral("Orion Nebula")));
    EXPECT_GT(m42->radius, 0.5);
    // M 42 lies at RA 83.82, Dec -5.39.
    const auto at = result_->wcs.skyToPixel(83.82, -5.39);
    ASSERT_TRUE(at);
    // The label must lie within 3 px of the WCS projection of the catalogue position.
    EXPECT_LT(QLineF(*at, m42->at).length(), 3.0);
}

}  // namespace
}  // namespace nocturo
