// The star marks over the view: the M key and the side-panel button, circles where the stars of a
// synthetic sky are (found back through the position readout's mapping), following zoom and pan,
// a new picture replacing them, saving untouched, and the toggle kept in the settings.
#include "gui_support.h"

#include "app/star_marks.h"
#include "common/strip.h"
#include "engine/catalogue_sky.h"
#include "ui_form1.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>

#include <cmath>
#include <optional>

using namespace nocturo;
using namespace nocturo::testing;
using nocturo::testing_support::TrueStar;

namespace {

// Single stars on a smooth sky; all of them in *all, those none within 15 pixels of another or of
// the border returned.
std::vector<TrueStar> writeSky(const QString& path, int w, int h, std::uint64_t seed, std::vector<TrueStar>* all) {
    testing_support::SkySpec spec;
    spec.width = w;
    spec.height = h;
    spec.seed = seed;
    spec.stars = 30;
    spec.pairs = spec.saturated = spec.groundStars = spec.borderStars = 0;
    spec.ground = false;
    spec.fluxMin = 2000.0;
    spec.fluxMax = 6000.0;
    testing_support::SyntheticSky sky = testing_support::renderSky(spec);
    jpeg::encodeFile(sky.image, path, 95);
    if (all) *all = sky.stars;
    std::vector<TrueStar> kept;
    for (const TrueStar& s : sky.stars) {
        bool alone = s.x > 15 && s.y > 15 && s.x < w - 16 && s.y < h - 16;
        for (const TrueStar& o : sky.stars)
            if (&o != &s && std::hypot(o.x - s.x, o.y - s.y) < 15) alone = false;
        if (alone) kept.push_back(s);
    }
    return kept;
}

[[nodiscard]] bool loadSky(TestProgram& t, const QString& name, std::uint64_t seed, std::vector<TrueStar>& truth,
                           std::vector<TrueStar>* all = nullptr) {
    return passes([&] {
        ProgramState& st = t.st();
        st.PicturePath = t.path(name);
        truth = writeSky(st.PicturePath, 800, 600, seed, all);
        QVERIFY(truth.size() >= 15);
        st.ResizeOnLoad = 0;
        st.ShotDataStrip = 0;
        QVERIFY(t.form1()->LoadPicture());
    });
}

bool isMark(QRgb c) { return qGreen(c) > 200 && qRed(c) < 80 && qBlue(c) < 80; }

QImage shown(TForm1* f) { return f->grab().toImage().convertToFormat(QImage::Format_RGB32); }

int markPixels(const QImage& img) {
    int n = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) n += isMark(img.pixel(x, y)) ? 1 : 0;
    return n;
}

// Where the circle around a picture point is on the screen, found in the grabbed window: on the row
// through the point's window position, the nearest mark pixels left and right of it; their middle
// is the circle's centre. Empty when there is no circle there.
std::optional<QPointF> circleCentre(const QImage& img, const ViewState& v, double px, double py) {
    const int wx = static_cast<int>(std::lround(v.ViewOriginX + v.ViewDestLeft + v.ViewScale * (px - v.ShownSrcLeft)));
    const int wy = static_cast<int>(std::lround(v.ViewOriginY + v.ViewDestTop + v.ViewScale * (py - v.ShownSrcTop)));
    if (wy < 0 || wy >= img.height()) return std::nullopt;
    int left = -1, right = -1;
    for (int x = wx; x >= std::max(0, wx - 80) && left < 0; --x)
        if (isMark(img.pixel(x, wy))) left = x;
    for (int x = wx; x < std::min(img.width(), wx + 80) && right < 0; ++x)
        if (isMark(img.pixel(x, wy))) right = x;
    if (left < 0 || right < 0) return std::nullopt;
    int top = -1;
    for (int y = wy; y >= std::max(0, wy - 80) && top < 0; --y)
        if (isMark(img.pixel(wx, y))) top = y;
    int bottom = -1;
    for (int y = wy; y < std::min(img.height(), wy + 80) && bottom < 0; ++y)
        if (isMark(img.pixel(wx, y))) bottom = y;
    if (top < 0 || bottom < 0) return std::nullopt;
    return QPointF((left + right) / 2.0, (top + bottom) / 2.0);
}

// Every true star inside the view has a circle whose centre the position readout maps back onto
// the star's pixel; returns how many were checked.
int checkCircles(TestProgram& t, const std::vector<TrueStar>& truth) {
    const QImage img = shown(t.form1());
    // The readout of the picture as drawn: during a pan drag the drawn region is the shown one.
    ViewState v = t.st().View;
    v.ViewSrcLeft = v.ShownSrcLeft;
    v.ViewSrcTop = v.ShownSrcTop;
    int checked = 0;
    for (const TrueStar& s : truth) {
        const double margin = (StarMarks::markRadius(4.0, v.ViewScale) + 3.0) / v.ViewScale;  // whole circles
        if (s.x < v.ShownSrcLeft + margin || s.x > v.ShownSrcLeft + v.ViewSrcWidth - margin) continue;
        if (s.y < v.ShownSrcTop + margin || s.y > v.ShownSrcTop + v.ViewSrcHeight - margin) continue;
        // The figures' label lies over the view's right edge, as the shooting-data list does.
        const double wx = v.ViewOriginX + v.ViewDestLeft + v.ViewScale * (s.x - v.ShownSrcLeft);
        const double wy = v.ViewOriginY + v.ViewDestTop + v.ViewScale * (s.y - v.ShownSrcTop);
        const QRect label = t.form1()->starMarks()->label()->geometry().adjusted(-70, -70, 70, 70);
        if (t.form1()->starMarks()->label()->isVisible() &&
            label.contains(QPoint(static_cast<int>(wx), static_cast<int>(wy))))
            continue;
        const std::optional<QPointF> c = circleCentre(img, v, s.x, s.y);
        if (!c) {
            qWarning("no circle around the star at %.2f, %.2f", s.x, s.y);
            return -1;
        }
        // The readout names the pixel under a window point; the circle's centre is on the star's.
        const double col = PictureColumnAt(v, static_cast<int>(std::floor(c->x())));
        const double row = PictureRowAt(v, static_cast<int>(std::floor(c->y())));
        if (std::abs(col - s.x) > 1.0 + 1.0 / v.ViewScale || std::abs(row - s.y) > 1.0 + 1.0 / v.ViewScale) {
            qWarning("the circle of the star at %.2f, %.2f is over %.0f, %.0f", s.x, s.y, col, row);
            return -1;
        }
        ++checked;
    }
    return checked;
}

void pressKey(TForm1* f, Qt::Key key) {
    f->activateWindow();
    QTest::keyClick(f, key);
}

[[nodiscard]] bool waitForCatalogue(TForm1* f) {
    return QTest::qWaitFor([f] { return f->starMarks()->catalogue() != nullptr; }, 30000);
}

}  // namespace

class StarMarksTest : public QObject {
    Q_OBJECT

private slots:
    void keyAndButtonToggleTheMarks() {
        TestProgram t;
        TForm1* f = t.form1();
        auto* button = f->findChild<QPushButton*>(QStringLiteral("StarMarksButton"));
        auto* label = f->findChild<QLabel*>(QStringLiteral("StarMarksLabel"));
        QVERIFY(button && label);
        QVERIFY(button->toolTip().contains(QStringLiteral("(M)")));
        QVERIFY(button->isVisible());
        QVERIFY(!f->starMarks()->isShown());
        QVERIFY(!label->isVisible());
        pressKey(f, Qt::Key_M);
        QVERIFY(f->starMarks()->isShown());
        QVERIFY(button->isChecked());
        QVERIFY(label->isVisible());
        QVERIFY(waitForCatalogue(f));
        QTRY_VERIFY(label->text().startsWith(QStringLiteral("星表: ")));
        QVERIFY(label->text().contains(QStringLiteral(" 個")));
        pressKey(f, Qt::Key_M);
        QVERIFY(!f->starMarks()->isShown());
        QVERIFY(!button->isChecked());
        QVERIFY(!label->isVisible());
        QTest::mouseClick(button, Qt::LeftButton);
        QVERIFY(f->starMarks()->isShown());
        // A letter typed into a value box stays text.
        f->ui->ComboBox1->setFocus();
        QTest::keyClick(f->ui->ComboBox1->lineEdit(), Qt::Key_M);
        QVERIFY(f->starMarks()->isShown());
        QVERIFY(f->ui->ComboBox1->currentText().contains(u'm'));
    }

    void circlesAreWhereTheStarsAre() {
        TestProgram t;
        TForm1* f = t.form1();
        std::vector<TrueStar> truth;
        QVERIFY(loadSky(t, QStringLiteral("sky.jpg"), 7, truth));
        f->repaint();
        QCOMPARE(markPixels(shown(f)), 0);
        pressKey(f, Qt::Key_M);
        QVERIFY(waitForCatalogue(f));
        QCOMPARE(checkCircles(t, truth), static_cast<int>(truth.size()));
        // The figures beside the count: the catalogue's count and its median FWHM.
        const catalogue::FrameSummary& summary = f->starMarks()->catalogue()->summary;
        QCOMPARE(f->starMarks()->label()->text(),
                 QStringLiteral("星表: %1 個  FWHM %2 px").arg(summary.count).arg(summary.medianFwhm, 0, 'f', 1));
        QVERIFY(std::abs(summary.medianFwhm - 3.0) < 0.5);

        // Zoomed in, then panned: the circles stay on their stars.
        for (int i = 0; i < 8; ++i) QTest::mouseClick(f->ui->Button10, Qt::LeftButton);
        QVERIFY(t.st().View.ViewScale > 2.0f);
        const int zoomed = checkCircles(t, truth);
        QVERIFY2(zoomed > 0, "no star in the zoomed view, or a circle off its star");
        QVERIFY(zoomed < static_cast<int>(truth.size()));
        const ViewState before = t.st().View;
        const QPoint from(400, 300), to(250, 200);
        QTest::mousePress(f, Qt::LeftButton, {}, from);
        QTest::mouseMove(f, to);
        QVERIFY(t.st().View.ShownSrcLeft != before.ShownSrcLeft);  // mid-drag: the shown region moved
        QVERIFY(checkCircles(t, truth) > 0);
        QTest::mouseRelease(f, Qt::LeftButton, {}, to);
        QVERIFY(checkCircles(t, truth) > 0);

        // Off: no mark left on the screen.
        pressKey(f, Qt::Key_M);
        f->repaint();
        QCOMPARE(markPixels(shown(f)), 0);
    }

    void aNewPictureReplacesTheMarks() {
        TestProgram t;
        TForm1* f = t.form1();
        pressKey(f, Qt::Key_M);
        std::vector<TrueStar> first, second, all;
        QVERIFY(loadSky(t, QStringLiteral("first.jpg"), 7, first));
        // The second picture comes while the first one is catalogued: the first picture stays alive
        // for the worker, its result is dropped and the marks are the second picture's.
        QTRY_VERIFY(f->starMarks()->busy());
        QVERIFY(loadSky(t, QStringLiteral("second.jpg"), 2, second, &all));
        QVERIFY(f->starMarks()->busy());
        QVERIFY(f->starMarks()->catalogue() == nullptr);
        QCOMPARE(f->starMarks()->label()->text(), QStringLiteral("星表: 計算中…"));
        QVERIFY(waitForCatalogue(f));
        QCOMPARE(checkCircles(t, second), static_cast<int>(second.size()));
        for (const catalogue::CatalogueStar& s : f->starMarks()->catalogue()->stars) {
            double nearest = 1e9;
            for (const TrueStar& o : all) nearest = std::min(nearest, std::hypot(o.x - s.x, o.y - s.y));
            QVERIFY2(nearest < 3.0, "a mark of the first picture on the second");
        }
        // A picture with the shooting-data strip: the strip's letters are no stars.
        t.st().PicturePath = QStringLiteral(NOCTURO_FIXTURES "/extract/sky_dated.jpg");
        QVERIFY(f->LoadPicture(TForm1::LoadChoice{0, 0, 1}));
        QCOMPARE(t.st().SourceImage.height(), t.st().WorkHeight + kShotDataStripRows);
        QVERIFY(waitForCatalogue(f));
        for (const catalogue::CatalogueStar& s : f->starMarks()->catalogue()->stars) QVERIFY(s.y < t.st().WorkHeight);
    }

    void savingIsTheSameWithTheMarksOnAndOff() {
        TestProgram t;
        TForm1* f = t.form1();
        std::vector<TrueStar> truth;
        QVERIFY(loadSky(t, QStringLiteral("sky.jpg"), 7, truth));
        QTest::mouseClick(f->ui->Button2, Qt::LeftButton);
        QCOMPARE(t.st().ProcessState, 2);
        f->ui->ComboBox4->setEditText(QStringLiteral("90"));
        QByteArray saved[2];
        for (int on = 0; on < 2; ++on) {
            f->starMarks()->setShown(on == 1);
            if (on) QVERIFY(waitForCatalogue(f));
            f->repaint();
            const QString name = t.path(QStringLiteral("saved%1.jpg").arg(on));
            {
                auto answer = answerNextModal<QFileDialog>([&](QFileDialog* d) { acceptFileName(d, name); });
                QTest::mousePress(f->ui->Button3, Qt::LeftButton, {}, QPoint(5, 5));
                QTest::mouseRelease(f->ui->Button3, Qt::LeftButton, {}, QPoint(5, 5));
                QVERIFY(answer.wait());
            }
            saved[on] = readFile(name);
            QVERIFY(saved[on].size() > 1000);
        }
        QVERIFY(pictureStream(saved[0]) == pictureStream(saved[1]));
    }

    void theToggleIsKeptInTheSettings() {
        QTemporaryDir dir;
        {
            // A settings file of an older version (no MARK line) starts with the marks off.
            TestProgram t(QByteArray("SH,10\r\nDT,0\r\n"), true, dir.path());
            QVERIFY(!t.form1()->starMarks()->isShown());
            pressKey(t.form1(), Qt::Key_M);
            t.form1()->WriteSettings();
            QVERIFY(readFile(t.path(QStringLiteral("ctrl.txt"))).endsWith("DT,0\r\nMARK,1\r\n"));
        }
        {
            TestProgram t(QByteArray(), true, dir.path());
            QVERIFY(t.form1()->starMarks()->isShown());
            QVERIFY(t.form1()->findChild<QPushButton*>(QStringLiteral("StarMarksButton"))->isChecked());
            pressKey(t.form1(), Qt::Key_M);
            t.form1()->WriteSettings();
            QVERIFY(!readFile(t.path(QStringLiteral("ctrl.txt"))).contains("MARK"));
        }
    }
};

QTEST_MAIN(StarMarksTest)
#include "app_star_marks_test.moc"
