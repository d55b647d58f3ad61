// Saving the processed picture through the real Button3: the save dialog answered by a timer
// (left button) and the default file handed to the image editor (any other button).
#include "common/jpeg_codec.h"
#include "app/desktop.h"
#include "exif/exif_info.h"
#include "extract/saving.h"
#include "gui_support.h"
#include "ui_form1.h"

#include <QDateTime>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>

#include <optional>

using namespace nocturo;
using namespace nocturo::testing;

// Each test builds a TestProgram, usually processes the sample, and presses Button3 with one mouse
// button. The fields below record what the program does through the beeper and document-opener
// hooks, which are replaced in initTestCase and init.
class SaveTest : public QObject {
    Q_OBJECT

private:
    // Paths handed to the replaced document opener, in call order. A test that expects no open
    // checks that this stays empty.
    QStringList opened;
    // Return value of the replaced opener. A test sets it to false to make the program report a
    // failed open.
    bool openSucceeds = true;
    // Count of beeper calls. init does not zero it, so each test that counts beeps sets it to 0
    // itself after processing and before the press it measures.
    int beeps = 0;

    // Sends a press and a release at (5, 5) inside the widget. Any button can be sent, including
    // Back, Forward and ExtraButton3, which the tests press to check that they are ignored.
    static void press(QWidget* w, Qt::MouseButton button) {
        QTest::mousePress(w, button, {}, QPoint(5, 5));
        QTest::mouseRelease(w, button, {}, QPoint(5, 5));
    }

    // A program that has processed the sample, so that Button3 is on the panel.
    [[nodiscard]] static bool process(TestProgram& t) {
        // The checks sit in a lambda because QVERIFY and QCOMPARE return from the function they
        // are in, and that cannot be this bool function. The result tells the caller whether all
        // the checks held.
        return passes([&] {
            press(t.form1()->ui->Button2, Qt::LeftButton);
            QCOMPARE(t.st().ProcessState, 2);
            QVERIFY(t.form1()->ui->Button3->isVisible());
            // Quality 80 is the value the later byte comparisons encode with, unless a test types
            // another.
            t.form1()->ui->ComboBox4->setEditText("80");
        });
    }

    // What the save dialog looked like when it was answered.
    struct DialogSeen {
        // Set as the first step of the answer, so a test can tell that the dialog opened even when
        // it was cancelled.
        bool shown = false;
        bool saveMode = false;
        QStringList filters;
        // Starts true, so a dialog that was never answered cannot pass verifyDialog's check that
        // no question about replacing is asked.
        bool asksBeforeReplacing = true;
        // Files the dialog reports after the name is entered and before it is accepted. It stays
        // empty when the dialog is cancelled.
        QStringList selected;
    };

    // Answers the save dialog with a name, or cancels it when chosen is empty.
    [[nodiscard]] static ModalAnswer answerSaveDialog(const QString& chosen, DialogSeen* seen,
                                                      const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
        // The callback copies chosen and the seen pointer, so the DialogSeen must live until the
        // dialog has been answered. Each caller keeps it on its own stack across the whole press.
        return answerNextModal<QFileDialog>(
            [=](QFileDialog* dlg) {
                seen->shown = true;
                seen->saveMode = dlg->acceptMode() == QFileDialog::AcceptSave;
                seen->filters = dlg->nameFilters();
                seen->asksBeforeReplacing = !dlg->testOption(QFileDialog::DontConfirmOverwrite);
                // An empty name means cancel. The dialog is rejected before any name is entered,
                // but shown, saveMode, filters and the overwrite flag are already recorded.
                if (chosen.isEmpty()) {
                    dlg->reject();
                    return;
                }
                // Typed as the user would: selectFile leaves a focused name field alone.
                if (auto* name = dlg->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                    name->setText(chosen);
                else
                    dlg->selectFile(chosen);
                // Read before accepting, so the test sees the name the dialog itself resolved; it
                // is later compared with the chosen path.
                seen->selected = dlg->selectedFiles();
                static_cast<QDialog*>(dlg)->accept();  // the dialog's own accept, as its Save button
                if (dlg->isVisible()) dlg->reject();  // a refused name must not hang the test
            },
            file, line);
    }

    // Expects a save-mode dialog with the single filter JPG(*.jpg) that does not confirm
    // overwrites. The rows that replace pic.png and pic.jpg rely on that last point.
    [[nodiscard]] static bool verifyDialog(const DialogSeen& seen) {
        return passes([&] {
            QVERIFY(seen.shown);
            QVERIFY(seen.saveMode);
            QCOMPARE(seen.filters, QStringList{"JPG(*.jpg)"});
            QVERIFY(!seen.asksBeforeReplacing);
        });
    }

    // A scratch file as a load leaves it behind; a save removes both.
    static void leaveScratchFiles(const ProgramState& st) {
        // Writing content to both paths gives scratchFilesGone meaning: it can only pass if the
        // save removed files that certainly existed.
        writeFile(st.TempPath1, "scratch of a load");
        writeFile(st.TempPath2, "scratch of a save");
    }

    // Builds the expected image when the invert box is checked. Each channel becomes 255 minus
    // itself, so (10, 200, 255) turns into (245, 55, 0).
    static WorkImage inverted(const WorkImage& img) {
        WorkImage out(img.width(), img.height());
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const ColorValue c = img.pixel(x, y);
                out.setPixel(x, y, makeColor(255 - colorRed(c), 255 - colorGreen(c), 255 - colorBlue(c)));
            }
        return out;
    }

    // True only when both scratch files are absent.
    static bool scratchFilesGone(const ProgramState& st) {
        return !QFile::exists(st.TempPath1) && !QFile::exists(st.TempPath2);
    }

    // A left-button save under a name, with no message box after the dialog.
    [[nodiscard]] static bool saveAsWithoutMessage(TForm1* f, const QString& name) {
        return passes([&] {
            // Held in an optional so the watch starts inside the file-dialog callback, after the
            // name is accepted. Created any earlier, it would take the file dialog itself for an
            // unwanted message. The reset ends the watch once the press has returned.
            std::optional<NoModalExpected> noMessage;
            const auto answer = answerNextModal<QFileDialog>([&](QFileDialog* dlg) {
                acceptFileName(dlg, name);
                noMessage.emplace("a message after the save");
            });
            press(f->ui->Button3, Qt::LeftButton);
            QVERIFY(answer.answered());
            noMessage.reset();
        });
    }

    // A saved file without its EXIF block (the sample carries one): the encoded picture alone.
    static QByteArray pictureOf(const QByteArray& file) {
        // Keeps the two-byte start-of-image marker, then walks the segments. Each segment is FF, a
        // marker byte and a big-endian length that counts its own two bytes but not the marker's.
        // For example, a segment FF E1 00 10 at offset 2 spans 2 + 16 bytes, so the next one is
        // read at offset 20.
        QByteArray out = file.left(2);
        qsizetype at = 2;
        // Stops at start-of-scan (FF DA), at a byte that is not FF, or when fewer than four bytes
        // remain to read a header. Everything from that point on is appended unchanged.
        while (at + 4 <= file.size() && static_cast<unsigned char>(file[at]) == 0xFF &&
               static_cast<unsigned char>(file[at + 1]) != 0xDA) {
            const qsizetype length =
                (static_cast<unsigned char>(file[at + 2]) << 8) | static_cast<unsigned char>(file[at + 3]);
            // Only APP1 segments whose data begins with Exif followed by two zero bytes are
            // dropped. Other segments stay, so the result can be compared byte for byte with a
            // fresh jpeg::encode.
            const bool exif = static_cast<unsigned char>(file[at + 1]) == 0xE1 && file.mid(at + 4, 6) == QByteArray("Exif\0\0", 6);
            if (!exif) out += file.mid(at, 2 + length);
            at += 2 + length;
        }
        return out + file.mid(at);
    }

    // Loads a picture file at its own size, as the open dialog would.
    [[nodiscard]] static bool load(TestProgram& t, const QString& path) {
        return passes([&] {
            // ResizeOnLoad is set to 0 before LoadPicture is called directly, without a drop or a
            // dialog. The watch below fails the check if a message appears during the load.
            t.st().PicturePath = path;
            t.st().ResizeOnLoad = 0;
            const NoModalExpected noMessage("a message about the load");
            t.form1()->LoadPicture();
            QCOMPARE(t.st().PicturePath, path);
        });
    }

    // The saved file carries the camera file's EXIF, made over for the saved picture.
    [[nodiscard]] static bool verifySavedExif(const QString& saved, const QString& camera, const ProgramState& st,
                                              bool invert) {
        return passes([&] {
            TExifInfo was, now;
            was.setImageFileName(camera);
            now.setImageFileName(saved);
            // A saved file with no EXIF entries at all fails here, before the field comparisons.
            QVERIFY(now.Entrys().Count() > 0);
            QCOMPARE(now.Make(), was.Make());
            QCOMPARE(now.Model(), was.Model());
            QCOMPARE(now.DateTimeOriginalText(), was.DateTimeOriginalText());
            QCOMPARE(now.ExposureTime()->Text(), was.ExposureTime()->Text());
            QCOMPARE(int(now.Orientation()), int(was.Orientation()));
            // The dimensions follow the processed image rather than the camera file, so they must
            // have been rewritten for the saved picture.
            QCOMPARE(now.PixelXDimension(), st.ProcessedImage.width());
            QCOMPARE(now.PixelYDimension(), st.ProcessedImage.height());
            QCOMPARE(now.Software(), QStringLiteral("Nocturo " NOCTURO_VERSION));
            // EXIF date text uses colons in the date part. The stamp must lie within two minutes
            // of now, so it has to be set at save time.
            const QDateTime at = QDateTime::fromString(now.DateTimeText(), QStringLiteral("yyyy:MM:dd HH:mm:ss"));
            QVERIFY2(at.isValid() && std::abs(at.secsTo(QDateTime::currentDateTime())) < 120, qPrintable(now.DateTimeText()));
            // The thumbnail shows the saved picture, inverted with it.
            QImage thumb;
            now.GetThumbnail(thumb);
            QVERIFY(!thumb.isNull());
            const WorkImage picture = jpeg::decodeFile(saved);
            // Samples the pixel at half the width and a quarter of the height, at the same
            // relative spot in the thumbnail. The looser tolerance of 48 allows for comparing the
            // thumbnail with the full picture.
            const ColorValue big = picture.pixel(picture.width() / 2, picture.height() / 4);
            const QColor small = thumb.pixelColor(thumb.width() / 2, thumb.height() / 4);
            QVERIFY2(std::abs(small.green() - colorGreen(big)) < 48,
                     qPrintable(QStringLiteral("%1 %2").arg(small.green()).arg(colorGreen(big))));
            // Indexing ProcessedImage with the decoded picture's coordinates relies on both having
            // the same size, which is checked above. With invert, a processed green of 30 expects
            // 225 in the saved file, within 24 to allow for JPEG loss.
            const ColorValue processed = st.ProcessedImage.pixel(picture.width() / 2, picture.height() / 4);
            const int expectedGreen = invert ? 255 - colorGreen(processed) : colorGreen(processed);
            QVERIFY(std::abs(colorGreen(big) - expectedGreen) < 24);
        });
    }

private slots:
    void initTestCase() {
        // Replaced once for all tests, so no real editor starts. The opener records each path and
        // answers with openSucceeds, which init sets back to true.
        documentOpener() = [this](const QString& path) {
            opened << path;
            return openSucceeds;
        };
    }

    void init() {
        opened.clear();
        openSucceeds = true;
        // Set again for each test, because the lambda captures this test object.
        beeper() = [this] { ++beeps; };
    }

    // quality is the value the file is expected to be encoded with. In three rows it differs from
    // the typed text, while SaveQuality keeps the typed number.
    void leftButtonSavesUnderTheChosenName_data() {
        QTest::addColumn<QString>("chosen");
        QTest::addColumn<QString>("saved");
        QTest::addColumn<QString>("qualityText");
        QTest::addColumn<int>("quality");
        // A name without an extension gets .jpg, another extension is kept, and the dot in the
        // folder a.b does not count as one.
        QTest::newRow("no extension") << "pic" << "pic.jpg" << "80" << 80;
        QTest::newRow("another extension, an old file replaced") << "pic.png" << "pic.png" << "300" << 44;
        QTest::newRow("a dot in the folder is no extension") << "a.b/pic" << "a.b/pic.jpg" << "0" << 1;
        QTest::newRow("replaced without a question") << "pic.jpg" << "pic.jpg" << "150" << 100;
    }

    void leftButtonSavesUnderTheChosenName() {
        QFETCH(QString, chosen);
        QFETCH(QString, saved);
        QFETCH(QString, qualityText);
        QFETCH(int, quality);
        TestProgram t;
        QVERIFY(process(t));
        ProgramState& st = t.st();
        TForm1* f = t.form1();
        // The sample carries the shooting-data strip, and the whole image is saved with it.
        QCOMPARE(st.ProcessedImage.height(), st.WorkHeight + 15);
        // a.b is created so the folder of the third row exists. pic.png and pic.jpg exist
        // beforehand, so two rows replace a file, and the dialog must not ask about it.
        QVERIFY(QDir().mkpath(t.path("a.b")));
        writeFile(t.path("pic.png"), "not a picture");
        writeFile(t.path("pic.jpg"), "an older picture");
        const QString savedPath = t.path(saved);
        f->ui->ComboBox4->setEditText(qualityText);
        DialogSeen seen;
        leaveScratchFiles(st);
        // Registered before the press, because the dialog runs modally inside the press and has
        // been answered by the time the press returns.
        const auto answer = answerSaveDialog(t.path(chosen), &seen);
        beeps = 0;
        press(f->ui->Button3, Qt::LeftButton);
        QVERIFY(answer.answered());
        // One beep marks a successful write.
        QCOMPARE(beeps, 1);
        QVERIFY(verifyDialog(seen));
        QCOMPARE(seen.selected, QStringList{t.path(chosen)});
        QCOMPARE(st.SaveFileName, savedPath);
        QCOMPARE(st.SaveQuality, qualityText.toInt());
        // The written picture, EXIF aside, is the processed image encoded at the expected quality.
        QVERIFY(pictureOf(readFile(savedPath)) == jpeg::encode(st.ProcessedImage, quality));
        // The header height equals the source height, so the strip rows are saved along with the
        // work area.
        QCOMPARE(jpeg::readHeader(savedPath).height, st.SourceImage.height());
        QVERIFY(scratchFilesGone(st));
        // The name as typed without an extension is not written; only the name with .jpg added is.
        QVERIFY(!QFile::exists(t.path("pic")));
        QVERIFY(!QFile::exists(t.path("a.b/pic")));
        // The left button only saves; it does not hand the file to the opener.
        QVERIFY(opened.isEmpty());
    }

    void invertedWhenCheckedAlsoWhileTheOriginalIsShown() {
        TestProgram t;
        QVERIFY(process(t));
        ProgramState& st = t.st();
        TForm1* f = t.form1();
        // CheckBox1 turns inverting on, then RadioButton3 shows the original (DisplayMode 1). The
        // saved file must still be inverted.
        QTest::mouseClick(f->ui->CheckBox1, Qt::LeftButton);
        QVERIFY(f->ui->CheckBox1->isChecked());
        QTest::mouseClick(f->ui->RadioButton3, Qt::LeftButton);
        QCOMPARE(st.DisplayMode, 1);
        DialogSeen seen;
        const auto answer = answerSaveDialog(t.path("inv.jpg"), &seen);
        press(f->ui->Button3, Qt::LeftButton);
        QVERIFY(answer.answered());
        QVERIFY(verifyDialog(seen));
        QCOMPARE(st.InvertDisplay, 1);
        // Quality 80 comes from process().
        QVERIFY(pictureOf(readFile(t.path("inv.jpg"))) == jpeg::encode(inverted(st.ProcessedImage), 80));

        // Unchecked again: the right-button path saves the plain picture.
        st.DefaultSavePath = t.path("Pictures/無題.jpg");
        QTest::mouseClick(f->ui->RadioButton4, Qt::LeftButton);
        QTest::mouseClick(f->ui->CheckBox1, Qt::LeftButton);
        QVERIFY(!f->ui->CheckBox1->isChecked());
        press(f->ui->Button3, Qt::RightButton);
        // InvertDisplay follows the box at the time of each save: 1 for the first save, 0 here.
        QCOMPARE(st.InvertDisplay, 0);
        QVERIFY(pictureOf(readFile(st.DefaultSavePath)) == jpeg::encode(st.ProcessedImage, 80));
    }

    void otherButtonsSaveTheDefaultFileAndOpenIt() {
        TestProgram t;
        QVERIFY(process(t));
        ProgramState& st = t.st();
        TForm1* f = t.form1();
        const QString target = t.path("Pictures/無題.jpg");  // the folder does not exist yet
        st.DefaultSavePath = target;
        beeps = 0;
        press(f->ui->Button3, Qt::RightButton);
        QCOMPARE(beeps, 1);
        QCOMPARE(st.SaveFileName, target);
        // The save created the Pictures folder that was missing.
        QVERIFY(pictureOf(readFile(target)) == jpeg::encode(st.ProcessedImage, 80));
        // The right button writes the default file and hands exactly that path to the opener once.
        QCOMPARE(opened, QStringList{target});

        // A second save replaces the first.
        f->ui->ComboBox4->setEditText("30");
        // The middle button takes the same path as the right one. The second write replaces the
        // file at the new quality of 30.
        press(f->ui->Button3, Qt::MiddleButton);
        QCOMPARE(beeps, 2);
        QVERIFY(pictureOf(readFile(target)) == jpeg::encode(st.ProcessedImage, 30));
        QCOMPARE(opened, (QStringList{target, target}));

        // An open that fails is told.
        openSucceeds = false;
        QString message;
        const auto messageAnswer = acceptNextMessage(&message);
        // With the open failing, the opener is still called, a third time, and the message names
        // the path.
        press(f->ui->Button3, Qt::RightButton);
        QVERIFY(messageAnswer.answered());
        QVERIFY2(message.contains(target), qPrintable(message));
        QCOMPARE(opened.size(), 3);
    }

    void cancelOrQualityThatIsNotANumberWritesNothing() {
        TestProgram t;
        QVERIFY(process(t));
        ProgramState& st = t.st();
        TForm1* f = t.form1();
        st.DefaultSavePath = t.path("Pictures/無題.jpg");
        // Snapshot of the program's folder. At the end it must be unchanged, so neither the cancel
        // nor the bad quality may leave a file behind.
        const QStringList before = QDir(t.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        beeps = 0;

        {
            DialogSeen cancelled;
            const auto answer = answerSaveDialog(QString(), &cancelled);
            press(f->ui->Button3, Qt::LeftButton);
            QVERIFY(answer.answered());
            QVERIFY(verifyDialog(cancelled));
        }

        // With quality text that is not an integer, the left button still shows the save dialog
        // and then the conversion message. The right button shows only the message.
        f->ui->ComboBox4->setEditText("abc");
        QString message;
        {
            DialogSeen seen;
            const auto answer = answerSaveDialog(t.path("bad.jpg"), &seen);
            const auto messageAnswer = acceptNextMessage(&message);
            press(f->ui->Button3, Qt::LeftButton);
            QVERIFY(answer.answered());
            QVERIFY(messageAnswer.answered());
            QCOMPARE(message, QStringLiteral("'abc' は整数ではありません"));
        }

        message.clear();
        {
            const auto messageAnswer = acceptNextMessage(&message);
            press(f->ui->Button3, Qt::RightButton);
            QVERIFY(messageAnswer.answered());
            QCOMPARE(message, QStringLiteral("'abc' は整数ではありません"));
        }

        QCOMPARE(QDir(t.folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        // The default file's folder does not exist at the start, and the failed right-button save
        // must not create the file.
        QVERIFY(!QFile::exists(st.DefaultSavePath));
        QVERIFY(opened.isEmpty());
        QCOMPARE(beeps, 0);  // nothing was written
    }

    // Back, forward and the other extra buttons of a mouse neither save nor open anything.
    void extraMouseButtonsDoNothingOnTheSaveButton() {
        TestProgram t;
        QVERIFY(process(t));
        ProgramState& st = t.st();
        st.DefaultSavePath = t.path("Pictures/無題.jpg");
        beeps = 0;
        const NoModalExpected noDialog("a dialog for an extra mouse button");
        // Each extra button is pressed and released on Button3. The short wait gives any posted
        // event time to act.
        for (const Qt::MouseButton b : {Qt::BackButton, Qt::ForwardButton, Qt::ExtraButton3}) press(t.form1()->ui->Button3, b);
        QTest::qWait(30);
        QVERIFY(!QFile::exists(st.DefaultSavePath));
        QVERIFY(opened.isEmpty());
        QCOMPARE(beeps, 0);
    }

    void bothButtonsKeepTheShootingDataOfTheLoadedPicture_data() {
        QTest::addColumn<bool>("invert");
        QTest::newRow("plain") << false;
        QTest::newRow("inverted") << true;
    }

    void bothButtonsKeepTheShootingDataOfTheLoadedPicture() {
        QFETCH(bool, invert);
        TestProgram t;
        const QString camera = t.path("camera.jpg");
        // A camera file with EXIF, taken from the fixtures, is loaded at its own size and then
        // processed.
        QVERIFY(QFile::copy(QStringLiteral(NOCTURO_FIXTURES "/exif/Canon_40D.jpg"), camera));
        QVERIFY(load(t, camera));
        QVERIFY(process(t));
        ProgramState& st = t.st();
        TForm1* f = t.form1();
        f->ui->CheckBox1->setChecked(invert);
        // What is saved is what was loaded, whatever happens to the file meanwhile.
        const QString original = t.path("original.jpg");
        // The camera file is removed before saving, so the EXIF that is written must come from
        // what was read at load time. The copy serves as the reference.
        QVERIFY(QFile::copy(camera, original));
        QVERIFY(QFile::remove(camera));

        // The left button saves first, then the right button saves to a new folder. Both files
        // must carry the same shooting data.
        QVERIFY(saveAsWithoutMessage(f, t.path("sky.jpg")));
        QVERIFY(verifySavedExif(t.path("sky.jpg"), original, st, invert));
        QVERIFY(scratchFilesGone(st));

        st.DefaultSavePath = t.path("pictures/無題.jpg");
        {
            const NoModalExpected noMessage("a message after the save");
            press(f->ui->Button3, Qt::RightButton);
        }
        // The right button hands exactly the default file to the opener.
        QCOMPARE(opened, QStringList{st.DefaultSavePath});
        QVERIFY(verifySavedExif(st.DefaultSavePath, original, st, invert));
    }

    void aPictureWithoutExifIsSavedWithoutAndAFailedExifStepIsReported() {
        TestProgram t;
        ProgramState& st = t.st();
        TForm1* f = t.form1();

        // A picture without EXIF gives a saved picture without EXIF.
        const QString bare = t.path("bare.jpg");
        // Encoded straight from the image, this file has no EXIF block.
        writeFile(bare, jpeg::encode(st.SourceImage, 90));
        QVERIFY(load(t, bare));
        QVERIFY(process(t));
        QVERIFY(saveAsWithoutMessage(f, t.path("bare-saved.jpg")));
        // Compares the whole file rather than pictureOf, so the saved file must have no EXIF block
        // at all.
        QVERIFY(readFile(t.path("bare-saved.jpg")) == jpeg::encode(st.ProcessedImage, 80));

        // An EXIF block that has no room left for the thumbnail: the picture is saved without
        // EXIF and the user is told why.
        TExifInfo big;
        // A 64000-byte maker note nearly fills the single APP1 segment, whose 16-bit length allows
        // at most 65535 bytes. That leaves no room for the thumbnail when saving.
        MemoryStream note(QByteArray(64000, 'n'));
        big.WriteToMakerNote(note, 0);
        big.setMake("Maker");
        const QString full = t.path("full.jpg");
        writeFile(full, jpeg::encode(st.SourceImage, 90));
        // WriteExif must succeed, so that the loaded picture carries this oversized block.
        QVERIFY(big.WriteExif(full, false));
        QVERIFY(load(t, full));
        QVERIFY(process(t));
        QString message;
        DialogSeen seen;
        const auto answer = answerSaveDialog(t.path("full-saved.jpg"), &seen);
        const auto messageAnswer = acceptNextMessage(&message);
        press(f->ui->Button3, Qt::LeftButton);
        QVERIFY(answer.answered());
        QVERIFY(messageAnswer.answered());
        QVERIFY2(message.startsWith(QStringLiteral("撮影データ (EXIF) を書き込めなかったため、EXIFなしで保存しました")),
                 qPrintable(message));
        // The picture is still saved, byte for byte without EXIF, and the scratch files are
        // removed.
        QVERIFY(readFile(t.path("full-saved.jpg")) == jpeg::encode(st.ProcessedImage, 80));
        QVERIFY(scratchFilesGone(st));
    }

    void unwritableTargetsAreReported() {
        TestProgram t;
        QVERIFY(process(t));
        ProgramState& st = t.st();
        TForm1* f = t.form1();

        // Left: the chosen folder does not exist; the scratch files still go.
        const QString chosen = t.path("missing/pic.jpg");
        QString message;
        {
            DialogSeen seen;
            // Scratch files are written before the press, so the later check shows they were
            // removed even though the save failed.
            leaveScratchFiles(st);
            const auto answer = answerSaveDialog(chosen, &seen);
            const auto messageAnswer = acceptNextMessage(&message);
            press(f->ui->Button3, Qt::LeftButton);
            QVERIFY(answer.answered());
            QVERIFY(messageAnswer.answered());
            QVERIFY(verifyDialog(seen));
            QVERIFY2(message.contains(chosen), qPrintable(message));
            QVERIFY(!QFile::exists(chosen));
            QVERIFY(scratchFilesGone(st));
        }

        // Other: the picture folder cannot be created (a file is in the way); nothing is opened.
        writeFile(t.path("blocker"), "x");
        // A plain file named blocker stands where the folder would go, so the default file's
        // folder cannot be made.
        st.DefaultSavePath = t.path("blocker/無題.jpg");
        message.clear();
        const auto messageAnswer = acceptNextMessage(&message);
        beeps = 0;
        press(f->ui->Button3, Qt::RightButton);
        QVERIFY(messageAnswer.answered());
        QVERIFY2(message.contains(st.DefaultSavePath), qPrintable(message));
        // The failed write ends before the opener is called.
        QVERIFY(opened.isEmpty());
        QCOMPARE(beeps, 1);  // a save that fails to write still ends with the beep
    }
};

// Creates the application object the widgets need and runs each private slot as a test, calling
// init before every one.
QTEST_MAIN(SaveTest)
#include "save_test.moc"
