// The main window among the things a desktop does to it: a window manager that resizes it while
// minimised or maximises it under an open dialog, a wheel turned over the side panel, a help page
// the desktop cannot open, and the quality box's three digits.
#include "app/desktop.h"
#include "gui_support.h"
#include "ui_form1.h"
#include "ui_form2.h"
#include "ui_form3.h"
#include "viewer/view_transform.h"

#include <QComboBox>
#include <QLineEdit>
#include <QWindow>
#include <QtTest/qtestspontaneevent.h>

using namespace nocturo;
using namespace nocturo::testing;

namespace {

// A wheel notch as the window system delivers it: to the window, at a point over widget w, so
// that the toolkit picks the widget under the pointer, applies its focus policy and hands the
// event on to the parents while none takes it.
void turnWheelOver(QWidget* w, QPoint angle) {
    QWidget* window = w->window();
    const QPoint local = w->mapTo(window, w->rect().center());
    QWheelEvent wheel(local, window->mapToGlobal(local), QPoint(), angle, Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QSpontaneKeyEvent::setSpontaneous(&wheel);
    // As QTest delivers its keys: notify() keeps the flag that sendEvent() would clear.
    qApp->notify(window->windowHandle(), &wheel);
}

// The distance between the centres of the frames of a dialog and of the window it belongs to.
int offCentre(const QWidget* dialog, const QWidget* owner) {
    return (dialog->frameGeometry().center() - owner->frameGeometry().center()).manhattanLength();
}

}  // namespace

class WindowDesktopTest : public QObject {
    Q_OBJECT

private slots:
    void init() { documentOpener() = [](const QString&) { return true; }; }

    void qualityBoxShowsThreeDigitsWhole() {
        TestProgram t;
        TForm1* f = t.form1();
        t.st().ProcessState = 2;
        f->UpdateSidePanel();
        QComboBox* box = f->ui->ComboBox4;
        QVERIFY(box->isVisible());
        // Widened, if at all, between its label and the save button, over neither.
        QVERIFY(box->geometry().right() < f->ui->Button3->geometry().left());
        QVERIFY(box->geometry().left() > f->ui->Label5->geometry().right());
        QLineEdit* edit = box->lineEdit();
        for (const QString text : {"100", "150", "20"}) {
            edit->setText(text);
            edit->end(false);
            edit->grab();  // the edit scrolls its text while it paints
            // Both ends of what the edit shows lie beyond the text: nothing is scrolled out.
            const QRect shown = edit->contentsRect();
            const int y = shown.center().y();
            QCOMPARE(edit->cursorPositionAt(QPoint(shown.left(), y)), 0);
            QCOMPARE(edit->cursorPositionAt(QPoint(shown.right(), y)), text.size());
        }
    }

    void viewFollowsASizeChangedWhileMinimised() {
        TestProgram t;
        TForm1* f = t.form1();
        QVERIFY(loadPlainPicture(t, 1000, 500));
        f->resize(1000, 600);
        QTRY_COMPARE(f->width(), 1000);
        f->showMinimized();
        QTRY_VERIFY(f->isMinimized());
        // The window manager maximises the minimised window; the view waits for it to come back.
        f->resize(1366, 700);
        QTRY_COMPARE(f->width(), 1366);
        f->showNormal();
        QTRY_VERIFY(!f->isMinimized());
        // What a redraw at the present size makes of the view the window had.
        ViewState expected = t.st().View;
        QVERIFY(ComputeViewTransform(expected, f->width(), f->height(), f->ui->Panel1->width(), 1000, 500,
                                     t.st().ZoomFactor));
        QCOMPARE(expected.ViewAreaWidth, 1366 - 145 - 45);
        QTRY_COMPARE(t.st().View.ViewAreaWidth, expected.ViewAreaWidth);
        QCOMPARE(t.st().View.ViewDestLeft, expected.ViewDestLeft);
        QCOMPARE(t.st().View.ViewDestTop, expected.ViewDestTop);
        QVERIFY(t.st().View == expected);
    }

    void imageSizeDialogStaysCentredWhileTheWindowIsMaximised() {
        TestProgram t;
        TForm1* f = t.form1();
        f->setGeometry(40, 30, 700, 500);
        QTRY_COMPARE(f->width(), 700);
        t.st().PicturePath = writePlainJpeg(t.folder, "size.jpg", 320, 240);
        int before = -1, after = -1;
        const auto answer = answerNextModal<TForm2>([&](TForm2* dialog) {
            before = offCentre(dialog, f);
            f->setGeometry(0, 0, 1366, 700);
            (void)QTest::qWaitFor([&] { return f->width() == 1366 && offCentre(dialog, f) <= 3; }, 2000);
            after = offCentre(dialog, f);
            dialog->ui->Button2->click();
        });
        QVERIFY(f->AskImageSizeAndLoad());
        QVERIFY(answer.answered());
        QVERIFY2(before <= 3, qPrintable(QString::number(before)));
        QVERIFY2(after <= 3, qPrintable(QString::number(after)));
    }

    void startupMessageStaysCentredWhileTheWindowIsMaximised() {
        int after = -1;
        QString text;
        QWidget* window = nullptr;
        const auto answer = answerNextModal<QMessageBox>([&](QMessageBox* box) {
            text = box->text();
            window->setGeometry(0, 0, 1366, 700);
            (void)QTest::qWaitFor([&] { return window->width() == 1366 && offCentre(box, window) <= 3; }, 2000);
            after = offCentre(box, window);
            box->accept();
        });
        TestProgram t(QByteArray("SH,abc\r\n"), false);
        window = t.form1();
        window->setGeometry(40, 30, 700, 500);
        window->show();
        QVERIFY(answer.wait());
        QVERIFY2(text.contains("SH"), qPrintable(text));
        QVERIFY2(after <= 3, qPrintable(QString::number(after)));
    }

    void wheelOverAValueBoxZoomsUnlessTheBoxHasTheFocus() {
        TestProgram t;  // the sample, larger than the view: the wheel can zoom in from the fit
        TForm1* f = t.form1();
        f->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f));
        for (QComboBox* box : {f->ui->ComboBox1, f->ui->ComboBox2, f->ui->ComboBox3}) {
            const QString name = box->objectName();
            f->ui->Button8->setFocus();
            t.st().ZoomFactor = 1.0f;
            const QString value = box->currentText();
            turnWheelOver(box, QPoint(0, 120));
            QVERIFY2(box->currentText() == value, qPrintable(name + ": " + box->currentText()));
            QVERIFY2(!box->hasFocus(), qPrintable(name));
            QVERIFY2(t.st().ZoomFactor > 1.0f, qPrintable(name));
            // A sideways scroll over it changes nothing.
            turnWheelOver(box, QPoint(120, 0));
            QCOMPARE(box->currentText(), value);
            QVERIFY(t.st().ZoomFactor > 1.0f);

            box->setFocus();
            QTRY_VERIFY(box->hasFocus());
            t.st().ZoomFactor = 2.0f;
            turnWheelOver(box, QPoint(0, -120));
            QVERIFY2(box->currentText() != value, qPrintable(name));
            QCOMPARE(t.st().ZoomFactor, 2.0f);
        }
    }

    void helpThatCannotOpenSaysWhichPage() {
        QStringList asked;
        documentOpener() = [&](const QString& path) {
            asked << path;
            return false;
        };
        TestProgram t;
        struct Case {
            QWidget* panel;
            QString page;
        } cases[] = {{t.form1()->ui->Panel9, "help/index.html"}, {t.form3()->ui->Panel1, "help/starsoft.html"}};
        for (const Case& c : cases) {
            c.panel->window()->show();
            asked.clear();
            QString text;
            {
                const auto message = acceptNextMessage(&text);
                QTest::mouseClick(c.panel, Qt::LeftButton, {}, QPoint(5, 5));
                QVERIFY(message.wait());
            }
            QCOMPARE(asked.size(), 1);
            QVERIFY2(asked[0].endsWith(c.page) && text.contains(asked[0]), qPrintable(text));
            QVERIFY2(text.contains(QStringLiteral("ヘルプ")), qPrintable(text));
        }
        // A page the desktop opened needs no word.
        documentOpener() = [](const QString&) { return true; };
        const NoModalExpected none("help that opened");
        QTest::mouseClick(t.form1()->ui->Panel9, Qt::LeftButton, {}, QPoint(5, 5));
        QTest::qWait(100);
    }
};

QTEST_MAIN(WindowDesktopTest)
#include "window_desktop_test.moc"
