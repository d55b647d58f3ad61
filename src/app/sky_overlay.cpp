/*
 * Paints a solved field over a picture and turns its figures into text. Every drawing goes through
 * a SkyPlacement: viewPlacement derives one from the view's zoom and pan, picturePlacement gives a
 * one-to-one placement for a saved picture, and paintSkyOverlay maps each line end and label point
 * through it, inside its clip. rightAscensionText and declinationText round through sexagesimal,
 * and fieldLines combines them with the field's size, orientation and scale into the translated
 * lines of the shooting-data list.
 */
#include "app/sky_overlay.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace nocturo {

namespace {

// A name drawn with a dark rim, legible on a bright Milky Way as on a black sky.
void drawName(QPainter& painter, const QPointF& at, const QString& name, const QColor& colour) {
    QPainterPath path;
    // The text becomes an outline path, so that it can be stroked before it is filled; the
    // stroke's outer half stays as a dark rim around the glyphs, at least 2 pixels wide or a fifth
    // of the font's pixel size.
    path.addText(at, painter.font(), name);
    painter.strokePath(path, QPen(QColor(0, 0, 0, 200), std::max(2.0, painter.font().pixelSize() / 5.0)));
    painter.fillPath(path, colour);
}

// Sexagesimal parts of value (>= 0) with `decimals` decimals on the last, carried so that the
// last part never shows 60.
std::array<double, 3> sexagesimal(double value, int decimals) {
    const double unit = std::pow(10.0, decimals);
    // Rounds once, in units of the last part, and then splits the whole count, so that rounding
    // carries upward: 1.99999 with 0 decimals is 7199.964 seconds, rounded to 7200, giving {2, 0,
    // 0} rather than 1, 59, 60.
    const double total = std::round(value * 3600.0 * unit);
    const double whole = std::floor(total / (3600.0 * unit));
    const double rest = total - whole * 3600.0 * unit;
    const double minutes = std::floor(rest / (60.0 * unit));
    return {whole, minutes, (rest - minutes * 60.0 * unit) / unit};
}

QString angleText(double deg) {
    // From one degree upward, degrees with two decimals below 10 and one decimal above; below a
    // degree, arcminutes: 12.345 gives "12.3°" and 0.5 gives "30.0′".
    if (deg >= 1.0) return QString::number(deg, 'f', deg < 10 ? 2 : 1) + QStringLiteral("°");
    return QString::number(deg * 60.0, 'f', 1) + QStringLiteral("′");
}

}  // namespace

SkyPlacement viewPlacement(const ViewState& v, int skyRows) {
    SkyPlacement p;
    // As the star marks: picture point x lies at the middle of the display pixels of its pixel.
    p.origin = QPointF(v.ViewOriginX + v.ViewDestLeft + 0.5, v.ViewOriginY + v.ViewDestTop + 0.5);
    p.scale = v.ViewScale;
    p.left = v.ShownSrcLeft;
    p.top = v.ShownSrcTop;
    p.clip = QRectF(v.ViewOriginX + v.ViewDestLeft, v.ViewOriginY + v.ViewDestTop, v.DispW, v.DispH);
    // Ends the clip at the display row where picture row skyRows begins, so that nothing falls on
    // the strip: with scale 2, top 100 and skyRows 600, the clip reaches 1000 pixels below its
    // top.
    p.clip.setBottom(std::min(p.clip.bottom(), p.clip.top() + p.scale * (skyRows - p.top)));
    p.fontPixels = 12;
    p.lineWidth = 1.2;
    return p;
}

SkyPlacement picturePlacement(int width, int height) {
    SkyPlacement p;
    // Whole-number pixel centres land on the painter's pixel centres, as they do in the view.
    p.origin = QPointF(0.5, 0.5);
    p.clip = QRectF(0, 0, width, height);
    const int longSide = std::max(width, height);
    // A 5400-pixel long side gives 60-pixel letters and 4.5-pixel lines; below 1080 pixels the
    // letters stay at 12, and below 1440 the lines stay at 1.2.
    p.fontPixels = std::max(12, longSide / 90);
    p.lineWidth = std::max(1.2, longSide / 1200.0);
    return p;
}

QColor skyLineColour() { return QColor(90, 160, 255); }
QColor skyConstellationColour() { return QColor(150, 190, 255); }
QColor skyStarColour() { return QColor(255, 230, 120); }
QColor skyDeepSkyColour() { return QColor(255, 130, 200); }

void paintSkyOverlay(QPainter& painter, const SolveResult& result, const SkyPlacement& p) {
    // A zero scale would fold every point onto the origin; save() and restore() give the caller
    // back its clip, pen, brush and font.
    if (!result.solved || p.scale <= 0) return;
    painter.save();
    painter.setClipRect(p.clip);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(Qt::NoBrush);
    QPen line(skyLineColour(), p.lineWidth);
    line.setCapStyle(Qt::RoundCap);
    painter.setPen(line);
    // The lines are drawn first, so that the names painted after them lie on top.
    for (const SkyLine& l : result.lines) painter.drawLine(p.map(l.from), p.map(l.to));

    QFont font = painter.font();
    font.setPixelSize(p.fontPixels);
    painter.setFont(font);
    for (const SkyLabel& label : result.labels) {
        const QPointF at = p.map(label.at);
        switch (label.kind) {
        case SkyLabel::Constellation: {
            QFont big = font;
            // Constellation names are half as large again and centred horizontally on their point;
            // the normal font is set again for the next label.
            big.setPixelSize(p.fontPixels * 3 / 2);
            painter.setFont(big);
            const double width = QFontMetricsF(big).horizontalAdvance(label.name);
            drawName(painter, at - QPointF(width / 2, 0), label.name, skyConstellationColour());
            painter.setFont(font);
            break;
        }
        case SkyLabel::Star: {
            // A star's circle is at least 4 pixels in radius, and its name starts 2 pixels to the
            // right of the circle, slightly raised.
            const double r = std::max(4.0, 0.35 * p.fontPixels);
            painter.setPen(QPen(skyStarColour(), p.lineWidth));
            painter.drawEllipse(at, r, r);
            drawName(painter, at + QPointF(r + 2, -2), label.name, skyStarColour());
            break;
        }
        case SkyLabel::DeepSky: {
            // The object's own radius is scaled to the painter, but never drawn below 0.4 of the
            // font size; the name goes out near the circle's upper right.
            const double r = std::max(0.4 * p.fontPixels, label.radius * p.scale);
            painter.setPen(QPen(skyDeepSkyColour(), p.lineWidth));
            painter.drawEllipse(at, r, r);
            drawName(painter, at + QPointF(0.7 * r + 3, -0.7 * r), label.name, skyDeepSkyColour());
            break;
        }
        }
    }
    painter.restore();
}

QString rightAscensionText(double raDeg) {
    // fmod keeps the sign, so a negative angle wraps round: -15° gives -1 h and then 23 h.
    double hours = std::fmod(raDeg / 15.0, 24.0);
    if (hours < 0) hours += 24.0;
    std::array<double, 3> h = sexagesimal(hours, 1);
    // Rounding can carry a full day: 359.9999° is 23.99999 h, which rounds to 24h 00m 00.0s and is
    // shown as 00h.
    if (h[0] >= 24) h[0] -= 24;
    // Hours and minutes are padded to two digits; seconds to four characters with one decimal, so
    // 5.3 s shows as 05.3.
    return QStringLiteral("%1h %2m %3s")
        .arg(static_cast<int>(h[0]), 2, 10, QLatin1Char('0'))
        .arg(static_cast<int>(h[1]), 2, 10, QLatin1Char('0'))
        .arg(h[2], 4, 'f', 1, QLatin1Char('0'));
}

QString declinationText(double decDeg) {
    const std::array<double, 3> d = sexagesimal(std::abs(decDeg), 0);
    // The minus sign is dropped when every part rounds to zero, so -0.0001° shows as +00° 00′ 00″.
    const bool negative = decDeg < 0 && (d[0] + d[1] + d[2]) > 0;
    return QStringLiteral("%1%2° %3′ %4″")
        .arg(negative ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(static_cast<int>(d[0]), 2, 10, QLatin1Char('0'))
        .arg(static_cast<int>(d[1]), 2, 10, QLatin1Char('0'))
        .arg(static_cast<int>(d[2]), 2, 10, QLatin1Char('0'));
}

QStringList fieldLines(const SolvedField& f) {
    QString orientation =
        QCoreApplication::translate("nocturo::SkyIdentify", "向き: %1° (北から東回り)").arg(f.rotationDeg, 0, 'f', 1);
    // A mirrored field adds its marker around the angle through its own translatable pattern.
    if (f.mirrored) orientation = QCoreApplication::translate("nocturo::SkyIdentify", "%1 鏡像").arg(orientation);
    // Five lines, in this order: the centre's right ascension, its declination, the field's size,
    // the orientation and the scale.
    return {QCoreApplication::translate("nocturo::SkyIdentify", "中心 赤経: %1").arg(rightAscensionText(f.raCenter)),
            QCoreApplication::translate("nocturo::SkyIdentify", "中心 赤緯: %1").arg(declinationText(f.decCenter)),
            QCoreApplication::translate("nocturo::SkyIdentify", "視野: %1 x %2")
                .arg(angleText(f.widthDeg), angleText(f.heightDeg)),
            orientation,
            QCoreApplication::translate("nocturo::SkyIdentify", "縮尺: %1″/px").arg(f.arcsecPerPixel, 0, 'f', 2)};
}

}  // namespace nocturo
