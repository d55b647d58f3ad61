// Saving the processed picture as a JPEG, and handing it to the system's image editor.
#include "app/desktop.h"
#include "app/error_boundary.h"
#include "app/form1.h"
#include "app/layout_fit.h"
#include "app/mouse_press.h"
#include "app/sky_identify.h"
#include "app/sky_overlay.h"
#include "common/int_parse.h"
#include "common/jpeg_codec.h"
#include "common/output_file.h"
#include "exif/exif_info.h"
#include "extract/saving.h"
#include "ui_form1.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace nocturo {

namespace {

// Writes the saved picture with the loaded picture's EXIF, with the identified sky's lines and names
// over it when `sky` is given; the beep acknowledges the save whether the writing succeeded or not,
// and comes before the message of a failed one. An EXIF step that failed is in exifProblem.
void writeWithBeep(const ProgramState& st, bool invert, int quality, const QString& path, QString* exifProblem,
                   const SolveResult* sky) {
    SaveExif exif;
    exif.source = st.SourceExif.get();
    try {
        if (sky) {
            // Over the picture as saved (inverted or not), as the view shows it.
            WorkImage saved = SavedPicture(st.ProcessedImage, invert);
            QImage canvas = saved.wrap();
            QPainter painter(&canvas);
            // Over the sky only: the shooting-data strip under it stays as it is.
            paintSkyOverlay(painter, *sky, picturePlacement(saved.width(), st.WorkHeight));
            painter.end();
            WriteSavedPicture(saved, false, quality, path, exif, exifProblem);
        } else {
            WriteSavedPicture(st.ProcessedImage, invert, quality, path, exif, exifProblem);
        }
    } catch (...) {
        beep();
        throw;
    }
    beep();
}

// Replaces target with a copy of source, atomically, so that a failed copy leaves the old file.
bool copyReplacing(const QString& source, const QString& target, QString* reason) {
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *reason = in.errorString();
        return false;
    }
    *reason = writeOutputFile(target, in.readAll());
    return reason->isEmpty();
}

// The identified sky goes into a saved picture only when the user says so, asked each time it is
// shown over the view: null for a picture without it; false when the user cancelled the save.
bool askSkyInSave(QWidget* parent, const SkyIdentify& sky, const SolveResult** include) {
    *include = nullptr;
    if (!sky.overlayVisible()) return true;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Nocturo"),
                    SkyIdentify::tr("星座線と名前を保存する画像に含めますか？"),
                    QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, parent);
    box.setObjectName(QStringLiteral("SkyInSaveQuestion"));
    box.button(QMessageBox::Yes)->setText(SkyIdentify::tr("含める"));
    box.button(QMessageBox::No)->setText(SkyIdentify::tr("含めない"));
    box.button(QMessageBox::Cancel)->setText(SkyIdentify::tr("キャンセル"));
    box.setDefaultButton(QMessageBox::No);
    box.setEscapeButton(QMessageBox::Cancel);
    const KeepCentredOver keep(&box, parent);
    const int answer = box.exec();
    if (answer == QMessageBox::Yes) *include = sky.solution();
    return answer != QMessageBox::Cancel;
}

}  // namespace

void TForm1::connectSavingHandlers() {
    // The quality goes up to 100: the box shows three digits whole.
    widenToShow(ui->ComboBox4, QStringLiteral("100"));
    // The save button reacts to a press with any mouse button.
    ui->Button3->installEventFilter(this);
}

bool TForm1::filterSavingEvent(QObject* watched, QEvent* event) {
    if (watched != ui->Button3) return false;
    const Qt::MouseButton button = pressedButton(event);
    if (button == Qt::NoButton) return false;
    if (isCommandButton(button)) guarded([this, button] { Button3MouseDown(button); });
    return true;
}

void TForm1::Button3MouseDown(Qt::MouseButton button) {
    st.InvertDisplay = ui->CheckBox1->isChecked() ? 1 : 0;
    const bool invert = st.InvertDisplay == 1;
    const SolveResult* sky = nullptr;
    if (!askSkyInSave(this, *skyIdentify_, &sky)) return;
    if (button == Qt::LeftButton) {
        QFileDialog SavePictureDialog1(this);
        SavePictureDialog1.setObjectName(QStringLiteral("SavePictureDialog1"));
        SavePictureDialog1.setAcceptMode(QFileDialog::AcceptSave);
        SavePictureDialog1.setFileMode(QFileDialog::AnyFile);
        SavePictureDialog1.setOption(QFileDialog::DontUseNativeDialog);
        // Replacing an existing file is not asked about.
        SavePictureDialog1.setOption(QFileDialog::DontConfirmOverwrite);
        SavePictureDialog1.setNameFilter(QStringLiteral("JPG(*.jpg)"));
        if (SavePictureDialog1.exec() != QDialog::Accepted || SavePictureDialog1.selectedFiles().isEmpty()) return;
        st.SaveFileName = SavePictureDialog1.selectedFiles().first();
        if (!QFileInfo(st.SaveFileName).fileName().contains(QLatin1Char('.'))) st.SaveFileName += QStringLiteral(".jpg");
        st.SaveQuality = parseIntOrThrow(ui->ComboBox4->currentText());
        QString exifProblem;
        writeWithBeep(st, invert, st.SaveQuality, st.TempPath2, &exifProblem, sky);
        QString reason;
        const bool copied = copyReplacing(st.TempPath2, st.SaveFileName, &reason);
        if (QFile::exists(st.TempPath1)) QFile::remove(st.TempPath1);
        if (QFile::exists(st.TempPath2)) QFile::remove(st.TempPath2);
        if (copied) RememberSavedPicture();
        if (!copied)
            showErrorMessage(this, tr("画像を保存できませんでした: %1\n%2").arg(st.SaveFileName, reason));
        else if (!exifProblem.isEmpty())
            showErrorMessage(this, exifProblem);
        return;
    }
    st.SaveFileName = st.DefaultSavePath;
    st.SaveQuality = parseIntOrThrow(ui->ComboBox4->currentText());
    // The user's picture folder need not exist on a fresh system; the editor hand-off needs it.
    QDir().mkpath(QFileInfo(st.SaveFileName).absolutePath());
    QString exifProblem;
    writeWithBeep(st, invert, st.SaveQuality, st.SaveFileName, &exifProblem, sky);
    if (!exifProblem.isEmpty()) showErrorMessage(this, exifProblem);
    if (!documentOpener()(st.SaveFileName))
        showErrorMessage(this, tr("保存した画像を開けませんでした: %1").arg(st.SaveFileName));
}

}  // namespace nocturo
