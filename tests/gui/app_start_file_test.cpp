// A picture named on the command line: it comes through the image-size dialog (filled from the
// settings) instead of the last picture, in every format the open dialog takes, and one that does
// not load leaves the sample with the message a dropped file gets.
#include "common/strip.h"
#include "gui_support.h"
#include "support/known_pictures.h"
#include "ui_form1.h"
#include "ui_form2.h"
#include "../support/special_files.h"

#include <QDir>
#include <QSize>

#include <optional>

using namespace nocturo;
using namespace nocturo::testing;

namespace {

// The whole program started with a file, as `nocturo FILE` starts it, in a folder of its own.
struct StartedProgram {
    QTemporaryDir folder;
    std::unique_ptr<NocturoProgram> program;

    StartedProgram(const QByteArray& settings, const QString& startFile) {
        if (!settings.isNull()) writeFile(folder.path() + "/ctrl.txt", settings);
        program = std::make_unique<NocturoProgram>(folder.path(), startFile);
        program->Form1->resize(1366, 700);
        program->Form1->show();
        if (!QTest::qWaitForWindowExposed(program->Form1.get())) qWarning("the main window was not exposed");
    }
    TForm1* form1() const { return program->Form1.get(); }
    ProgramState& st() const { return program->state; }
    [[nodiscard]] bool settled() const {
        return QTest::qWaitFor([this] { return st().StartFile.isEmpty(); }, 20000);
    }
};

// What is wrong with the pixels of a loaded picture, or "" when nothing is (none: not checked).
using PixelFault = std::function<QString(const WorkImage&)>;

}  // namespace

Q_DECLARE_METATYPE(PixelFault)

class StartFileTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir pictures;

    // The sample at its own size with its strip: what start-up shows without a picture.
    static bool showsTheSample(const StartedProgram& p) {
        return passes([&] {
            QCOMPARE(p.form1()->windowTitle(), QStringLiteral("Nocturo /  SamplePicture"));
            QCOMPARE(p.st().SourceImage.width(), 1286);
            QCOMPARE(p.st().SourceImage.height(), 835);
        });
    }

private slots:
    void startFileComesInsteadOfTheLastPictureThroughTheDialog() {
        // The last picture would not load: opening it anyway would put up a message.
        const QString last = pictures.filePath("last.jpg");
        writeFile(last, QByteArray::fromHex("FFD8FFE0") + " no picture");
        writePlainJpeg(pictures.path(), "given.jpeg", 640, 480);
        // A relative name, as a shell passes it; the settings ask for a long side of 480.
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(pictures.path()));
        QString longSideShown;
        bool resizeShown = false;
        QStringList messagesUnder;
        const auto answer = answerNextModal<TForm2>([&](TForm2* dlg) {
            // A message of start-up would lie under the dialog (and would wait for ever).
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    messagesUnder << box->text();
                    box->reject();
                }
            longSideShown = dlg->ui->ComboBox1->currentText();
            resizeShown = dlg->ui->RadioButton2->isChecked();
            dlg->ui->ComboBox1->setEditText("320");
            dlg->ui->Button1->click();
        });
        StartedProgram p(QByteArray("PIC,") + last.toUtf8() + "\r\nPSIZE,480\r\nCOMP,1\r\n", "given.jpeg");
        QDir::setCurrent(before);
        QVERIFY(p.settled());
        QVERIFY(answer.answered());
        QCOMPARE(messagesUnder, QStringList());
        // The dialog showed the saved settings, not its designed state of a second later.
        QCOMPARE(longSideShown, QStringLiteral("480"));
        QVERIFY(resizeShown);
        const QString given = pictures.filePath("given.jpeg");
        QCOMPARE(p.st().PicturePath, given);
        QCOMPARE(p.form1()->windowTitle(), QStringLiteral("Nocturo : ") + given);
        QCOMPARE(p.form1()->ui->Label4->text(), QStringLiteral("given.jpeg"));
        QCOMPARE(p.st().WorkWidth, 320);
        QCOMPARE(p.st().WorkHeight, 240);
        // Closing keeps the given file as the last picture of the next start.
        p.form1()->close();
        QVERIFY2(readFile(p.folder.path() + "/ctrl.txt").contains("PIC," + given.toUtf8()), "PIC not written");
    }

    // `nocturo FILE` for each format beyond JPEG, as the dialog opens them: the image-size dialog
    // filled from the settings (with the stretch choice), then the pixels at the size asked for,
    // the title, and the shooting data in the list (and in the strip where there is a date).
    void startFileOfEachFormatComesWithItsPixelsAndShootingData_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("longSide");  // of the settings; 0: at the file's own size
        QTest::addColumn<bool>("strip");
        QTest::addColumn<QSize>("shown");
        QTest::addColumn<QSize>("original");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("date");
        QTest::addColumn<PixelFault>("pixelFault");
        const auto known = [](int w, int h) {
            return PixelFault([w, h](const WorkImage& image) {
                return picturePixelsAreKnown(image, w, h) ? QString() : QStringLiteral("not the pixels written");
            });
        };
        const PixelFault fitsStretched = [](const WorkImage& image) {
            const double background = meanGreyOfFitsBackground(image);
            if (image.pixel(32, 32) != kWhite) return QStringLiteral("the bright square is not white");
            return background > 30 ? QString() : QStringLiteral("the sky stayed black: %1").arg(background);
        };
        const QSize dng(kDngWidth, kDngHeight);
        QTest::newRow("PNG") << writePng(pictures.filePath("known.png"), 90, 61) << 0 << true << QSize(90, 61)
                             << QSize(90, 61) << QString() << QString() << known(90, 61);
        QTest::newRow("TIFF") << writeTiff(pictures.filePath("known.tiff"), 90, 61) << 0 << true << QSize(90, 61)
                              << QSize(90, 61) << QString() << QString() << known(90, 61);
        // Half the sensor's long side: the half-size development.
        QTest::newRow("RAW") << writePatchDng(pictures.filePath("camera.dng")) << kDngWidth / 2 << true << dng / 2
                             << dng << QStringLiteral("Nocturo Test Camera") << QString() << PixelFault(dngPatchFault);
        QTest::newRow("FITS") << writeFits(pictures.filePath("sky.fit"),
                                           {QStringLiteral("INSTRUME= 'ZWO ASI2600MM Pro'"),
                                            QStringLiteral("DATE-OBS= '2025-08-12T23:41:07.250'"),
                                            QStringLiteral("EXPTIME =                120.0")})
                              << 0 << false << QSize(kFitsSide, kFitsSide) << QSize(kFitsSide, kFitsSide)
                              << QStringLiteral("ZWO ASI2600MM Pro") << QStringLiteral("2025/08/12 23:41:07")
                              << fitsStretched;
        // Turned upright as the camera recorded it, the strip under it; its pixels are not known.
        QTest::newRow("HEIC") << copyIphoneHeic(pictures.path()) << 640 << true << QSize(480, 640) << QSize(3024, 4032)
                              << QStringLiteral("iPhone 13 Pro Max") << QStringLiteral("2022/02/16 12:55:41")
                              << PixelFault();
    }

    void startFileOfEachFormatComesWithItsPixelsAndShootingData() {
        QFETCH(QString, path);
        QFETCH(int, longSide);
        QFETCH(bool, strip);
        QFETCH(QSize, shown);
        QFETCH(QSize, original);
        QFETCH(QString, model);
        QFETCH(QString, date);
        QFETCH(PixelFault, pixelFault);
        const QByteArray settings = QStringLiteral("PSIZE,%1\r\nCOMP,%2\r\nDATA,%3\r\n")
                                        .arg(longSide > 0 ? longSide : 640)
                                        .arg(longSide > 0 ? 1 : 0)
                                        .arg(strip ? 1 : 0)
                                        .toLatin1();
        bool stretchShown = false;
        QString longSideShown;
        // A load that failed would put up its message after the dialog: closed, and the test fails.
        std::optional<NoModalExpected> noMessage;
        const auto answer = answerNextModal<TForm2>([&](TForm2* dlg) {
            stretchShown = dlg->ui->CheckBox2->isVisible();
            longSideShown = dlg->ui->ComboBox1->currentText();
            noMessage.emplace("a message after the image-size dialog", __FILE__, __LINE__);
            dlg->ui->Button1->click();
        });
        StartedProgram p(settings, path);
        QVERIFY(p.settled());
        QVERIFY(answer.answered());
        noMessage.reset();
        QVERIFY(stretchShown);
        QCOMPARE(longSideShown, QString::number(longSide > 0 ? longSide : 640));

        QCOMPARE(p.st().PicturePath, path);
        QCOMPARE(p.form1()->windowTitle(), QStringLiteral("Nocturo : ") + path);
        QCOMPARE(p.form1()->ui->Label4->text(), QFileInfo(path).fileName());
        const WorkImage& image = p.st().SourceImage;
        QCOMPARE(QSize(p.st().WorkWidth, p.st().WorkHeight), shown);
        const int stripRows = strip && !date.isEmpty() ? kShotDataStripRows : 0;
        QCOMPARE(QSize(image.width(), image.height()), shown + QSize(0, stripRows));
        const QString fault = pixelFault ? pixelFault(image) : QString();
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
        if (stripRows > 0) QVERIFY(darkPixelsInRows(image, shown.height() + 1, image.height()) > 20);

        QCOMPARE(p.st().Shot.ShotModel, model);
        QCOMPARE(p.st().Shot.ShotDateText, date);
        const QStringList lines = listLines(p.form1()->ui->ListBox1);
        QCOMPARE(lines.value(1), QStringLiteral("(原画 :%1 x %2)").arg(original.width()).arg(original.height()));
        if (date.isEmpty()) {
            QCOMPARE(lines.size(), 2);  // the sizes alone
        } else {
            QVERIFY2(lines.contains(QStringLiteral("日時:") + date), qPrintable(lines.join('\n')));
            QVERIFY2(lines.contains(QStringLiteral("機種：") + model), qPrintable(lines.join('\n')));
        }
    }

    void startFileThatDoesNotLoadLeavesTheSampleWithTheDropMessage_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("asksForSize");
        QTest::addColumn<QString>("told");
        // A file that is no JPEG at all fails already when its size is read for the dialog.
        QTest::newRow("missing") << "gone.jpg" << QByteArray() << false << "画像を読み込めません";
        QTest::newRow("a text file") << "notes.jpg" << QByteArray("these are notes") << false << "JPEG として読めません";
        QTest::newRow("truncated") << "cut.jpg" << readFile(QStringLiteral(NOCTURO_RESOURCES "/sample.jpg")).left(4000)
                                   << true << "画像を読み込めません";
    }

    void startFileThatDoesNotLoadLeavesTheSampleWithTheDropMessage() {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(bool, asksForSize);
        QFETCH(QString, told);
        const QString path = pictures.filePath(name);
        if (!bytes.isNull()) writeFile(path, bytes);

        QString startMessage;
        {
            std::optional<ModalAnswer> size;
            if (asksForSize)
                size.emplace(
                    [](QWidget* w) {
                        auto* dlg = qobject_cast<TForm2*>(w);
                        if (dlg) dlg->ui->Button1->click();
                        return dlg != nullptr;
                    },
                    __FILE__, __LINE__);
            const auto message = acceptNextMessage(&startMessage);
            StartedProgram p(QByteArray(), path);
            QVERIFY(p.settled());
            QVERIFY(message.wait());
            QVERIFY(showsTheSample(p));
            QVERIFY2(startMessage.startsWith(told), qPrintable(startMessage));
        }
        if (bytes.isNull()) {
            QVERIFY2(startMessage.contains(path), qPrintable(startMessage));
            return;  // a missing file is no drop at all
        }

        // The same file dropped on a running program gets the very same words.
        QString dropMessage;
        TestProgram t;
        std::optional<ModalAnswer> size;
        if (asksForSize) size.emplace([](QWidget* w) {
            auto* dlg = qobject_cast<TForm2*>(w);
            if (dlg) dlg->ui->Button1->click();
            return dlg != nullptr;
        }, __FILE__, __LINE__);
        const auto message = acceptNextMessage(&dropMessage);
        QVERIFY(dropFiles(t.form1(), {path}));
        QVERIFY(message.wait());
        QCOMPARE(startMessage, dropMessage);
    }

    void startFileThatIsAFifoIsToldWithoutWaitingAndLeavesTheSample() {
        // Opening a FIFO would wait on the window's thread for ever, with a black window that
        // cannot even be closed. It is refused unopened and the message names it.
        const QString fifo = pictures.filePath("fifo.jpg");
        QVERIFY(makeFifo(fifo));
        const FifoReleaser releaser(fifo);
        QString startMessage;
        {
            const auto message = acceptNextMessage(&startMessage);
            StartedProgram p(QByteArray(), fifo);
            QVERIFY(p.settled());
            QVERIFY(message.wait());
            QVERIFY(showsTheSample(p));
        }
        QVERIFY2(!releaser.released(), "the open waited on the FIFO");
        QCOMPARE(startMessage,
                 QStringLiteral("画像を読み込めません: %1\nTExifInfo: ファイルを開けません: %1 (not a regular file: FIFO)")
                     .arg(fifo));
    }
};

QTEST_MAIN(StartFileTest)
#include "app_start_file_test.moc"
