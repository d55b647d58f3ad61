#include "solve/plate_solve.h"

#include <QCoreApplication>

namespace nocturo {

SolveHints hintsFromOptics(const ShotOptics&, int, int) { return {}; }
SolveHints hintsFromShot(const ShotData&, int, int) { return {}; }
ShotOptics opticsFromExif(TExifInfo&, int) { return {}; }

std::optional<QPointF> Wcs::pixelToSky(double, double) const { return std::nullopt; }
std::optional<QPointF> Wcs::skyToPixel(double, double) const { return std::nullopt; }
Wcs Wcs::fromHeader(const QByteArray&) { return {}; }
Wcs Wcs::fromFile(const QString&) { return {}; }

SolvedField describeField(const Wcs&, int, int) { return {}; }

SolveResult solveStars(const std::vector<CatalogueStar>&, int, int, const SolveHints&, const SolveOptions&,
                       const std::atomic<bool>*, const std::function<void(const QString&)>&) {
    SolveResult r;
    r.error = QCoreApplication::translate("nocturo::solve", "未実装");
    return r;
}

SolveResult solvePicture(const WorkImage& image, const SolveHints& hints, const SolveOptions& options,
                         const std::atomic<bool>* cancel, const std::function<void(const QString&)>& progress) {
    return solveStars(catalogue::FindStars(image), image.width(), image.height(), hints, options, cancel, progress);
}

void annotateField(const Wcs&, int, int, const QString&, std::vector<SkyLine>&, std::vector<SkyLabel>&, int) {}

}  // namespace nocturo
