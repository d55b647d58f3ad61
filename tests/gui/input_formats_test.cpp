// Pictures of the formats beyond JPEG through the real open dialog, real drops and the folder
// paging: PNG, TIFF, FITS and a camera DNG written here with known pixels, and an iPhone's HEIC
// with its EXIF.
#include "app/desktop.h"
#include "common/jpeg_codec.h"
#include "exif/photo_facts.h"
#include "gui_support.h"
#include "support/known_pictures.h"
#include "ui_form1.h"
#include "ui_form2.h"

#include <QDir>
#include <QFileDialog>
#include <QImage>
#include <QListWidget>

using namespace nocturo;
using namespace nocturo::testing;

class InputFormatsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir pictures;
    int beeps = 0;

    struct Seen {
        bool shown = false;
        bool stretchShown = false;
        bool stripEnabled = false;
    };
    // Answers the image-size dialog: at the file's own size or scaled to longSide, with the strip
    // asked for, and the stretch box as given.
    [[nodiscard]] ModalAnswer answerImageSize(Seen* seen, int longSide, bool autoStretch = true) {
        return answerNextModal<TForm2>([=](TForm2* dlg) {
            seen->shown = true;
            seen->stretchShown = dlg->ui->CheckBox2->isVisible();
            seen->stripEnabled = dlg->ui->CheckBox1->isEnabled();
            (longSide > 0 ? dlg->ui->RadioButton2 : dlg->ui->RadioButton1)->setChecked(true);
            if (longSide > 0) dlg->ui->ComboBox1->setEditText(QString::number(longSide));
            dlg->ui->CheckBox1->setChecked(true);
            dlg->ui->CheckBox2->setChecked(autoStretch);
            dlg->ui->Button1->click();
        });
    }

    // Opens a file through the real open dialog, under its default filter.
    [[nodiscard]] static ModalAnswer chooseInOpenDialog(const QString& path) {
        return answerNextModal<QFileDialog>([path](QFileDialog* dlg) {
            dlg->setDirectory(QFileInfo(path).absolutePath());
            acceptFileName(dlg, QFileInfo(path).fileName());
        });
    }

    // A left press on 画像選択, the file chosen in the open dialog, the image-size dialog answered.
    [[nodiscard]] bool openThroughTheDialogs(TestProgram& t, const QString& path, int longSide, Seen* seen,
                                             bool autoStretch = true) {
        return passes([&] {
            const auto open = chooseInOpenDialog(path);
            const auto size = answerImageSize(seen, longSide, autoStretch);
            QTest::mousePress(t.form1()->ui->Button1, Qt::LeftButton, {}, QPoint(5, 5));
            QTest::mouseRelease(t.form1()->ui->Button1, Qt::LeftButton, {}, QPoint(5, 5));
            QVERIFY(open.wait());
            QVERIFY(size.wait());
        });
    }

private slots:
    void init() {
        beeps = 0;
        beeper() = [this] { ++beeps; };
    }

    // PNG and TIFF pixels arrive exactly; without a shooting date there is no strip, and the
    // stretch choice is offered for every format beyond JPEG.
    void openDialogOpensPngAndTiffWithTheirPixels_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("PNG") << writePng(pictures.filePath("known.png"), 90, 61);
        QTest::newRow("TIFF") << writeTiff(pictures.filePath("known.TIF"), 90, 61);
    }
    void openDialogOpensPngAndTiffWithTheirPixels() {
        QFETCH(QString, path);
        TestProgram t;
        Seen seen;
        QVERIFY(openThroughTheDialogs(t, path, 0, &seen));
        QVERIFY(seen.stretchShown);
        QVERIFY(!seen.stripEnabled);
        QCOMPARE(t.st().PicturePath, path);
        QCOMPARE(t.st().SourceImage.width(), 90);
        QCOMPARE(t.st().SourceImage.height(), 61);
        QVERIFY(picturePixelsAreKnown(t.st().SourceImage, 90, 61));
        QVERIFY(sameImages(t.st().SourceImage, t.st().ProcessedImage));
        QCOMPARE(t.form1()->windowTitle(), QStringLiteral("Nocturo : ") + path);
        QCOMPARE(listLines(t.form1()->ui->ListBox1).value(1), QStringLiteral("(原画 :90 x 61)"));
    }

    // A camera DNG developed in its colours: at its own size, through the half-size development
    // when the long side asked for is at most half the sensor's, scaled down from the full
    // development above that. Its own directory names the camera; without a shooting date the
    // list shows the sizes alone.
    void openDialogDevelopsACameraDng_data() {
        QTest::addColumn<int>("longSide");
        QTest::addColumn<QSize>("shown");
        QTest::newRow("own size") << 0 << QSize(kDngWidth, kDngHeight);
        QTest::newRow("half the sensor") << kDngWidth / 2 << QSize(kDngWidth / 2, kDngHeight / 2);
        QTest::newRow("more than half") << 150 << QSize(150, 100);
    }
    void openDialogDevelopsACameraDng() {
        QFETCH(int, longSide);
        QFETCH(QSize, shown);
        const QString path = writePatchDng(pictures.filePath("camera.DNG"));
        TestProgram t;
        Seen seen;
        QVERIFY(openThroughTheDialogs(t, path, longSide, &seen));
        QVERIFY(seen.stretchShown);
        QCOMPARE(t.st().PicturePath, path);
        QCOMPARE(t.form1()->windowTitle(), QStringLiteral("Nocturo : ") + path);
        QCOMPARE(QSize(t.st().WorkWidth, t.st().WorkHeight), shown);
        QCOMPARE(QSize(t.st().SourceImage.width(), t.st().SourceImage.height()), shown);
        const QString fault = dngPatchFault(t.st().SourceImage);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        QCOMPARE(t.st().Shot.ShotModel, QStringLiteral("Nocturo Test Camera"));
        const QStringList lines = listLines(t.form1()->ui->ListBox1);
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.value(1), QStringLiteral("(原画 :%1 x %2)").arg(kDngWidth).arg(kDngHeight));
    }

    // A FITS of a dark sky: the automatic stretch lifts the background into view, the linear
    // scale leaves it black; the square is white either way. The choice is kept in the settings.
    void openDialogOpensFitsStretchedOrLinear() {
        const QString path = writeFits(pictures.filePath("sky.fits"));
        TestProgram t;
        double background[2] = {};
        for (const bool autoStretch : {true, false}) {
            Seen seen;
            QVERIFY(openThroughTheDialogs(t, path, 0, &seen, autoStretch));
            QVERIFY(seen.stretchShown);
            const WorkImage& image = t.st().SourceImage;
            QCOMPARE(image.width(), kFitsSide);
            QCOMPARE(image.height(), kFitsSide);
            QCOMPARE(image.pixel(32, 32), kWhite);
            background[autoStretch ? 0 : 1] = meanGreyOfFitsBackground(image);
        }
        QVERIFY2(background[0] > 30, qPrintable(QString::number(background[0])));
        QVERIFY2(background[1] < 3, qPrintable(QString::number(background[1])));
        t.form1()->close();
        QVERIFY(readFile(t.path("ctrl.txt")).contains("STRETCH,0\r\n"));
    }

    // The iPhone's HEIC: its EXIF gives the list and the strip under the scaled picture.
    void openDialogOpensHeicWithItsShootingData() {
        const QString path = copyIphoneHeic(pictures.path());
        TestProgram t;
        Seen seen;
        QVERIFY(openThroughTheDialogs(t, path, 640, &seen));
        QVERIFY(seen.stripEnabled);
        QCOMPARE(t.st().Shot.ShotModel, QStringLiteral("iPhone 13 Pro Max"));
        QCOMPARE(t.st().Shot.ShotDateText, QStringLiteral("2022/02/16 12:55:41"));
        // Turned upright as the camera recorded it: 3024 x 4032 scaled to a long side of 640.
        QCOMPARE(t.st().WorkWidth, 480);
        QCOMPARE(t.st().WorkHeight, 640);
        QCOMPARE(t.st().SourceImage.height(), 640 + 15);
        QVERIFY(darkPixelsInRows(t.st().SourceImage, 641, 655) > 20);
        // Its EXIF is kept for the save.
        QVERIFY(t.st().SourceExif);
        QCOMPARE(ReadPhotoFacts(*t.st().SourceExif).camera, QStringLiteral("iPhone 13 Pro Max"));
        const QStringList lines = listLines(t.form1()->ui->ListBox1);
        QCOMPARE(lines.value(1), QStringLiteral("(原画 :3024 x 4032)"));
        QVERIFY2(lines.join('\n').contains(QStringLiteral("iPhone 13 Pro Max")), qPrintable(lines.join('\n')));
        QVERIFY2(lines.join('\n').contains(QStringLiteral("1/60")), qPrintable(lines.join('\n')));
    }

    // A real drop of each format goes through the image-size dialog and loads; a file named as a
    // picture that holds none gets the message before any dialog, and the picture shown stays.
    void dropsOfOtherFormatsLoadAndANonPictureIsReported() {
        TestProgram t;
        QVERIFY(loadPlainPicture(t, 200, 100));
        for (const QString& path : {writePng(pictures.filePath("drop.PNG"), 90, 61),
                                    writeTiff(pictures.filePath("drop.tiff"), 90, 61)}) {
            Seen seen;
            const auto size = answerImageSize(&seen, 0);
            QVERIFY(dropFiles(t.form1(), {path}));
            QVERIFY(size.wait());
            QCOMPARE(t.st().PicturePath, path);
            QVERIFY(picturePixelsAreKnown(t.st().SourceImage, 90, 61));
        }
        QCOMPARE(beeps, 2);
        const QString shown = t.st().ShownPicturePath;
        const QString fake = pictures.filePath("notes.png");
        writeFile(fake, "these are notes, not a picture");
        QString text;
        const auto message = acceptNextMessage(&text);
        const NoModalExpected noSizeDialog("the image-size dialog");
        QVERIFY(dropFiles(t.form1(), {fake}));
        QVERIFY(message.wait());
        QVERIFY(!noSizeDialog.shown());
        QVERIFY2(text.startsWith(QStringLiteral("画像を読み込めません: ") + fake), qPrintable(text));
        QCOMPARE(t.st().ShownPicturePath, shown);
        QVERIFY(picturePixelsAreKnown(t.st().SourceImage, 90, 61));
        QCOMPARE(beeps, 2);
    }

    // Page Down and Page Up step over a PNG between JPEGs as over any picture.
    void folderPagingIncludesOtherFormats() {
        TestProgram t;
        TForm1* f = t.form1();
        QTemporaryDir dir;
        writePlainJpeg(dir.path(), "a1.jpg", 301, 200);
        writePng(dir.filePath("a2.png"), 302, 200);
        writePlainJpeg(dir.path(), "a3.jpg", 303, 200);
        writeFile(dir.filePath("a4.txt"), "not a picture");
        t.st().PicturePath = dir.filePath("a1.jpg");
        QVERIFY(f->LoadPicture());
        f->Timer1Timer();
        f->Form2->ui->RadioButton1->setChecked(true);
        f->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f));
        const NoModalExpected none("stepping through the folder");
        for (const auto& [key, width] : {std::pair{Qt::Key_PageDown, 302}, std::pair{Qt::Key_PageDown, 303},
                                         std::pair{Qt::Key_PageDown, 303}, std::pair{Qt::Key_PageUp, 302}}) {
            QTest::keyClick(f, key);
            QCOMPARE(t.st().SourceImage.width(), width);
        }
        QVERIFY(picturePixelsAreKnown(t.st().SourceImage, 302, 200));
        QVERIFY(f->windowTitle().endsWith(QStringLiteral("a2.png  (2 / 3)")));
    }
};

QTEST_MAIN(InputFormatsTest)
#include "input_formats_test.moc"
