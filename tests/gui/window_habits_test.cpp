// The habits users bring from other viewers: keys that do what their buttons do (and leave the
// value boxes their typing), paging through the folder, the dark surround, and the question
// before closing over unsaved processing. Keys are real key events sent to the window.
#include "app/desktop.h"
#include "gui_support.h"
#include "ui_form1.h"
#include "ui_form2.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QMenu>

using namespace nocturo;
using namespace nocturo::testing;

namespace {

// The keys of the standard commands as the usual desktops have them (the window takes these on
// every platform, beside the platform's own).
constexpr QKeyCombination kOpen = Qt::CTRL | Qt::Key_O, kSave = Qt::CTRL | Qt::Key_S, kHelp = Qt::Key_F1,
                          kQuit = Qt::CTRL | Qt::Key_Q, kZoomIn = Qt::CTRL | Qt::Key_Plus,
                          kZoomOut = Qt::CTRL | Qt::Key_Minus;

// A key pressed on the active window, as the user presses it. The offscreen platform does not
// give the activation back to the window when a modal dialog closes, as a window manager does.
// Window shortcuts follow the application's active window, which can lag the platform window's
// activation by an event or two: wait for both.
void press(QWidget* w, QKeyCombination key) {
    QWidget* window = w->window();
    if (!window->isActiveWindow()) window->activateWindow();
    if (!QTest::qWaitForWindowActive(window) ||
        !QTest::qWaitFor([&] { return QApplication::activeWindow() == window; }, 5000))
        qWarning("the window did not become active");
    QTest::keyClick(w, key.key(), key.keyboardModifiers());
}

[[nodiscard]] bool activate(TForm1* f) {
    return passes([&] {
        f->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f));
    });
}

// A left press on a button, as the buttons that react to presses take it.
void pressButton(QWidget* button) { QTest::mousePress(button, Qt::LeftButton, {}, QPoint(5, 5)); }

// The color of a window pixel in the view's surround (left of the picture, below the button bar).
QRgb surroundPixel(TForm1* f) { return f->grab().toImage().pixel(8, f->height() / 2); }

// Runs the full-picture draw with its key and waits until it has ended.
[[nodiscard]] bool drawWithKey(TestProgram& t) {
    return passes([&] {
        press(t.form1(), Qt::Key_D);
        QCOMPARE(t.st().ProcessState, 2);
        QVERIFY(t.form1()->ui->Button3->isVisibleTo(t.form1()));
    });
}

// Saves the processed picture through the save dialog as the given file.
[[nodiscard]] bool saveWithKey(TestProgram& t, const QString& path) {
    return passes([&] {
        const auto answer = answerNextModal<QFileDialog>([&](QFileDialog* dlg) { acceptFileName(dlg, path); });
        press(t.form1(), kSave);
        QVERIFY(answer.answered());
        QVERIFY(QFileInfo::exists(path));
    });
}

QMenu* openViewMenu(TForm1* f) {
    const QPoint p(f->width() / 3, f->height() / 2);
    QTest::mouseClick(f, Qt::RightButton, {}, p);
    QMenu* menu = nullptr;
    (void)QTest::qWaitFor(
        [&] {
            menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
            return menu != nullptr;
        },
        5000);
    return menu;
}

QAction* menuAction(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
        if (a->text() == text) return a;
    return nullptr;
}

}  // namespace

class WindowHabitsTest : public QObject {
    Q_OBJECT

private slots:
    void init() {
        documentOpener() = [](const QString&) { return true; };
        beeper() = [] {};
    }

    void zoomKeysDoWhatTheirButtonsDo() {
        TestProgram t;
        TForm1* f = t.form1();
        QVERIFY(loadPlainPicture(t, 2400, 1600));  // larger than the view: 1:1 differs from the fit
        QVERIFY(activate(f));
        struct Case {
            const char* name;
            QKeyCombination key;
            QPushButton* button;
        } cases[] = {
            {"+", Qt::Key_Plus, f->ui->Button10},
            {"Ctrl++", kZoomIn, f->ui->Button10},
            {"-", Qt::Key_Minus, f->ui->Button9},
            {"Ctrl+-", kZoomOut, f->ui->Button9},
            {"F", Qt::Key_F, f->ui->Button8},
            {"Ctrl+0", Qt::CTRL | Qt::Key_0, f->ui->Button8},
            {"Ctrl+1", Qt::CTRL | Qt::Key_1, f->ui->Button6},
        };
        for (const Case& c : cases) {
            for (const float start : {1.0f, 1.5f, 3.0f}) {
                t.st().ZoomFactor = start;
                f->RedrawView();
                QTest::mouseClick(c.button, Qt::LeftButton);
                const float byButton = t.st().ZoomFactor;
                const ViewState viewByButton = t.st().View;
                t.st().ZoomFactor = start;
                f->RedrawView();
                press(f, c.key);
                QVERIFY2(t.st().ZoomFactor == byButton, c.name);
                QVERIFY2(t.st().View == viewByButton, c.name);
            }
        }
        // Ctrl with the wheel zooms as the wheel does.
        t.st().ZoomFactor = 1.0f;
        const QPoint p(600, 300);
        QWheelEvent wheel(p, f->mapToGlobal(p), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::ControlModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(f, &wheel);
        QCOMPARE(t.st().ZoomFactor, 1.05f);
    }

    void commandKeysRunTheirButtonsLeftClick() {
        QStringList opened;
        documentOpener() = [&](const QString& path) {
            opened << path;
            return true;
        };
        TestProgram t;
        TForm1* f = t.form1();
        QVERIFY(loadPlainPicture(t, 900, 600));
        QVERIFY(activate(f));

        // Before any draw the save and revert buttons are hidden: their keys do nothing.
        {
            const NoModalExpected none("save key without a save button");
            press(f, kSave);
            press(f, Qt::CTRL | Qt::Key_Z);
            QTest::qWait(50);
        }
        QCOMPARE(t.st().ProcessState, 1);

        // The draw key makes what the draw button makes, bit for bit; the revert key undoes it.
        QVERIFY(drawWithKey(t));
        const WorkImage byKey = t.st().ProcessedImage.clone();
        const QString countByKey = f->ui->Edit1->text();
        press(f, Qt::CTRL | Qt::Key_Z);
        QCOMPARE(t.st().ProcessState, 1);
        QVERIFY(sameImages(t.st().ProcessedImage, t.st().SourceImage));
        pressButton(f->ui->Button2);
        QCOMPARE(t.st().ProcessState, 2);
        QVERIFY(sameImages(t.st().ProcessedImage, byKey));
        QCOMPARE(f->ui->Edit1->text(), countByKey);
        QVERIFY2(f->ui->Button2->toolTip().contains(QStringLiteral("D")), qPrintable(f->ui->Button2->toolTip()));

        // Save through the save dialog, as the button's left click.
        QVERIFY(saveWithKey(t, t.path("saved.jpg")));

        // Open: the open dialog, then the image-size dialog, then the load.
        const QString other = writePlainJpeg(t.folder, "other.jpg", 640, 480);
        {
            const auto file = answerNextModal<QFileDialog>([&](QFileDialog* dlg) {
                QCOMPARE(dlg->objectName(), QStringLiteral("OpenPictureDialog1"));
                acceptFileName(dlg, other);
            });
            const auto size = answerNextModal<TForm2>([](TForm2* dlg) { dlg->ui->Button1->click(); });
            press(f, kOpen);
            QVERIFY(file.answered());
            QVERIFY(size.answered());
        }
        QCOMPARE(t.st().SourceImage.width(), 640);
        QCOMPARE(t.st().ShownPicturePath, other);

        // Help, then quit (which closes as the window's close does: settings written).
        press(f, kHelp);
        QCOMPARE(opened.size(), 1);
        QVERIFY2(opened[0].endsWith(QStringLiteral("help/index.html")), qPrintable(opened[0]));
        QFile::remove(t.path("ctrl.txt"));
        press(f, kQuit);
        QTRY_VERIFY(!f->isVisible());
        QVERIFY(QFileInfo::exists(t.path("ctrl.txt")));
    }

    void typingIntoAValueBoxIsNotTakenByTheKeys() {
        TestProgram t;
        TForm1* f = t.form1();
        QTemporaryDir pictures;
        writePlainJpeg(pictures.path(), "a1.jpg", 320, 240);
        writePlainJpeg(pictures.path(), "a2.jpg", 320, 240);
        t.st().PicturePath = pictures.filePath("a1.jpg");
        QVERIFY(f->LoadPicture());
        QVERIFY(activate(f));
        for (QComboBox* box : {f->ui->ComboBox1, f->ui->ComboBox2, f->ui->ComboBox3}) {
            const QString name = box->objectName();
            box->setFocus();
            QTRY_VERIFY(box->hasFocus());
            box->lineEdit()->clear();
            t.st().ZoomFactor = 1.0f;
            QTest::keyClicks(box, QStringLiteral("+12-3"));
            QTest::keyClick(box, Qt::Key_Backspace);
            QTest::keyClicks(box, QStringLiteral(" DFB="));
            QVERIFY2(box->currentText() == QStringLiteral("+12- DFB="), qPrintable(name + ": " + box->currentText()));
            // Page Down moves through the box's list, not to the next picture.
            QTest::keyClick(box, Qt::Key_PageDown);
            QCOMPARE(t.st().ZoomFactor, 1.0f);
            QCOMPARE(t.st().ProcessState, 1);
            QCOMPARE(t.st().DarkSurround, 0);
            QVERIFY2(t.st().ShownPicturePath.endsWith(QStringLiteral("a1.jpg")), qPrintable(name));
        }
        // A focused check box keeps Space, which toggles it, instead of paging.
        QCheckBox* check = f->ui->CheckBox2;
        const bool was = check->isChecked();
        check->setFocus();
        QTRY_VERIFY(check->hasFocus());
        press(check, Qt::Key_Space);
        QCOMPARE(check->isChecked(), !was);
        QVERIFY(t.st().ShownPicturePath.endsWith(QStringLiteral("a1.jpg")));
    }

    void pagesThroughTheFolderInNaturalOrder() {
        TestProgram t;
        TForm1* f = t.form1();
        QTemporaryDir dir;
        const auto write = [&](const char* name, int w) { return writePlainJpeg(dir.path(), name, w, 200); };
        write("IMG_2.jpg", 302);
        write("IMG_10.jpg", 310);
        write("img_3.JPG", 303);
        writeFile(dir.filePath("notes.txt"), "not a picture");
        QVERIFY(QDir(dir.path()).mkdir("folder.jpg"));  // a folder with a picture's name
        t.st().PicturePath = dir.filePath("IMG_2.jpg");
        QVERIFY(f->LoadPicture());
        // The image-size dialog's last choice applies, and the dialog is not shown.
        f->Timer1Timer();
        f->Form2->ui->RadioButton1->setChecked(true);
        QVERIFY(activate(f));

        struct Step {
            QKeyCombination key;
            int width;        // of the picture shown after the key (the names' number + 300)
            const char* pos;  // the caption's place, empty when no picture was loaded
        };
        const Step steps[] = {
            {Qt::Key_PageDown, 303, "(2 / 3)"},
            {Qt::Key_PageDown, 310, "(3 / 3)"},
            {Qt::Key_PageDown, 310, ""},  // the last one: the picture stays
            {Qt::Key_Space, 310, ""},
            {Qt::Key_PageUp, 303, "(2 / 3)"},
            {Qt::Key_Backspace, 302, "(1 / 3)"},
            {Qt::Key_PageUp, 302, ""},  // the first one
            {Qt::Key_Space, 303, "(2 / 3)"},
        };
        const NoModalExpected none("stepping through the folder");
        for (const Step& s : steps) {
            const QString before = f->windowTitle();
            press(f, s.key);
            QCOMPARE(t.st().SourceImage.width(), s.width);
            if (*s.pos) {
                QCOMPARE(f->windowTitle(),
                         QStringLiteral("Nocturo : ") + t.st().PicturePath + "  " + QString::fromUtf8(s.pos));
            } else {
                QCOMPARE(f->windowTitle(), before);
            }
        }
        // Space and Backspace page only while the whole picture is in view.
        press(f, Qt::Key_Plus);
        press(f, Qt::Key_Space);
        QCOMPARE(t.st().SourceImage.width(), 303);
        press(f, Qt::Key_F);

        // Files that go between two presses: the shown one and its neighbour.
        QVERIFY(QFile::remove(dir.filePath("IMG_10.jpg")));
        QVERIFY(QFile::remove(dir.filePath("img_3.JPG")));  // the one on the screen
        press(f, Qt::Key_PageDown);
        QCOMPARE(t.st().SourceImage.width(), 303);  // nothing after it any more
        press(f, Qt::Key_PageUp);
        QCOMPARE(t.st().SourceImage.width(), 302);
        QVERIFY(f->windowTitle().endsWith(QStringLiteral("  (1 / 1)")));
    }

    void aPictureThatFailsIsReportedAndTheNextStepGoesPastIt() {
        TestProgram t;
        TForm1* f = t.form1();
        QTemporaryDir dir;
        writePlainJpeg(dir.path(), "s1.jpg", 301, 200);
        writeFile(dir.filePath("s2.jpg"), "this is no JPEG");
        writePlainJpeg(dir.path(), "s3.jpg", 303, 200);
        t.st().PicturePath = dir.filePath("s1.jpg");
        QVERIFY(f->LoadPicture());
        QVERIFY(activate(f));
        // Resize to a long side of 160 from the image-size dialog's choices.
        f->Timer1Timer();
        f->Form2->ui->RadioButton2->setChecked(true);
        f->Form2->ui->ComboBox1->setEditText("160");
        const QString title = f->windowTitle();
        QString text;
        {
            const auto message = acceptNextMessage(&text);
            press(f, Qt::Key_PageDown);
            QVERIFY(message.answered());
        }
        QVERIFY2(text.contains(QStringLiteral("s2.jpg")), qPrintable(text));
        QCOMPARE(f->windowTitle(), title);
        QCOMPARE(t.st().SourceImage.width(), 301);
        QCOMPARE(t.st().PicturePath, dir.filePath("s1.jpg"));
        const NoModalExpected none("the step after the broken picture");
        press(f, Qt::Key_PageDown);
        QCOMPARE(t.st().PicturePath, dir.filePath("s3.jpg"));
        QCOMPARE(t.st().SourceImage.width(), 160);
        QVERIFY(f->windowTitle().endsWith(QStringLiteral("(3 / 3)")));
        // The sample has no folder: nothing to step to.
        f->ShowSamplePicture();
        press(f, Qt::Key_PageUp);
        QCOMPARE(f->windowTitle(), QStringLiteral("Nocturo /  SamplePicture"));
    }

    void darkSurroundIsAnOptionRememberedAcrossARestart() {
        QTemporaryDir folder;
        {
            TestProgram t(QByteArray(), true, folder.path());
            TForm1* f = t.form1();
            QVERIFY(loadPlainPicture(t, 400, 300));
            QVERIFY(activate(f));
            // White as it always was, in the buffer's margin and on the window beside it.
            QCOMPARE(t.st().ViewBuffer.pixel(0, 0), kWhite);
            QCOMPARE(surroundPixel(f), qRgb(255, 255, 255));
            press(f, Qt::Key_B);
            QCOMPARE(t.st().DarkSurround, 1);
            const ColorValue dark = t.st().ViewBuffer.pixel(0, 0);
            QVERIFY(colorRed(dark) < 64 && colorGreen(dark) < 64 && colorBlue(dark) < 64);
            QCOMPARE(surroundPixel(f), qRgb(colorRed(dark), colorGreen(dark), colorBlue(dark)));
            // The picture itself is drawn as before.
            const ViewState& v = t.st().View;
            QCOMPARE(t.st().ViewBuffer.pixel(v.ViewDestLeft + 10, v.ViewDestTop + 10),
                     t.st().SourceImage.pixel(10, 10));

            // The view's context menu shows the option checked, and switches it off and on.
            QMenu* menu = openViewMenu(f);
            QVERIFY(menu);
            QAction* item = menuAction(menu, QStringLiteral("暗い背景で表示"));
            QVERIFY(item && item->isChecked());
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
            QTRY_VERIFY(!menu->isVisible());
            QCOMPARE(t.st().ViewBuffer.pixel(0, 0), kWhite);
            menu = openViewMenu(f);
            QVERIFY(menu);
            item = menuAction(menu, QStringLiteral("暗い背景で表示"));
            QVERIFY(item && !item->isChecked());
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
            QCOMPARE(t.st().DarkSurround, 1);
            f->close();
            QVERIFY(readFile(t.path("ctrl.txt")).contains("DARK,1"));
        }
        TestProgram again(QByteArray(), true, folder.path());
        QCOMPARE(again.st().DarkSurround, 1);
        QCOMPARE(again.st().ViewBuffer.pixel(0, 0), 0x181818u);
        QCOMPARE(surroundPixel(again.form1()), qRgb(0x18, 0x18, 0x18));
    }

    void askingBeforeClosingIsOffByDefault() {
        TestProgram t;
        TForm1* f = t.form1();
        QVERIFY(loadPlainPicture(t, 500, 300));
        QVERIFY(activate(f));
        QVERIFY(drawWithKey(t));
        QVERIFY(f->HasUnsavedProcessing());
        const NoModalExpected none("closing with the question off");
        QVERIFY(f->close());
        QVERIFY(!f->isVisible());
        QVERIFY(!readFile(t.path("ctrl.txt")).contains("ASKCLOSE"));
    }

    void askingBeforeClosingOverUnsavedProcessing() {
        TestProgram t(QByteArray("ASKCLOSE,1\r\n"));
        TForm1* f = t.form1();
        QVERIFY(loadPlainPicture(t, 500, 300));
        QVERIFY(activate(f));
        // Nothing processed: no question.
        QVERIFY(!f->HasUnsavedProcessing());
        QVERIFY(drawWithKey(t));

        const auto answerWith = [](QMessageBox::StandardButton which, QString* text) {
            return answerNextModal<QMessageBox>([which, text](QMessageBox* box) {
                *text = box->text();
                QCOMPARE(box->objectName(), QStringLiteral("CloseQuestion"));
                QVERIFY(box->button(QMessageBox::Save)->text() == QStringLiteral("保存"));
                QVERIFY(box->button(QMessageBox::Discard)->text() == QStringLiteral("破棄"));
                QVERIFY(box->button(QMessageBox::Cancel)->text() == QStringLiteral("キャンセル"));
                box->button(which)->click();
            });
        };
        QString text;
        {
            const auto answer = answerWith(QMessageBox::Cancel, &text);
            QVERIFY(!f->close());
            QVERIFY(answer.answered());
        }
        QVERIFY(f->isVisible());
        QVERIFY2(text.contains(QStringLiteral("保存")), qPrintable(text));

        // Saved: no question. Drawn again with other settings: asked again.
        QVERIFY(saveWithKey(t, t.path("kept.jpg")));
        QVERIFY(!f->HasUnsavedProcessing());
        f->ui->ComboBox1->setEditText("3");
        QVERIFY(drawWithKey(t));
        QVERIFY(f->HasUnsavedProcessing());

        // Save from the question: the save dialog, then the window closes.
        {
            const auto answer = answerWith(QMessageBox::Save, &text);
            const auto save =
                answerNextModal<QFileDialog>([&](QFileDialog* dlg) { acceptFileName(dlg, t.path("q.jpg")); });
            QVERIFY(f->close());
            QVERIFY(answer.answered());
            QVERIFY(save.answered());
        }
        QVERIFY(QFileInfo::exists(t.path("q.jpg")));
        QVERIFY(!f->isVisible());
        QVERIFY(readFile(t.path("ctrl.txt")).contains("ASKCLOSE,1"));
    }

    void discardClosesAndACancelledSaveKeepsTheWindow() {
        TestProgram t(QByteArray("ASKCLOSE,1\r\n"));
        TForm1* f = t.form1();
        QVERIFY(loadPlainPicture(t, 500, 300));
        QVERIFY(activate(f));
        QVERIFY(drawWithKey(t));
        {
            QString text;
            const auto answer =
                answerNextModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Save)->click(); });
            const auto save = answerNextModal<QFileDialog>([](QFileDialog* dlg) { dlg->reject(); });
            QVERIFY(!f->close());
            QVERIFY(answer.answered());
            QVERIFY(save.answered());
        }
        QVERIFY(f->isVisible());
        {
            const auto answer =
                answerNextModal<QMessageBox>([](QMessageBox* box) { box->button(QMessageBox::Discard)->click(); });
            QVERIFY(f->close());
            QVERIFY(answer.answered());
        }
        QVERIFY(!f->isVisible());
    }
};

QTEST_MAIN(WindowHabitsTest)
#include "window_habits_test.moc"
