// The plate solver on synthetic skies of real Tycho-2 stars with a known projection: the recovered
// centre, scale, rotation and handedness against the truth, for wide, medium and narrow fields; a sky
// of random stars ends with the failure message within its time limit; a cancel stops the solver; and
// nothing is left in the temporary folder.
#include "solve/plate_solve.h"
#include "solve_sky.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

namespace nocturo {
namespace {

using testing_support::renderSolveSky;
using testing_support::SolveSkySpec;
using testing_support::TrueField;

// Every test runs with a private TMPDIR, so leftovers of the solver show.
class SolveSynthetic : public ::testing::Test {
protected:
    void SetUp() override {
        const QString why = testing_support::solverMissing();
        if (!why.isEmpty()) GTEST_SKIP() << why.toStdString();
        ASSERT_TRUE(tmp_.isValid());
        oldTmp_ = qgetenv("TMPDIR");
        qputenv("TMPDIR", tmp_.path().toLocal8Bit());
    }
    void TearDown() override {
        if (!tmp_.isValid()) return;
        if (oldTmp_.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", oldTmp_);
    }
    // A sky of random stars only: nothing in the index matches it.
    static WorkImage randomSky() {
        SolveSkySpec spec;
        spec.randomOnly = true;
        return renderSolveSky(spec).image;
    }
    static SolveOptions limit(int seconds) {
        SolveOptions o;
        o.timeoutSeconds = seconds;
        return o;
    }
    QStringList leftovers() const {
        return QDir(tmp_.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    }
    QTemporaryDir tmp_;
    QByteArray oldTmp_;
};

struct FieldCase {
    const char* name;
    TrueField field;
};

void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class SolveFields : public SolveSynthetic, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(SolveFields, RecoversCentreScaleRotationAndHandedness) {
    const TrueField& truth = GetParam().field;
    SolveSkySpec spec;
    spec.field = truth;
    const auto sky = renderSolveSky(spec);
    ASSERT_GT(sky.drawn, 100);
    const SolveResult r = solvePicture(sky.image, {}, limit(60));
    ASSERT_TRUE(r.solved) << r.error.toStdString();
    const SolvedField& f = r.field;
    const double centreError = testing_support::skySeparation(f.raCenter, f.decCenter, truth.ra, truth.dec);
    EXPECT_LT(centreError, 0.05 * truth.widthDeg) << "centre " << f.raCenter << ", " << f.decCenter;
    EXPECT_NEAR(f.arcsecPerPixel / truth.arcsecPerPixel(), 1.0, 0.01);
    EXPECT_NEAR(f.widthDeg / truth.widthDeg, 1.0, 0.01);
    const double h = 2.0 * std::atan(truth.height / 2.0 * truth.radPerPixel()) / testing_support::kSolveDeg;
    EXPECT_NEAR(f.heightDeg / h, 1.0, 0.01);
    double dRot = std::fmod(f.rotationDeg - truth.rotationDeg + 540.0, 360.0) - 180.0;
    EXPECT_LT(std::abs(dRot), 0.5) << "rotation " << f.rotationDeg;
    EXPECT_GT(f.rotationDeg, -180.0);
    EXPECT_LE(f.rotationDeg, 180.0);
    EXPECT_EQ(f.mirrored, truth.mirrored);
    // The WCS maps the true position of a star near a corner back onto it.
    const auto corner = r.wcs.pixelToSky(50, 60);
    ASSERT_TRUE(corner);
    const auto back = truth.skyToPixel(corner->x(), corner->y());
    ASSERT_TRUE(back);
    EXPECT_NEAR(back->first, 50, 1.0);
    EXPECT_NEAR(back->second, 60, 1.0);
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Fields, SolveFields,
                         ::testing::Values(FieldCase{"Wide60", {83.8, 5.0, 60.0, 20.0, false}},
                                           FieldCase{"Medium10", {283.5, 36.0, 10.0, -135.0, false}},
                                           FieldCase{"Narrow3", {56.75, 24.1, 3.0, 75.0, false}},
                                           FieldCase{"Medium10Mirrored", {201.3, -11.2, 10.0, 170.0, true}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(SolveSynthetic, RandomStarsEndWithTheFailureWithinTheLimit) {
    const WorkImage sky = randomSky();
    QElapsedTimer clock;
    clock.start();
    const SolveResult r = solvePicture(sky, {}, limit(4));
    EXPECT_FALSE(r.solved);
    EXPECT_EQ(r.error, QStringLiteral("4 秒以内に解が見つかりません"));
    EXPECT_LT(clock.elapsed(), 9000);
    EXPECT_TRUE(r.lines.empty());
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
}

TEST_F(SolveSynthetic, CancelStopsTheSolverAndItsHelpers) {
    const WorkImage sky = randomSky();
    std::atomic<bool> cancel{false};
    std::vector<QString> said;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        cancel = true;
    });
    QElapsedTimer clock;
    clock.start();
    const SolveResult r = solvePicture(sky, {}, limit(60), &cancel, [&](const QString& s) { said.push_back(s); });
    stopper.join();
    EXPECT_FALSE(r.solved);
    EXPECT_EQ(r.error, QStringLiteral("中止しました"));
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_FALSE(said.empty());
    EXPECT_TRUE(leftovers().isEmpty()) << leftovers().join(' ').toStdString();
    // No astrometry-engine of ours is left running (it would hold files under our TMPDIR).
    const ProcessRun ps = runProcess(QStringLiteral("pgrep"), {QStringLiteral("-f"), tmp_.path()}, "/", 5000);
    EXPECT_TRUE(ps.output.trimmed().isEmpty()) << ps.output.toStdString();
}

}  // namespace
}  // namespace nocturo
