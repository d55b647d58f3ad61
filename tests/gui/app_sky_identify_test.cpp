// Identifying the sky in the window: the overlay of a known solution where its lines and names
// belong at two zooms and pans (found back through the position readout) and nothing else touched;
// the field's figures in the list; the command on a synthetic sky of real Tycho-2 stars ending with
// its centre in the list; a cancel that leaves the view usable; the message without astrometry.net;
// the save's question and what each answer writes; the toggle kept in the settings.
#include "gui_support.h"

#include "app/desktop.h"
#include "app/sky_identify.h"
#include "app/sky_overlay.h"
#include "engine/exif_builder.h"
#include "engine/solve_sky.h"
#include "ui_form1.h"

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>

#include <cmath>
#include <optional>

using namespace nocturo;
using namespace nocturo::testing;

namespace {

constexpr int kWidth = 1200, kHeight = 800;

// A dark picture without stars: whatever the overlay paints stands out against it.
[[nodiscard]] bool loadDarkPicture(TestProgram& t, const QString& name = QStringLiteral("dark.jpg")) {
    return passes([&] {
        WorkImage img(kWidth, kHeight);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) img.setPixel(x, y, makeColor(12, 12, 16 + (x + y) % 3));
        ProgramState& st = t.st();
        st.PicturePath = t.path(name);
        jpeg::encodeFile(img, st.PicturePath, 95);
        st.ResizeOnLoad = 0;
        st.ShotDataStrip = 0;
        QVERIFY(t.form1()->LoadPicture());
        QCOMPARE(st.SourceImage.width(), kWidth);
    });
}

// A sky of random stars: plenty for the solver to be asked, nothing it would find.
[[nodiscard]] bool loadStarryPicture(TestProgram& t, const QString& name) {
    return passes([&] {
        testing_support::SolveSkySpec spec;
        spec.randomOnly = true;
        ProgramState& st = t.st();
        st.PicturePath = t.path(name);
        jpeg::encodeFile(testing_support::renderSolveSky(spec).image, st.PicturePath, 95);
        st.ResizeOnLoad = 0;
        st.ShotDataStrip = 0;
        QVERIFY(t.form1()->LoadPicture());
    });
}

// A solution made by hand: the Orion nebula's place, two lines and one label of each kind.
SolveResult knownSolution() {
    SolveResult r;
    r.solved = true;
    r.field.raCenter = 83.822083;   // 05h 35m 17.3s
    r.field.decCenter = -5.391111;  // -05° 23′ 28″
    r.field.widthDeg = 12.5;
    r.field.heightDeg = 8.25;
    r.field.rotationDeg = -33.24;
    r.field.arcsecPerPixel = 37.5;
    r.lines = {{QStringLiteral("Lyr"), QPointF(150, 250), QPointF(650, 250)},
               {QStringLiteral("Lyr"), QPointF(800, 150), QPointF(1000, 650)}};
    r.labels = {{SkyLabel::Constellation, QStringLiteral("Lyra"), QPointF(300, 110), 0},
                {SkyLabel::Star, QStringLiteral("Vega"), QPointF(400, 500), 0},
                {SkyLabel::DeepSky, QStringLiteral("M 57"), QPointF(950, 420), 30}};
    return r;
}

QImage shown(TForm1* f) {
    f->repaint();
    return f->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

QPointF windowPoint(const ViewState& v, const QPointF& p) {
    return {v.ViewOriginX + v.ViewDestLeft + 0.5 + v.ViewScale * (p.x() - v.ShownSrcLeft),
            v.ViewOriginY + v.ViewDestTop + 0.5 + v.ViewScale * (p.y() - v.ShownSrcTop)};
}

double distanceToSegment(const QPointF& p, const QPointF& a, const QPointF& b) {
    const QPointF d = b - a;
    const double len2 = QPointF::dotProduct(d, d);
    const double t = len2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / len2, 0.0, 1.0) : 0.0;
    const QPointF q = a + t * d - p;
    return std::hypot(q.x(), q.y());
}

// The window pixels that differ between two grabs, on the view only (not under a widget).
std::vector<QPoint> changedViewPixels(TForm1* f, const QImage& a, const QImage& b) {
    std::vector<QPoint> changed;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y) && !f->childAt(x, y)) changed.emplace_back(x, y);
    return changed;
}

// Where each element of the known solution may paint, in window pixels: near its lines, in a box
// around each label's mark and name.
struct Zones {
    std::vector<std::pair<QPointF, QPointF>> lines;
    std::vector<QRectF> boxes;
    bool contains(const QPointF& p) const {
        for (const auto& [a, b] : lines)
            if (distanceToSegment(p, a, b) <= 3.0) return true;
        for (const QRectF& r : boxes)
            if (r.contains(p)) return true;
        return false;
    }
};

Zones zonesOf(const SolveResult& r, const ViewState& v) {
    Zones z;
    for (const SkyLine& l : r.lines) z.lines.emplace_back(windowPoint(v, l.from), windowPoint(v, l.to));
    for (const SkyLabel& l : r.labels) {
        const QPointF w = windowPoint(v, l.at);
        const double rim = std::max(8.0, l.radius * v.ViewScale + 3);
        // Letters of 12 pixels are narrower than 9 (a constellation's, of 18, than 14).
        const double name = 9.0 * static_cast<double>(l.name.size());
        z.boxes.push_back(l.kind == SkyLabel::Constellation
                              ? QRectF(w.x() - 0.8 * name, w.y() - 22, 1.6 * name, 30)
                              : QRectF(w.x() - rim, w.y() - rim - 24, 2 * rim + 8 + name, 2 * rim + 24));
    }
    return z;
}

// The overlay on against off at the present view: every line passes through its points (found back
// on the picture through the position readout), every label's name is painted beside its place, and
// nothing is painted anywhere else. Returns the number of line points checked.
int checkOverlay(TestProgram& t, const SolveResult& r) {
    TForm1* f = t.form1();
    const QImage on = shown(f);
    f->skyIdentify()->setShown(false);
    const QImage off = shown(f);
    f->skyIdentify()->setShown(true);
    // The readout of the picture as drawn: during a pan drag the drawn region is the shown one.
    ViewState v = t.st().View;
    v.ViewSrcLeft = v.ShownSrcLeft;
    v.ViewSrcTop = v.ShownSrcTop;
    const QRectF drawn(v.ViewOriginX + v.ViewDestLeft, v.ViewOriginY + v.ViewDestTop, v.DispW, v.DispH);
    const std::vector<QPoint> changed = changedViewPixels(f, on, off);
    const Zones zones = zonesOf(r, v);
    for (const QPoint& p : changed) {
        if (!drawn.contains(QPointF(p) + QPointF(0.5, 0.5)) || !zones.contains(QPointF(p) + QPointF(0.5, 0.5))) {
            qWarning("the overlay painted at %d, %d, away from every line and label", p.x(), p.y());
            return -1;
        }
    }
    int checked = 0;
    for (const SkyLine& l : r.lines)
        for (double s : {0.2, 0.5, 0.8}) {
            const QPointF p = l.from + s * (l.to - l.from);
            const QPointF w = windowPoint(v, p);
            if (!drawn.adjusted(4, 4, -4, -4).contains(w) || f->childAt(w.toPoint())) continue;
            // The painted pixel nearest the line's point names the picture point it shows.
            QPoint best(-1, -1);
            double nearest = 1e9;
            for (const QPoint& c : changed) {
                const double d = std::hypot(c.x() + 0.5 - w.x(), c.y() + 0.5 - w.y());
                if (d < nearest) nearest = d, best = c;
            }
            if (nearest > 2.0) {
                qWarning("no line painted at the picture's %.0f, %.0f (nearest %.1f px away)", p.x(), p.y(), nearest);
                return -1;
            }
            const double col = PictureColumnAt(v, best.x()), row = PictureRowAt(v, best.y());
            if (distanceToSegment(QPointF(col, row), l.from, l.to) > 1.0 + 2.5 / v.ViewScale) {
                qWarning("the line of the picture's %.0f, %.0f is over %.0f, %.0f", p.x(), p.y(), col, row);
                return -1;
            }
            ++checked;
        }
    for (std::size_t i = 0; i < r.labels.size(); ++i) {
        const SkyLabel& l = r.labels[i];
        const QPointF w = windowPoint(v, l.at);
        if (!drawn.adjusted(90, 40, -90, -40).contains(w) || f->childAt(w.toPoint())) continue;
        // The name's letters: many painted pixels in the label's box away from its mark's circle.
        const double mark = l.kind == SkyLabel::Constellation ? 0.0 : std::max(8.0, l.radius * v.ViewScale + 3);
        const auto letters = std::count_if(changed.begin(), changed.end(), [&](const QPoint& p) {
            const QPointF c = QPointF(p) + QPointF(0.5, 0.5);
            return zones.boxes[i].contains(c) && std::hypot(c.x() - w.x(), c.y() - w.y()) > mark;
        });
        if (letters < 20) {
            qWarning("no name beside the label %s", qPrintable(l.name));
            return -1;
        }
    }
    return checked;
}

void pressKey(TForm1* f, Qt::Key key) {
    f->activateWindow();
    QTest::keyClick(f, key);
}

QStringList listLines(TForm1* f) {
    QStringList lines;
    for (int i = 0; i < f->ui->ListBox1->count(); ++i) lines << f->ui->ListBox1->item(i)->text();
    return lines;
}

// The field's centre as the list shows it, read back into degrees; none when the lines are not there.
std::optional<QPointF> listedCentre(TForm1* f) {
    const QString lines = listLines(f).join(u'\n');
    const QRegularExpression ra(QStringLiteral("中心 赤経: (\\d\\d)h (\\d\\d)m (\\d\\d\\.\\d)s"));
    const QRegularExpression dec(QStringLiteral("中心 赤緯: ([+-])(\\d\\d)° (\\d\\d)′ (\\d\\d)″"));
    const QRegularExpressionMatch r = ra.match(lines), d = dec.match(lines);
    if (!r.hasMatch() || !d.hasMatch()) return std::nullopt;
    const double hours = r.captured(1).toDouble() + r.captured(2).toDouble() / 60 + r.captured(3).toDouble() / 3600;
    const double degrees = d.captured(2).toDouble() + d.captured(3).toDouble() / 60 + d.captured(4).toDouble() / 3600;
    return QPointF(15 * hours, d.captured(1) == QStringLiteral("-") ? -degrees : degrees);
}

// A stand-in for solve-field that never answers.
QString writeSilentSolver(const QString& folder) {
    const QString path = folder + QStringLiteral("/solve-field");
    writeFile(path, "#!/bin/sh\nexec sleep 120\n");
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return path;
}

// Saves through the save button into name and returns the file's bytes (empty when none was
// written). answer: how the question about the overlay is answered, none when none may come; it
// must offer "含めない" as its default.
QByteArray saveThroughButton(TestProgram& t, const QString& name, std::optional<QMessageBox::StandardButton> answer) {
    std::optional<ModalAnswer> question, file;
    if (answer)
        question.emplace(
            [answer](QWidget* w) {
                auto* box = qobject_cast<QMessageBox*>(w);
                if (!box) return false;
                if (box->defaultButton() != box->button(QMessageBox::No) ||
                    box->button(QMessageBox::No)->text() != QStringLiteral("含めない"))
                    QTest::qFail("the question does not default to leaving the overlay out", __FILE__, __LINE__);
                box->button(*answer)->click();
                return true;
            },
            __FILE__, __LINE__);
    if (answer != QMessageBox::Cancel)
        file.emplace(
            [&](QWidget* w) {
                auto* dialog = qobject_cast<QFileDialog*>(w);
                if (!dialog) return false;
                acceptFileName(dialog, t.path(name));
                return true;
            },
            __FILE__, __LINE__);
    QTest::mousePress(t.form1()->ui->Button3, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseRelease(t.form1()->ui->Button3, Qt::LeftButton, {}, QPoint(5, 5));
    if (question && !question->wait()) return {};
    if (file && !file->wait()) return {};
    return QFile::exists(t.path(name)) ? readFile(t.path(name)) : QByteArray();
}

}  // namespace

class SkyIdentifyTest : public QObject {
    Q_OBJECT

private slots:
    void overlayFollowsZoomAndPanAndLeavesTheBufferAlone() {
        TestProgram t;
        TForm1* f = t.form1();
        QVERIFY(loadDarkPicture(t));
        const QImage before = shown(f);
        const QImage buffer = t.st().ViewBuffer.wrap().copy();
        const SolveResult r = knownSolution();
        f->skyIdentify()->adopt(r);
        QVERIFY(f->skyIdentify()->overlayVisible());
        QCOMPARE(checkOverlay(t, r), 6);
        // Painted over the buffer, never into it; toggled off, the view is what it was.
        QVERIFY(t.st().ViewBuffer.wrap() == buffer);
        pressKey(f, Qt::Key_L);
        QVERIFY(!f->skyIdentify()->isShown());
        QVERIFY(!f->findChild<QPushButton*>(QStringLiteral("SkyOverlayButton"))->isChecked());
        QVERIFY(changedViewPixels(f, before, shown(f)).empty());
        QTest::mouseClick(f->findChild<QPushButton*>(QStringLiteral("SkyOverlayButton")), Qt::LeftButton);
        QVERIFY(f->skyIdentify()->isShown());

        // Zoomed in, then panned (mid-drag and after the release): the overlay stays on its places.
        for (int i = 0; i < 8; ++i) QTest::mouseClick(f->ui->Button10, Qt::LeftButton);
        QVERIFY(t.st().View.ViewScale > 1.5f);
        const int zoomed = checkOverlay(t, r);
        QVERIFY2(zoomed > 0, "no line in the zoomed view, or one off its place");
        const QPoint from(500, 350), to(330, 260);
        QTest::mousePress(f, Qt::LeftButton, {}, from);
        QTest::mouseMove(f, to);
        QVERIFY(checkOverlay(t, r) > 0);
        QTest::mouseRelease(f, Qt::LeftButton, {}, to);
        QVERIFY(checkOverlay(t, r) > 0);
        QVERIFY(t.st().ViewBuffer.wrap() != buffer);  // the pan did redraw the buffer
    }

    void theShootingDataStripStaysClear() {
        TestProgram t;
        TForm1* f = t.form1();
        t.st().PicturePath = QStringLiteral(NOCTURO_FIXTURES "/extract/sky_dated.jpg");
        QVERIFY(f->LoadPicture(TForm1::LoadChoice{0, 0, 1}));
        const int sky = t.st().WorkHeight, all = t.st().SourceImage.height();
        QVERIFY(all > sky);
        // A line and a name that reach from the sky into the strip.
        SolveResult r;
        r.solved = true;
        const double x = t.st().SourceImage.width() / 2.0;
        r.lines = {{QStringLiteral("Ori"), QPointF(x, sky - 40), QPointF(x, all + 50)}};
        r.labels = {{SkyLabel::Star, QStringLiteral("Rigel"), QPointF(x / 2, sky - 2), 0}};
        f->skyIdentify()->adopt(r);
        const QImage on = shown(f);
        f->skyIdentify()->setShown(false);
        const std::vector<QPoint> changed = changedViewPixels(f, on, shown(f));
        const ViewState& v = t.st().View;
        int inSky = 0;
        for (const QPoint& p : changed) {
            const int row = PictureRowAt(v, p.y());
            QVERIFY2(row < sky, qPrintable(QStringLiteral("painted over the strip's row %1").arg(row)));
            ++inSky;
        }
        QVERIFY(inSky > 20);
    }

    void theListShowsTheFieldAndALoadClearsIt() {
        TestProgram t;
        TForm1* f = t.form1();
        QVERIFY(loadDarkPicture(t));
        const QStringList shot = listLines(f);
        const int height = f->ui->ListBox1->height();
        f->skyIdentify()->adopt(knownSolution());
        const QStringList expected = {QStringLiteral("中心 赤経: 05h 35m 17.3s"),
                                      QStringLiteral("中心 赤緯: -05° 23′ 28″"), QStringLiteral("視野: 12.5° x 8.25°"),
                                      QStringLiteral("向き: -33.2° (北から東回り)"), QStringLiteral("縮尺: 37.50″/px")};
        QCOMPARE(listLines(f), shot + expected);
        QVERIFY(f->ui->ListBox1->height() > height);
        // A second solution replaces the lines of the first.
        SolveResult other = knownSolution();
        other.field.raCenter = 359.99999;
        other.field.decCenter = 89.99999;
        other.field.widthDeg = 0.5;
        other.field.heightDeg = 0.25;
        other.field.mirrored = true;
        f->skyIdentify()->adopt(other);
        QCOMPARE(listLines(f).mid(shot.size()),
                 (QStringList{QStringLiteral("中心 赤経: 00h 00m 00.0s"), QStringLiteral("中心 赤緯: +90° 00′ 00″"),
                              QStringLiteral("視野: 30.0′ x 15.0′"), QStringLiteral("向き: -33.2° (北から東回り) 鏡像"),
                              QStringLiteral("縮尺: 37.50″/px")}));
        // Another picture: no solution, no overlay, no field lines.
        QVERIFY(loadDarkPicture(t, QStringLiteral("other.jpg")));
        QVERIFY(f->skyIdentify()->solution() == nullptr);
        QCOMPARE(listLines(f), shot);
        QCOMPARE(f->ui->ListBox1->height(), height);
    }

    void identifiesASkyOfRealStars() {
        const QString missing = testing_support::solverMissing();
        if (!missing.isEmpty()) QSKIP(qPrintable(missing));
        TestProgram t;
        TForm1* f = t.form1();
        testing_support::SolveSkySpec spec;
        spec.field = {83.8, -1.5, 10.0, 25.0, false};
        const testing_support::SolveSky sky = testing_support::renderSolveSky(spec);
        QVERIFY(sky.drawn > 100);
        t.st().PicturePath = t.path(QStringLiteral("orion.jpg"));
        jpeg::encodeFile(sky.image, t.st().PicturePath, 95);
        t.st().ResizeOnLoad = 0;
        t.st().ShotDataStrip = 0;
        QVERIFY(f->LoadPicture());
        f->skyIdentify()->options().timeoutSeconds = 60;
        QElapsedTimer clock;
        clock.start();
        pressKey(f, Qt::Key_I);
        QVERIFY(f->skyIdentify()->running());
        QTRY_VERIFY_WITH_TIMEOUT(!f->skyIdentify()->running(), 90000);
        qInfo("identified in %.1f s", clock.elapsed() / 1000.0);
        QVERIFY(f->skyIdentify()->solution());
        const std::optional<QPointF> centre = listedCentre(f);
        QVERIFY(centre);
        const double error = testing_support::skySeparation(centre->x(), centre->y(), spec.field.ra, spec.field.dec);
        qInfo("the listed centre is %.1f″ from the true one", error * 3600);
        QVERIFY(error < 0.05 * spec.field.widthDeg);
        const SolvedField& field = f->skyIdentify()->solution()->field;
        QVERIFY(std::abs(field.widthDeg / spec.field.widthDeg - 1.0) < 0.01);
        QVERIFY(std::abs(std::remainder(field.rotationDeg - spec.field.rotationDeg, 360.0)) < 0.5);
        // Orion's lines and names over the view.
        QVERIFY(!f->skyIdentify()->solution()->lines.empty());
        const auto& labels = f->skyIdentify()->solution()->labels;
        // Alnilam (05h 36m 12.8s, -01° 12′ 07″) named where the true projection puts it.
        const auto alnilam = std::find_if(labels.begin(), labels.end(), [](const SkyLabel& l) {
            return l.kind == SkyLabel::Star && l.name == QStringLiteral("Alnilam");
        });
        QVERIFY(alnilam != labels.end());
        const auto truth = spec.field.skyToPixel(15 * (5 + 36 / 60.0 + 12.8 / 3600), -(1 + 12 / 60.0 + 7 / 3600.0));
        QVERIFY(truth);
        qInfo("Alnilam's label is %.2f px from its true place",
              std::hypot(alnilam->at.x() - truth->first, alnilam->at.y() - truth->second));
        QVERIFY(std::hypot(alnilam->at.x() - truth->first, alnilam->at.y() - truth->second) < 2.0);
        if (qEnvironmentVariableIsSet("SKY_GRAB")) shown(f).save(qEnvironmentVariable("SKY_GRAB"));
        QVERIFY(checkOverlay(t, *f->skyIdentify()->solution()) >= 0);
    }

    void cancelLeavesTheViewUsableAndNoSolution() {
        TestProgram t;
        TForm1* f = t.form1();
        QVERIFY(loadStarryPicture(t, QStringLiteral("random.jpg")));
        f->skyIdentify()->options().program = writeSilentSolver(t.folder);
        auto* button = f->findChild<QPushButton*>(QStringLiteral("IdentifySkyButton"));
        auto* label = f->findChild<QLabel*>(QStringLiteral("IdentifySkyLabel"));
        QVERIFY(button && label);
        const NoModalExpected quiet("a cancelled run");
        pressKey(f, Qt::Key_I);
        QVERIFY(f->skyIdentify()->running());
        QCOMPARE(button->text(), QStringLiteral("同定を中止"));
        QVERIFY(label->isVisible());
        QVERIFY(label->text().startsWith(QStringLiteral("星空を同定中… ")));
        // The view goes on meanwhile: zoom and a redraw answer at once.
        const float scale = t.st().View.ViewScale;
        QTest::mouseClick(f->ui->Button10, Qt::LeftButton);
        QVERIFY(t.st().View.ViewScale > scale);
        QTRY_VERIFY_WITH_TIMEOUT(label->text().contains(QStringLiteral(" 1 / 30 秒")), 5000);
        QVERIFY(f->skyIdentify()->running());
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(button, Qt::LeftButton);  // the second press cancels
        QTRY_VERIFY_WITH_TIMEOUT(!f->skyIdentify()->running(), 10000);
        qInfo("the run ended %lld ms after the cancel", static_cast<long long>(clock.elapsed()));
        QVERIFY(f->skyIdentify()->solution() == nullptr);
        QCOMPARE(button->text(), QStringLiteral("星空を同定"));
        QVERIFY(!label->isVisible());
        QTest::mouseClick(f->ui->Button9, Qt::LeftButton);
        QCOMPARE(t.st().View.ViewScale, scale);

        // A load during a run cancels it too, and the new picture has no solution.
        pressKey(f, Qt::Key_I);
        QVERIFY(f->skyIdentify()->running());
        QVERIFY(loadStarryPicture(t, QStringLiteral("next.jpg")));
        QTRY_VERIFY_WITH_TIMEOUT(!f->skyIdentify()->running(), 10000);
        QVERIFY(f->skyIdentify()->solution() == nullptr);
    }

    // The scale hints come from what the EXIF entries tell of lens and sensor (here a 35 mm
    // equivalent of 75 mm), not only from the focal length over any sensor from a phone's to full frame.
    void theScaleHintsComeFromTheExifOptics() {
        TestProgram t;
        TForm1* f = t.form1();
        testing_support::SolveSkySpec spec;
        spec.randomOnly = true;
        const WorkImage sky = testing_support::renderSolveSky(spec).image;
        QByteArray bytes = jpeg::encode(sky, 95);
        using namespace exif_test;
        const QByteArray app1 = exifApp1(
            buildTiff({.ifd0 = {ascii(272, "Cam")}, .exif = {rationals(37386, {{50, 1}}), shorts(41989, {75})}}));
        // After the JFIF segment, where a camera's EXIF stands.
        const int at = bytes.startsWith("\xFF\xD8\xFF\xE0")
                           ? 4 + ((static_cast<unsigned char>(bytes[4]) << 8) | static_cast<unsigned char>(bytes[5]))
                           : 2;
        bytes.insert(at, app1);
        ProgramState& st = t.st();
        st.PicturePath = t.path(QStringLiteral("lens.jpg"));
        writeFile(st.PicturePath, bytes);
        st.ResizeOnLoad = 0;
        st.ShotDataStrip = 0;
        QVERIFY(f->LoadPicture());

        const QString arguments = t.path(QStringLiteral("arguments.txt"));
        const QString solver = t.path(QStringLiteral("solve-field"));
        writeFile(solver, ("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + arguments + "'\nexit 1\n").toUtf8());
        QFile::setPermissions(solver, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        f->skyIdentify()->options().program = solver;
        QString message;
        {
            auto answer = acceptNextMessage(&message);
            QTest::mouseClick(f->findChild<QPushButton*>(QStringLiteral("IdentifySkyButton")), Qt::LeftButton);
            QVERIFY(answer.wait());
        }
        QVERIFY2(!f->skyIdentify()->solution(), qPrintable(message));
        const QStringList args = QString::fromUtf8(readFile(arguments)).split(u'\n');
        const auto value = [&](const char* name) {
            const qsizetype i = args.indexOf(QString::fromLatin1(name));
            return i >= 0 && i + 1 < args.size() ? args[i + 1].toDouble() : 0.0;
        };
        const double low = value("--scale-low"), high = value("--scale-high");
        // 36 mm across the picture's width at 75 mm.
        const double truth = 2 * std::atan(18.0 / 75.0) * 180 / M_PI * 3600 / sky.width();
        qInfo("scale hints %.2f .. %.2f arcsec per pixel, the optics give %.2f", low, high, truth);
        QVERIFY(low > 0 && low < truth && truth < high);
        QVERIFY2(high / low < 2.0, "a range as wide as any sensor's: the 35 mm equivalent went unused");
    }

    void withoutAstrometryNetTheMessageSaysWhatToInstall() {
        TestProgram t;
        TForm1* f = t.form1();
        QVERIFY(loadDarkPicture(t));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", t.folder.toLocal8Bit());
        QString text;
        {
            auto answer = acceptNextMessage(&text);
            QTest::mouseClick(f->findChild<QPushButton*>(QStringLiteral("IdentifySkyButton")), Qt::LeftButton);
            QVERIFY(answer.wait());
        }
        qputenv("PATH", path);
        QVERIFY2(text.contains(QStringLiteral("astrometry.net")) &&
                     text.contains(QStringLiteral("sudo apt install astrometry.net astrometry-data-tycho2-10-19")),
                 qPrintable(text));
        QVERIFY2(!text.contains(u'\n'), "the reason takes one line");
        QVERIFY(!f->skyIdentify()->running());
        QVERIFY(f->skyIdentify()->solution() == nullptr);
    }

    void savingAsksWhetherToIncludeTheOverlay() {
        TestProgram t;
        TForm1* f = t.form1();
        QVERIFY(loadDarkPicture(t));
        QTest::mouseClick(f->ui->Button2, Qt::LeftButton);
        QCOMPARE(t.st().ProcessState, 2);
        f->skyIdentify()->adopt(knownSolution());
        f->ui->ComboBox4->setEditText(QStringLiteral("95"));
        auto* toggle = f->findChild<QPushButton*>(QStringLiteral("SkyOverlayButton"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!f->skyIdentify()->overlayVisible());
        const QByteArray hidden = saveThroughButton(t, QStringLiteral("hidden.jpg"), std::nullopt);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(f->skyIdentify()->overlayVisible());
        const QByteArray no = saveThroughButton(t, QStringLiteral("no.jpg"), QMessageBox::No);
        const QByteArray yes = saveThroughButton(t, QStringLiteral("yes.jpg"), QMessageBox::Yes);
        QVERIFY(!QTest::currentTestFailed());
        QVERIFY(hidden.size() > 1000 && no.size() > 1000 && yes.size() > 1000);
        QVERIFY(pictureStream(hidden) == pictureStream(no));
        QVERIFY(pictureStream(hidden) != pictureStream(yes));
        // Included: the lines are in the picture where they are over the view, the rest as it was.
        const WorkImage without = jpeg::decodeFile(t.path(QStringLiteral("no.jpg")));
        const WorkImage with = jpeg::decodeFile(t.path(QStringLiteral("yes.jpg")));
        const auto blue = [](ColorValue c) { return colorBlue(c) > colorRed(c) + 60; };
        for (const SkyLine& l : knownSolution().lines)
            for (double s : {0.25, 0.5, 0.75}) {
                const QPointF p = l.from + s * (l.to - l.from);
                const int x = static_cast<int>(std::lround(p.x())), y = static_cast<int>(std::lround(p.y()));
                QVERIFY(blue(with.pixel(x, y)));
                QVERIFY(!blue(without.pixel(x, y)));
            }
        QCOMPARE(with.pixel(100, 700), without.pixel(100, 700));
        // Cancelled at the question: no file dialog, nothing written.
        QVERIFY(saveThroughButton(t, QStringLiteral("cancel.jpg"), QMessageBox::Cancel).isEmpty());
        QVERIFY(!QFile::exists(t.path(QStringLiteral("cancel.jpg"))));
    }

    void theStarChartLooksAtTheIdentifiedField() {
        TestProgram t;
        TForm1* f = t.form1();
        QVERIFY(loadDarkPicture(t));
        QStringList launched;
        const ProgramLaunch real = programLauncher();
        programLauncher() = [&](const QString&, const QStringList& args) {
            launched = args;
            return true;
        };
        t.st().ChartProgram = QStringLiteral("/usr/bin/true");
        t.st().ChartTemplate = QStringLiteral("--ra={ra} --dec={dec} --fov={fov}");
        // Not identified yet: the arguments are left out and the notice says which.
        QString notice;
        {
            auto answer = acceptNextMessage(&notice);
            f->StartChartProgram();
            QVERIFY(answer.wait());
        }
        QVERIFY(launched.isEmpty());
        QVERIFY(notice.contains(QStringLiteral("{ra}")));
        f->skyIdentify()->adopt(knownSolution());
        {
            const NoModalExpected quiet("the star chart's launch with every value");
            f->StartChartProgram();
        }
        programLauncher() = real;
        QCOMPARE(launched, (QStringList{QStringLiteral("--ra=83.822083"), QStringLiteral("--dec=-5.391111"),
                                        QStringLiteral("--fov=12.500000")}));
    }

    void theToggleIsKeptInTheSettings() {
        QTemporaryDir dir;
        {
            TestProgram t(QByteArray("SH,10\r\nDT,0\r\n"), true, dir.path());
            QVERIFY(t.form1()->skyIdentify()->isShown());
            pressKey(t.form1(), Qt::Key_L);
            t.form1()->WriteSettings();
            QVERIFY(readFile(t.path(QStringLiteral("ctrl.txt"))).endsWith("DT,0\r\nSKY,0\r\n"));
        }
        {
            TestProgram t(QByteArray(), true, dir.path());
            QVERIFY(!t.form1()->skyIdentify()->isShown());
            QVERIFY(!t.form1()->findChild<QPushButton*>(QStringLiteral("SkyOverlayButton"))->isChecked());
            pressKey(t.form1(), Qt::Key_L);
            t.form1()->WriteSettings();
            QVERIFY(!readFile(t.path(QStringLiteral("ctrl.txt"))).contains("SKY"));
        }
    }
};

QTEST_MAIN(SkyIdentifyTest)
#include "app_sky_identify_test.moc"
