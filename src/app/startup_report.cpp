/*
 * When NOCTURO_TEST_REPORT names a file, start-up is watched on a 20 ms timer. Each visible modal
 * window is answered, so the run never blocks on one. Once the command-line picture is open and
 * the main window shows, or after a minute, the window's title, label, picture, size, folders and
 * help paths go to that file as key=value lines. The program then exits with 0 if the file was
 * written and start-up settled, else 3.
 */
#include "app/startup_report.h"

#include "app/desktop.h"
#include "app/form1.h"
#include "app/form2.h"
#include "common/output_file.h"
#include "ui_form1.h"
#include "ui_form2.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QStringList>
#include <QTimer>

namespace nocturo {

namespace {

constexpr int kTickMs = 20;
constexpr qint64 kGiveUpMs = 60000;

class StartupReport : public QObject {
public:
    // Parented to Form1, so the window owns it. The timer ticks until finish() stops it.
    StartupReport(NocturoProgram& program, QString path) : QObject(program.Form1.get()), program_(program), path_(std::move(path)) {
        clock_.start();
        connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        timer_.start(kTickMs);
    }

private:
    void tick() {
        // Modals are answered before the settled check, so a dialog raised while the start file
        // opens is logged and dismissed first.
        if (QWidget* modal = QApplication::activeModalWidget(); modal && modal->isVisible()) {
            answer(modal);
            return;
        }
        TForm1* form1 = program_.Form1.get();
        // StartFile is emptied once the command-line picture has been opened, so both conditions
        // together mean start-up is done.
        const bool settled = program_.state.StartFile.isEmpty() && form1->isVisible();
        if (settled || clock_.elapsed() > kGiveUpMs) finish(settled);
    }

    void answer(QWidget* modal) {
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            lines_ << QStringLiteral("message=") + oneLine(box->text());
            box->accept();
        } else if (auto* sizeDialog = qobject_cast<TForm2*>(modal)) {
            lines_ << QStringLiteral("dialog=image-size");
            // The image-size dialog is confirmed with Button1 rather than rejected.
            sizeDialog->ui->Button1->click();
        } else if (auto* dialog = qobject_cast<QDialog*>(modal)) {
            lines_ << QStringLiteral("dialog=") + QString::fromLatin1(dialog->metaObject()->className());
            dialog->reject();
        } else {
            modal->close();
        }
    }

    void finish(bool settled) {
        timer_.stop();
        const ProgramState& st = program_.state;
        TForm1* form1 = program_.Form1.get();
        lines_ << QStringLiteral("settled=%1").arg(settled ? 1 : 0)
               << QStringLiteral("title=") + form1->windowTitle()
               << QStringLiteral("label=") + form1->ui->Label4->text()
               << QStringLiteral("picture=") + st.PicturePath
               << QStringLiteral("size=%1x%2").arg(st.SourceImage.width()).arg(st.SourceImage.height())
               << QStringLiteral("controlfolder=") + st.ControlFolder
               << QStringLiteral("help=") + helpPagePath(QStringLiteral("help/index.html"))
               << QStringLiteral("starsofthelp=") + helpPagePath(QStringLiteral("help/starsoft.html"));
        // An empty return from writeOutputFile counts as written.
        const bool written = writeOutputFile(path_, (lines_.join(u'\n') + u'\n').toUtf8()).isEmpty();
        QCoreApplication::exit(written && settled ? 0 : 3);
    }

    // Keeps each message on one report line: "a\nb" becomes "a | b".
    static QString oneLine(QString text) { return text.replace(u'\n', QStringLiteral(" | ")); }

    NocturoProgram& program_;
    QString path_;
    QStringList lines_;
    QTimer timer_;
    QElapsedTimer clock_;
};

}  // namespace

void armStartupReport(NocturoProgram& program) {
    const QString path = qEnvironmentVariable("NOCTURO_TEST_REPORT");
    if (!path.isEmpty()) new StartupReport(program, path);
}

}  // namespace nocturo
