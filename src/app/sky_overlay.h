// What an identified sky looks like over a picture: constellation lines, the names of
// constellations, stars and deep-sky objects, painted with any painter through a placement that maps
// picture pixels to the painter's (the view at its zoom and pan, or the saved picture one to one);
// and the field's figures as the shooting-data list shows them.
#pragma once

#include "solve/plate_solve.h"
#include "viewer/view_transform.h"

#include <QColor>
#include <QRectF>
#include <QStringList>

class QPainter;

namespace nocturo {

// Where picture point (x, y) (pixel centres at whole numbers) is painted: origin + scale * (x - left,
// y - top); nothing outside clip. fontPixels and lineWidth in the painter's pixels.
struct SkyPlacement {
    QPointF origin;
    double scale = 1;
    double left = 0, top = 0;
    QRectF clip;
    int fontPixels = 12;
    double lineWidth = 1;

    QPointF map(const QPointF& picturePoint) const {
        return origin + scale * QPointF(picturePoint.x() - left, picturePoint.y() - top);
    }
};

// The placement of the main window's view: the same arithmetic as the view's star marks; nothing on
// the picture's rows from skyRows on (the shooting-data strip).
SkyPlacement viewPlacement(const ViewState& view, int skyRows);
// One to one over a width x height picture, with letters and lines grown with its size so that
// they stay legible on a picture of many megapixels seen whole.
SkyPlacement picturePlacement(int width, int height);

// The colours of the overlay: constellation lines, constellation names, stars, deep-sky objects.
QColor skyLineColour();
QColor skyConstellationColour();
QColor skyStarColour();
QColor skyDeepSkyColour();

// Paints the lines and labels of a solved field; nothing for one that is not solved.
void paintSkyOverlay(QPainter& painter, const SolveResult& result, const SkyPlacement& placement);

// Right ascension as hours, minutes and seconds ("05h 35m 17.3s") and declination as signed
// degrees, minutes and seconds ("-05° 23′ 28″"), rounded as shown (never 60 s).
QString rightAscensionText(double raDeg);
QString declinationText(double decDeg);
// The lines the shooting-data list adds for a solved field: centre, size, orientation and scale.
QStringList fieldLines(const SolvedField& field);

}  // namespace nocturo
