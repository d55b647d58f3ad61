// The settings through the windows: what closing writes, standard settings, a second start that
// reads it all back, and the image-size dialog's enabling rules.
#include "gui_support.h"
#include "ui_form1.h"
#include "ui_form2.h"
#include "ui_form3.h"
#include "../support/special_files.h"

using namespace nocturo;
using namespace nocturo::testing;

// Drives the program's settings through its real windows with Qt Test. Each slot builds a
// TestProgram and sets controls on the main window and its dialogs. It then checks the CRLF lines
// written to the settings file on close, or starts a second TestProgram on the same folder to read
// them back. Slots that change controls first wait for Timer1 to stop, which the code marks as the
// dialogs being filled; one slot closes while Timer1 still runs. Two slots check how a settings
// file that cannot be written, or is a FIFO, is reported in a message while the window still
// closes or comes up.
class SettingsWindowTest : public QObject {
    Q_OBJECT

private:
    // The file is split on CRLF, so a trailing CRLF leaves one empty last piece, which is dropped:
    // "a\r\nb\r\n" gives two lines, not three, and an empty file gives an empty list.
    static QStringList linesOf(const QString& path) {
        QString text = QString::fromUtf8(readFile(path));
        QStringList lines = text.split(QStringLiteral("\r\n"));
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }

private slots:
    void closingWritesEveryControlLineByLine() {
        TestProgram t;
        TForm1* f = t.form1();
        // Controls are set only after Timer1 stops, or the timer's filling of the dialogs would
        // overwrite them.
        QTRY_VERIFY_WITH_TIMEOUT(!f->Timer1->isActive(), 3000);  // dialogs filled
        f->ui->ComboBox1->setEditText("12");
        f->ui->ComboBox2->setEditText("abc");  // written as the user left it
        f->ui->ComboBox3->setEditText("-20");
        f->ui->ComboBox4->setEditText("90");
        f->ui->CheckBox2->setChecked(false);
        f->setPanel2Color(makeColor(1, 2, 3));
        t.form2()->ui->ComboBox1->setEditText("640");
        t.form2()->ui->CheckBox1->setChecked(false);
        t.form2()->ui->RadioButton2->setChecked(true);
        f->close();
        // QCOMPARE on the lists checks the order of the lines as well as their text. BKCOL packs
        // the colour as red + 256 × green + 65536 × blue, here 1 + 512 + 196608 = 197121.
        const QStringList expected = {
            "SH,12", "LT,abc", "S,-20", "Q,90", "PSIZE,640",
            QStringLiteral("BKCOL,%1").arg(1 + 2 * 256 + 3 * 65536),
            "BIG,0", "DATA,0", "COMP,1", "PIC," + t.st().TempPath1, "DT,0",
        };
        QCOMPARE(linesOf(t.st().SettingsPath), expected);
        // Closing also updates the in-memory state: with the size dialog's RadioButton2 checked,
        // ResizeOnLoad reads 1.
        QCOMPARE(t.st().ResizeOnLoad, 1);
    }

    void secondStartReadsBackWhatTheFirstWrote() {
        // The folder outlives both programs, and the inner block ends the first program, so the
        // second start reads exactly the file the first one wrote on closing.
        QTemporaryDir folder;
        {
            TestProgram first(QByteArray(), true, folder.path());
            QTRY_VERIFY_WITH_TIMEOUT(!first.form1()->Timer1->isActive(), 3000);
            first.form1()->ui->ComboBox1->setEditText("25");
            first.form1()->ui->ComboBox4->setEditText("70");
            first.form1()->setPanel2Color(makeColor(200, 100, 50));
            first.form1()->ui->CheckBox2->setChecked(false);
            first.form2()->ui->RadioButton2->setChecked(true);
            first.form2()->ui->ComboBox1->setEditText("800");
            first.form1()->close();
        }
        TestProgram second(QByteArray(), true, folder.path());
        auto* ui = second.form1()->ui.get();
        QCOMPARE(ui->ComboBox1->currentText(), QStringLiteral("25"));
        QCOMPARE(ui->ComboBox4->currentText(), QStringLiteral("70"));
        QCOMPARE(second.form1()->panel2Color(), makeColor(200, 100, 50));
        QVERIFY(!ui->CheckBox2->isChecked());
        // The last picture was the sample, whose scratch file is gone: the sample again.
        QCOMPARE(second.form1()->windowTitle(), QStringLiteral("Nocturo /  SamplePicture"));
        // The size dialog's radio choice is polled for up to three seconds, unlike the main
        // window's controls, which are read right after start-up.
        QTRY_VERIFY_WITH_TIMEOUT(second.form2()->ui->RadioButton2->isChecked(), 3000);
        QCOMPARE(second.form2()->ui->ComboBox1->currentText(), QStringLiteral("800"));
    }

    void closingBeforeTheFirstTickSavesTheDialogsDesignedValues() {
        // The seeded values differ from the dialog's designed ones. A close while Timer1 is still
        // active writes 1280, 1 and 0, so the seed had not yet reached the dialogs.
        TestProgram t(QByteArray("PSIZE,960\r\nDATA,0\r\nCOMP,1\r\n"));
        QVERIFY(t.form1()->Timer1->isActive());
        t.form1()->close();
        const QStringList lines = linesOf(t.st().SettingsPath);
        QVERIFY(lines.contains("PSIZE,1280"));
        QVERIFY(lines.contains("DATA,1"));
        QVERIFY(lines.contains("COMP,0"));
    }

    void standardSettingsButtonRestoresTheStandardValues() {
        TestProgram t;
        TForm1* f = t.form1();
        QTRY_VERIFY_WITH_TIMEOUT(!f->Timer1->isActive(), 3000);
        f->ui->ComboBox1->setEditText("3");
        f->ui->ComboBox2->setEditText("99");
        f->ui->ComboBox3->setEditText("50");
        f->ui->ComboBox4->setEditText("20");
        f->ui->RadioButton2->setChecked(true);
        f->setPanel2Color(makeColor(9, 9, 9));
        f->ui->CheckBox2->setChecked(false);
        t.form2()->ui->ComboBox1->setEditText("320");
        t.form2()->ui->CheckBox1->setChecked(false);
        t.form2()->ui->RadioButton2->setChecked(true);
        // Button7 resets every main-window control and the size dialog's long side and checkbox,
        // but not the size dialog's radio choice.
        QTest::mouseClick(f->ui->Button7, Qt::LeftButton);
        QCOMPARE(f->ui->ComboBox1->currentText(), QStringLiteral("10"));
        QCOMPARE(f->ui->ComboBox2->currentText(), QStringLiteral("30"));
        QCOMPARE(f->ui->ComboBox3->currentText(), QStringLiteral("0"));
        QCOMPARE(f->ui->ComboBox4->currentText(), QStringLiteral("80"));
        QVERIFY(f->ui->RadioButton1->isChecked());
        QCOMPARE(f->panel2Color(), kBlack);
        QVERIFY(f->ui->CheckBox2->isChecked());
        QCOMPARE(t.form2()->ui->ComboBox1->currentText(), QStringLiteral("1280"));
        QVERIFY(t.form2()->ui->CheckBox1->isChecked());
        QVERIFY(t.form2()->ui->RadioButton2->isChecked());  // the size choice is left alone
        // The standard values also reset PanelTop in the state and move Panel1 to that height.
        QCOMPARE(t.st().PanelTop, 20);
        QCOMPARE(f->ui->Panel1->y(), 20);
    }

    void unwritableSettingsFileIsToldAndTheProgramStillCloses() {
        TestProgram t;
        // A folder that does not exist makes the write fail. The message handler is armed before
        // close, so the modal box is answered and close still returns true.
        t.st().SettingsPath = t.path("no/such/folder/ctrl.txt");
        QString message;
        // The handler stores the message's text so it can be checked for the failing path.
        const auto messageAnswer = acceptNextMessage(&message);
        QVERIFY(t.form1()->close());
        QVERIFY(messageAnswer.wait());
        QVERIFY(!t.form1()->isVisible());
        QVERIFY2(message.contains(t.st().SettingsPath), qPrintable(message));
    }

    void settingsFileThatIsAFifoIsToldAndTheWindowComesUp() {
        // A FIFO in place of ctrl.txt held the start-up for ever: it is refused unread, the
        // window comes up with the standard values and says why.
        QTemporaryDir folder;
        const QString settings = folder.filePath("ctrl.txt");
        QVERIFY(makeFifo(settings));
        const FifoReleaser releaser(settings);
        QString message;
        const auto answer = acceptNextMessage(&message);
        TestProgram t(QByteArray(), true, folder.path());
        QVERIFY(answer.wait());
        QVERIFY2(!releaser.released(), "the start-up waited on the FIFO");
        QVERIFY(t.form1()->isVisible());
        // A threshold of 10 shows that standard values were loaded in place of the unread file.
        QCOMPARE(t.st().Settings.SettingThreshold, 10);
        QVERIFY2(message.contains(QStringLiteral("設定ファイルを読み込めません: %1 (not a regular file: FIFO)")
                                      .arg(QDir::toNativeSeparators(settings))),
                 qPrintable(message));
    }

    void imageSizeDialogEnablesTheLongSideOnlyForResizing() {
        TestProgram t;
        auto* ui2 = t.form2()->ui.get();
        // Each lambda needs all three widgets in the same state, so a mix of enabled and disabled
        // fails both.
        auto enabled = [ui2] {
            return ui2->Label1->isEnabled() && ui2->Label2->isEnabled() && ui2->ComboBox1->isEnabled();
        };
        auto disabled = [ui2] {
            return !ui2->Label1->isEnabled() && !ui2->Label2->isEnabled() && !ui2->ComboBox1->isEnabled();
        };
        // Before the dialog is shown, with the default radio choice, the long-side controls start
        // disabled.
        QVERIFY(disabled());
        t.form2()->show();
        QTest::mouseClick(ui2->RadioButton2, Qt::LeftButton, {}, QPoint(5, ui2->RadioButton2->height() / 2));
        QVERIFY(ui2->RadioButton2->isChecked());
        QVERIFY(enabled());
        QTest::mouseClick(ui2->RadioButton1, Qt::LeftButton, {}, QPoint(5, ui2->RadioButton1->height() / 2));
        QVERIFY(disabled());
        // Cancel keeps what the user left in the dialog.
        ui2->ComboBox1->setEditText("777");
        // Button2 rejects the dialog, yet "777" stays in the box: rejecting restores nothing.
        QTest::mouseClick(ui2->Button2, Qt::LeftButton);
        QCOMPARE(t.form2()->result(), int(QDialog::Rejected));
        QCOMPARE(ui2->ComboBox1->currentText(), QStringLiteral("777"));
    }

    void starChartDialogIsFilledFromTheSettings() {
        // The two SOFT lines fill the combo in file order, shown by base name. USE selects the
        // second entry, and DT,1 ends with RadioButton2 checked and Label1 empty.
        TestProgram t(QByteArray("SOFT,/opt/charts/stellarium\r\nSOFT,/usr/bin/kstars\r\nUSE,/usr/bin/kstars\r\nDT,1\r\n"));
        auto* ui3 = t.form3()->ui.get();
        QTRY_VERIFY_WITH_TIMEOUT(ui3->RadioButton2->isChecked(), 3000);
        QCOMPARE(ui3->ComboBox1->count(), 2);
        QCOMPARE(ui3->ComboBox1->itemText(0), QStringLiteral("stellarium"));
        QCOMPARE(ui3->ComboBox1->currentText(), QStringLiteral("kstars"));
        QCOMPARE(ui3->Label1->text(), QString());
        // A program started with no settings has no chart software: RadioButton1 gets checked and
        // Label1 shows a notice ending in CRLF.
        TestProgram none;
        QTRY_VERIFY_WITH_TIMEOUT(none.form3()->ui->RadioButton1->isChecked(), 3000);
        QCOMPARE(none.form3()->ui->Label1->text(), QStringLiteral("現在星座ソフトは登録されていません\r\n"));
    }
};

// The moc include is needed because the Q_OBJECT class is defined in this .cpp file.
QTEST_MAIN(SettingsWindowTest)
#include "app_settings_test.moc"
