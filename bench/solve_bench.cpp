// Plate solving. Two kinds of figures (bench/solve_bench.sh runs both and says how):
//
//  - SyntheticField/<degrees>: a 1200 x 800 sky of real Tycho-2 stars (tests/engine/solve_sky.h) at
//    a known centre, scale and rotation, solved from the picture (catalogue + solve-field); counters:
//    solved, centre error as a fraction of the field, scale error in per cent, rotation error in
//    degrees, seconds. Targets: solved, centre < 0.05, scale < 1 %, rotation < 0.5 degrees.
//  - Photo/<n>: a night-sky photograph (NOCTURO_SOLVE_PHOTOS, file names separated by ':'; the
//    sample picture when unset) solved our way (our catalogue's brightest stars fed to solve-field
//    as an xy list) and by a bare `solve-field` on the JPEG (its own source extraction), interleaved
//    round by round in the same run, each with the same time limit (NOCTURO_SOLVE_LIMIT seconds,
//    30 when unset); counters: successes of each, median seconds of each and their ratio.
//  - SyntheticJpeg/<degrees>: the same comparison on 3000 x 2000 JPEGs of synthetic Tycho-2 skies
//    with faint stars the index lacks, a stand-in where no photograph of the real sky is at hand.
#include "../tests/engine/solve_sky.h"
#include "common/jpeg_codec.h"
#include "solve/plate_solve.h"
#include "solve/solve_process.h"

#include <benchmark/benchmark.h>

#include <QElapsedTimer>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using namespace nocturo;

double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]);
}

int solveLimit() {
    const int limit = qEnvironmentVariableIntValue("NOCTURO_SOLVE_LIMIT");
    return limit > 0 ? limit : 30;
}

// Skips the benchmark, saying why, where astrometry.net or its index is missing.
bool skipWithoutSolver(benchmark::State& state) {
    const QString why = testing_support::solverMissing();
    if (!why.isEmpty()) state.SkipWithError(why.toStdString().c_str());
    return !why.isEmpty();
}

void SyntheticField(benchmark::State& state) {
    if (skipWithoutSolver(state)) return;
    // Centres spread over the sky, one per field size; rotations away from the axes.
    const double width = static_cast<double>(state.range(0));
    testing_support::SolveSkySpec spec;
    spec.field = {std::fmod(37.0 * width + 11.0, 360.0), std::fmod(width * 7.3, 120.0) - 60.0, width,
                  std::fmod(width * 23.0, 360.0) - 180.0, false};
    spec.seed = static_cast<std::uint64_t>(width * 10.0);
    const auto sky = testing_support::renderSolveSky(spec);
    SolveOptions options;
    options.timeoutSeconds = solveLimit();
    SolveResult r;
    for (auto _ : state) r = solvePicture(sky.image, {}, options);
    const auto& t = spec.field;
    state.counters["solved"] = r.solved ? 1 : 0;
    state.counters["seconds"] = r.seconds;
    if (!r.solved) {
        state.SetLabel(r.error.toStdString());
        return;
    }
    state.counters["centre_err_of_field"] =
        testing_support::skySeparation(r.field.raCenter, r.field.decCenter, t.ra, t.dec) / t.widthDeg;
    state.counters["scale_err_pct"] = 100.0 * std::abs(r.field.arcsecPerPixel / t.arcsecPerPixel() - 1.0);
    state.counters["rotation_err_deg"] =
        std::abs(std::fmod(r.field.rotationDeg - t.rotationDeg + 540.0, 360.0) - 180.0);
    state.counters["stars_drawn"] = sky.drawn;
}
BENCHMARK(SyntheticField)
    ->Arg(3)
    ->Arg(5)
    ->Arg(10)
    ->Arg(20)
    ->Arg(30)
    ->Arg(45)
    ->Arg(60)
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

QStringList photos() {
    const QString list = qEnvironmentVariable("NOCTURO_SOLVE_PHOTOS");
    if (!list.isEmpty()) return list.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return {QStringLiteral(NOCTURO_RESOURCES "/sample.jpg")};
}

// solve-field on the bare picture, as a new user runs it; true when it solved.
bool bareSolve(const QString& photo, int limit) {
    QTemporaryDir dir;
    const ProcessRun run =
        runProcess(QStandardPaths::findExecutable(QStringLiteral("solve-field")),
                   {photo, QStringLiteral("--no-plots"), QStringLiteral("--overwrite"), QStringLiteral("--dir"),
                    dir.path(), QStringLiteral("--temp-dir"), dir.path(), QStringLiteral("--cpulimit"),
                    QString::number(limit), QStringLiteral("--new-fits"), QStringLiteral("none")},
                   dir.path(), limit * 1000);
    return run.outcome == ProcessRun::Finished &&
           QFileInfo::exists(dir.filePath(QFileInfo(photo).completeBaseName() + QStringLiteral(".solved")));
}

// Ours and the bare solve-field on one JPEG, interleaved round by round.
void compareOnJpeg(benchmark::State& state, const QString& photo, const QString& name) {
    const int limit = solveLimit(), rounds = std::max(1, qEnvironmentVariableIntValue("NOCTURO_SOLVE_ROUNDS"));
    std::vector<double> ours, bare;
    int oursSolved = 0, bareSolved = 0;
    SolveResult last;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            QElapsedTimer clock;
            clock.start();
            const WorkImage image = jpeg::decodeFile(photo);
            SolveOptions options;
            options.timeoutSeconds = limit;
            last = solvePicture(image, {}, options);
            ours.push_back(clock.elapsed() / 1000.0);
            oursSolved += last.solved;
            clock.restart();
            bareSolved += bareSolve(photo, limit);
            bare.push_back(clock.elapsed() / 1000.0);
        }
    }
    state.SetLabel(
        (name +
         (last.solved
              ? QStringLiteral(" %1 x %2 deg").arg(last.field.widthDeg, 0, 'f', 1).arg(last.field.heightDeg, 0, 'f', 1)
              : QStringLiteral(" ours: ") + last.error))
            .toStdString());
    state.counters["ours_solved"] = oursSolved;
    state.counters["bare_solved"] = bareSolved;
    state.counters["rounds"] = rounds;
    state.counters["ours_s"] = median(ours);
    state.counters["bare_s"] = median(bare);
    state.counters["bare_over_ours"] = median(bare) / std::max(1e-9, median(ours));
}

void Photo(benchmark::State& state) {
    if (skipWithoutSolver(state)) return;
    const QStringList files = photos();
    if (state.range(0) >= files.size()) {
        state.SkipWithError("no such photograph");
        return;
    }
    const QString photo = files[static_cast<int>(state.range(0))];
    compareOnJpeg(state, photo, QFileInfo(photo).fileName());
}
BENCHMARK(Photo)->DenseRange(0, 7)->Iterations(1)->Unit(benchmark::kSecond);

// A stand-in for a photograph of the real sky: a 3000 x 2000 synthetic sky of Tycho-2 stars with
// many faint stars the index lacks, saved as a JPEG of quality 92, compared like the photographs.
void SyntheticJpeg(benchmark::State& state) {
    if (skipWithoutSolver(state)) return;
    const double width = static_cast<double>(state.range(0));
    testing_support::SolveSkySpec spec;
    spec.field = {std::fmod(53.0 * width + 200.0, 360.0), 50.0 - width, width, 35.0, false, 3000, 2000};
    spec.indexStarsLit = 400;
    spec.faintStars = 2500;
    spec.fwhm = 3.2;
    spec.seed = static_cast<std::uint64_t>(width) + 99;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("sky%1.jpg").arg(state.range(0)));
    jpeg::encodeFile(testing_support::renderSolveSky(spec).image, path, 92);
    compareOnJpeg(state, path, QStringLiteral("synthetic %1 deg JPEG").arg(state.range(0)));
}
BENCHMARK(SyntheticJpeg)->Arg(8)->Arg(30)->Arg(60)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
