// The constellations, named stars and deep-sky objects over a solved picture, from astrometry.net's
// plot-constellations. Its list (-L -J) gives the named stars and the NGC/IC objects with pixel
// positions, but the constellation figures only as drawn lines; so the figures are read back from a
// drawing of the lines alone: a pair of named stars is joined when the drawing is lit all along the
// segment between them.
//
// Both runs use a coarse TAN canvas around the picture (its own WCS without distortion, half a
// picture of margin on every side, at most about 1600 pixels across) so that figures whose stars lie
// outside the picture still show their lines crossing it; every position goes back to the picture
// through the sky with the picture's own WCS.
#include "solve/plate_solve.h"
#include "solve/solve_process.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <set>

namespace nocturo {

namespace {

struct CanvasStar {
    QPointF at;         // canvas pixel, FITS 1-based
    QString name;       // what plot-constellations shows first
    QString abbrev;     // the constellation of its Bayer or Flamsteed designation ("Ori")
    QPointF inPicture;  // through the sky into the picture
    bool mapped = false;
};

QByteArray card(const char* key, const QString& value) {
    return (QByteArray(key).leftJustified(8, ' ') + "= " + value.toLatin1().rightJustified(20, ' '))
        .leftJustified(80, ' ', true);
}

// A plain TAN header of w x h pixels for plot-constellations.
QByteArray tanHeader(const Wcs& c, int w, int h) {
    auto num = [](double v) { return QString::number(v, 'E', 14); };
    QByteArray out;
    out += card("SIMPLE", QStringLiteral("T"));
    out += card("BITPIX", QStringLiteral("8"));
    out += card("NAXIS", QStringLiteral("0"));
    out += card("WCSAXES", QStringLiteral("2"));
    out += card("CTYPE1", QStringLiteral("'RA---TAN'"));
    out += card("CTYPE2", QStringLiteral("'DEC--TAN'"));
    out += card("EQUINOX", QStringLiteral("2000.0"));
    out += card("CRVAL1", num(c.crval[0]));
    out += card("CRVAL2", num(c.crval[1]));
    out += card("CRPIX1", num(c.crpix[0]));
    out += card("CRPIX2", num(c.crpix[1]));
    out += card("CD1_1", num(c.cd[0][0]));
    out += card("CD1_2", num(c.cd[0][1]));
    out += card("CD2_1", num(c.cd[1][0]));
    out += card("CD2_2", num(c.cd[1][1]));
    out += card("IMAGEW", QString::number(w));
    out += card("IMAGEH", QString::number(h));
    out += QByteArray("END").leftJustified(80, ' ');
    return out.leftJustified((out.size() + 2879) / 2880 * 2880, ' ');
}

// The part of segment a-b inside the rectangle (Liang-Barsky); none when it misses.
std::optional<std::pair<QPointF, QPointF>> clip(QPointF a, QPointF b, const QRectF& r) {
    double t0 = 0.0, t1 = 1.0;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {a.x() - r.left(), r.right() - a.x(), a.y() - r.top(), r.bottom() - a.y()};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0) {
            if (q[i] < 0.0) return std::nullopt;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0.0)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return std::nullopt;
    }
    return std::make_pair(QPointF(a.x() + t0 * dx, a.y() + t0 * dy), QPointF(a.x() + t1 * dx, a.y() + t1 * dy));
}

// The drawing's lit pixels, widened by one pixel on every side so that one look-up answers whether
// a line passes within a pixel of a point.
struct LitMask {
    int width = 0, height = 0;
    std::vector<std::uint8_t> lit;

    explicit LitMask(const QImage& img) : width(img.width()), height(img.height()) {
        std::vector<std::uint8_t> raw(static_cast<std::size_t>(width) * height);
        for (int y = 0; y < height; ++y) {
            const QRgb* row = reinterpret_cast<const QRgb*>(img.constScanLine(y));
            for (int x = 0; x < width; ++x) raw[static_cast<std::size_t>(y) * width + x] = qAlpha(row[x]) > 60;
        }
        lit.assign(raw.size(), 0);
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                if (!raw[static_cast<std::size_t>(y) * width + x]) continue;
                for (int yy = std::max(0, y - 1); yy <= std::min(height - 1, y + 1); ++yy)
                    for (int xx = std::max(0, x - 1); xx <= std::min(width - 1, x + 1); ++xx)
                        lit[static_cast<std::size_t>(yy) * width + xx] = 1;
            }
    }
    bool at(double x, double y) const {
        const int cx = static_cast<int>(std::floor(x)), cy = static_cast<int>(std::floor(y));
        return cx >= 0 && cy >= 0 && cx < width && cy < height && lit[static_cast<std::size_t>(cy) * width + cx];
    }
    // Whether the drawing is lit all along the middle of segment a-b (canvas pixels, FITS 1-based);
    // the ends stay dark where the lines stop short of their stars' circles.
    bool along(QPointF a, QPointF b) const {
        const double len = std::hypot(b.x() - a.x(), b.y() - a.y());
        if (len < 10.0) return false;
        auto point = [&](double t) { return at(a.x() - 1.0 + t * (b.x() - a.x()), a.y() - 1.0 + t * (b.y() - a.y())); };
        // The midpoint and thirds first: most pairs are not lines and fail there.
        if (!point(0.5) || !point(0.33) || !point(0.67)) return false;
        const double from = std::min(0.3, 12.0 / len), to = 1.0 - from;
        const int steps = static_cast<int>(len * (to - from) / 1.5) + 1;
        int dark = 0;
        for (int i = 0; i <= steps; ++i) dark += !point(from + (to - from) * i / steps);
        return dark <= steps / 50;  // a label's gap at most
    }
};

QString abbreviationOf(const QJsonArray& names) {
    static const QRegularExpression designation(QStringLiteral("(?:^|\\s)\\S+ ([A-Z][a-z]{2})(?:\\s|$)"));
    for (const QJsonValue& n : names) {
        const auto m = designation.match(n.toString());
        if (m.hasMatch()) return m.captured(1);
    }
    return {};
}

}  // namespace

void annotateField(const Wcs& wcs, int width, int height, const QString& solveFieldProgram, std::vector<SkyLine>& lines,
                   std::vector<SkyLabel>& labels, int timeoutSeconds, const std::atomic<bool>* cancel) {
    lines.clear();
    labels.clear();
    if (!wcs.valid || width <= 0 || height <= 0) return;
    const QString program = findCompanion(findSolveField(solveFieldProgram), QStringLiteral("plot-constellations"));
    if (program.isEmpty()) return;
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/nocturo-sky-XXXXXX"));
    if (!dir.isValid()) return;
    QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    const double margin = 0.5 * std::max(width, height);
    const double k = std::max(1.0, (std::max(width, height) + 2.0 * margin) / 1600.0);
    Wcs canvas;
    canvas.valid = true;
    canvas.crval[0] = wcs.crval[0], canvas.crval[1] = wcs.crval[1];
    for (int i = 0; i < 2; ++i) {
        canvas.crpix[i] = 1.0 + (wcs.crpix[i] - 1.0 + margin) / k;
        for (int j = 0; j < 2; ++j) canvas.cd[i][j] = wcs.cd[i][j] * k;
    }
    const int cw = static_cast<int>(std::ceil((width + 2.0 * margin) / k));
    const int ch = static_cast<int>(std::ceil((height + 2.0 * margin) / k));
    const QString wcsPath = dir.filePath(QStringLiteral("canvas.wcs"));
    {
        QFile f(wcsPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(tanHeader(canvas, cw, ch)) < 0) return;
    }
    const int timeoutMs = std::max(1, timeoutSeconds) * 1000;
    const ProcessRun list = runProcess(program,
                                       {QStringLiteral("-w"), wcsPath, QStringLiteral("-L"), QStringLiteral("-C"),
                                        QStringLiteral("-B"), QStringLiteral("-N"), QStringLiteral("-J")},
                                       dir.path(), timeoutMs, cancel);
    if (list.outcome != ProcessRun::Finished || list.exitCode != 0) return;
    const QString pngPath = dir.filePath(QStringLiteral("lines.png"));
    const ProcessRun draw =
        runProcess(program,
                   {QStringLiteral("-w"), wcsPath, QStringLiteral("-o"), pngPath, QStringLiteral("-W"),
                    QString::number(cw), QStringLiteral("-H"), QString::number(ch), QStringLiteral("-C")},
                   dir.path(), timeoutMs, cancel);
    if (draw.outcome == ProcessRun::Cancelled) return;
    QImage drawing;
    if (draw.outcome == ProcessRun::Finished && draw.exitCode == 0)
        drawing = QImage(pngPath).convertToFormat(QImage::Format_ARGB32);
    const LitMask mask(drawing);

    const QRectF picture(-0.5, -0.5, width, height);
    auto toPicture = [&](QPointF canvasFits) -> std::optional<QPointF> {
        const auto sky = canvas.pixelToSky(canvasFits.x() - 1.0, canvasFits.y() - 1.0);
        return sky ? wcs.skyToPixel(sky->x(), sky->y()) : std::nullopt;
    };

    // The constellations' names by abbreviation, from the text list ("... constellation Orion (Ori)").
    std::map<QString, QString> constellationNames;
    static const QRegularExpression partOf(QStringLiteral("constellation (.+) \\(([A-Z][A-Za-z]{2})\\)"));
    for (const QString& line : QString::fromUtf8(list.output).split(QLatin1Char('\n'))) {
        const auto m = partOf.match(line);
        if (m.hasMatch()) constellationNames[m.captured(2)] = m.captured(1);
    }

    // The JSON list follows whatever else the program writes to standard error.
    const QByteArray err = list.errors;
    const qsizetype open = err.indexOf('{'), close = err.lastIndexOf('}');
    const QJsonDocument doc =
        open >= 0 && close > open ? QJsonDocument::fromJson(err.mid(open, close - open + 1)) : QJsonDocument();
    std::vector<CanvasStar> stars;
    for (const QJsonValue& v : doc.object().value(QStringLiteral("annotations")).toArray()) {
        const QJsonObject o = v.toObject();
        const QPointF at(o.value(QStringLiteral("pixelx")).toDouble(), o.value(QStringLiteral("pixely")).toDouble());
        const QJsonArray names = o.value(QStringLiteral("names")).toArray();
        const auto p = toPicture(at);
        const QString type = o.value(QStringLiteral("type")).toString();
        if (type == QStringLiteral("star")) {
            CanvasStar s;
            s.at = at;
            s.name = o.value(QStringLiteral("name")).toString();
            if (s.name.isEmpty() && !names.isEmpty()) s.name = names.first().toString();
            s.abbrev = abbreviationOf(names);
            if (p) s.inPicture = *p, s.mapped = true;
            if (p && picture.contains(*p)) labels.push_back({SkyLabel::Star, s.name, *p, 0.0});
            stars.push_back(s);
        } else if (type == QStringLiteral("ngc") && p && picture.contains(*p)) {
            QStringList parts;
            for (const QJsonValue& n : names) parts << n.toString();
            labels.push_back({SkyLabel::DeepSky, parts.join(QStringLiteral(" / ")), *p,
                              o.value(QStringLiteral("radius")).toDouble() * k});
        }
    }

    // The figures: pairs of named stars with a drawn line between them, except a pair whose segment
    // runs through a third star joined to both (the drawing then holds two lines through it).
    std::vector<std::pair<std::size_t, std::size_t>> joined;
    if (!drawing.isNull()) {
        for (std::size_t i = 0; i < stars.size(); ++i)
            for (std::size_t j = i + 1; j < stars.size(); ++j)
                if (stars[i].mapped && stars[j].mapped && mask.along(stars[i].at, stars[j].at))
                    joined.emplace_back(i, j);
        std::set<std::pair<std::size_t, std::size_t>> pairs(joined.begin(), joined.end());
        auto isJoined = [&](std::size_t i, std::size_t j) { return pairs.count({std::min(i, j), std::max(i, j)}) > 0; };
        auto between = [&](std::size_t i, std::size_t j, std::size_t m) {
            const QPointF a = stars[i].at, b = stars[j].at, c = stars[m].at;
            const double dx = b.x() - a.x(), dy = b.y() - a.y(), len2 = dx * dx + dy * dy;
            const double t = ((c.x() - a.x()) * dx + (c.y() - a.y()) * dy) / len2;
            const double off = std::abs((c.x() - a.x()) * dy - (c.y() - a.y()) * dx) / std::sqrt(len2);
            return t > 0.02 && t < 0.98 && off < 2.0;
        };
        std::vector<char> through(joined.size(), 0);
        for (std::size_t n = 0; n < joined.size(); ++n) {
            const auto [i, j] = joined[n];
            for (std::size_t m = 0; m < stars.size() && !through[n]; ++m)
                through[n] = m != i && m != j && isJoined(i, m) && isJoined(m, j) && between(i, j, m);
        }
        for (std::size_t n = 0; n < joined.size(); ++n) {
            if (through[n]) continue;
            const CanvasStar &a = stars[joined[n].first], &b = stars[joined[n].second];
            if (!clip(a.inPicture, b.inPicture, picture)) continue;
            const QString abbrev = !a.abbrev.isEmpty() ? a.abbrev : b.abbrev;
            const auto name = constellationNames.find(abbrev);
            lines.push_back({name != constellationNames.end() ? name->second : abbrev, a.inPicture, b.inPicture});
        }
    }

    // A constellation's name at the middle of its longest line's part in the picture.
    std::map<QString, std::pair<double, QPointF>> place;
    for (const SkyLine& l : lines) {
        const auto part = clip(l.from, l.to, picture);
        if (!part || l.constellation.isEmpty()) continue;
        const double len = std::hypot(part->second.x() - part->first.x(), part->second.y() - part->first.y());
        auto& best = place[l.constellation];
        if (len > best.first) best = {len, (part->first + part->second) / 2.0};
    }
    for (const auto& [name, at] : place) labels.push_back({SkyLabel::Constellation, name, at.second, 0.0});
}

}  // namespace nocturo
