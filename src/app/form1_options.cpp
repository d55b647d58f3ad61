// Two options of the main window, both off unless the user switches them on (the view's context
// menu; B for the surround), and kept in the settings: a dark surround around the picture for eyes
// used to the night sky, and a question before closing over processing that no save has written.
#include "app/error_boundary.h"
#include "app/form1.h"
#include "app/layout_fit.h"
#include "ui_form1.h"

#include <QAction>
#include <QMessageBox>
#include <QPushButton>

namespace nocturo {

namespace {

// The dark surround: a near-black grey, dark enough for adapted eyes, yet apart from a black sky.
constexpr ColorValue kDarkSurround = 0x181818;
// The position readout drawn on the surround.
const QColor kReadoutOnDark(200, 200, 200);

QColor toQColor(ColorValue c) { return QColor(colorRed(c), colorGreen(c), colorBlue(c)); }

// What the processed picture holds, cheap to compare: its size and every pixel.
std::size_t pictureFingerprint(const WorkImage& image) {
    std::size_t hash = qHashMulti(0, image.width(), image.height());
    const auto rowBytes = static_cast<std::size_t>(image.width()) * 3;
    for (int y = 0; y < image.height(); ++y) hash = qHashBits(image.row(y), rowBytes, hash);
    return hash;
}

}  // namespace

void TForm1::connectOptionHandlers() {
    darkSurroundAction_ = new QAction(tr("暗い背景で表示"), this);
    darkSurroundAction_->setCheckable(true);
    darkSurroundAction_->setShortcut(Qt::Key_B);
    darkSurroundAction_->setShortcutContext(Qt::WindowShortcut);
    addAction(darkSurroundAction_);
    connectGuarded(darkSurroundAction_, &QAction::toggled, this, [this](bool on) { SetDarkSurround(on); });

    askBeforeCloseAction_ = new QAction(tr("未保存の描画があるとき終了前に確認する"), this);
    askBeforeCloseAction_->setCheckable(true);
    connectGuarded(askBeforeCloseAction_, &QAction::toggled, this, [this](bool on) { SetAskBeforeClose(on); });
}

void TForm1::applyWindowOptions() {
    SetDarkSurround(st.Settings.SettingDarkSurround > 0);
    SetAskBeforeClose(st.Settings.SettingAskBeforeClose > 0);
}

ColorValue TForm1::surroundColor() const { return st.DarkSurround > 0 ? kDarkSurround : kWhite; }

void TForm1::SetDarkSurround(bool on) {
    st.DarkSurround = on ? 1 : 0;
    const QSignalBlocker quiet(darkSurroundAction_);
    darkSurroundAction_->setChecked(on);
    // The window behind the view and the button bar over it; the side panel keeps its colours.
    QPalette window = palette();
    window.setColor(QPalette::Window, toQColor(surroundColor()));
    setPalette(window);
    ui->Panel8->setStyleSheet(
        QStringLiteral("QFrame#Panel8 { background-color: %1; }").arg(toQColor(surroundColor()).name()));
    QPalette readout = ui->Label6->palette();
    readout.setColor(QPalette::WindowText, on ? kReadoutOnDark : QColor(Qt::black));
    ui->Label6->setPalette(readout);
    RedrawView();
}

void TForm1::SetAskBeforeClose(bool on) {
    st.AskBeforeClose = on ? 1 : 0;
    const QSignalBlocker quiet(askBeforeCloseAction_);
    askBeforeCloseAction_->setChecked(on);
}

bool TForm1::HasUnsavedProcessing() const {
    // Loading and reverting leave nothing processed; a save remembers what it wrote.
    if (st.ProcessState == 1 || st.ProcessedImage.isNull()) return false;
    return st.SavedPictureFingerprint != pictureFingerprint(st.ProcessedImage);
}

void TForm1::RememberSavedPicture() { st.SavedPictureFingerprint = pictureFingerprint(st.ProcessedImage); }

bool TForm1::ConfirmClose() {
    if (st.AskBeforeClose <= 0 || !HasUnsavedProcessing()) return true;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Nocturo"),
                    tr("描画した画像が保存されていません。\n終了する前に保存しますか？"),
                    QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel, this);
    box.setObjectName(QStringLiteral("CloseQuestion"));
    box.button(QMessageBox::Save)->setText(tr("保存"));
    box.button(QMessageBox::Discard)->setText(tr("破棄"));
    box.button(QMessageBox::Cancel)->setText(tr("キャンセル"));
    box.setDefaultButton(QMessageBox::Save);
    box.setEscapeButton(QMessageBox::Cancel);
    const KeepCentredOver keep(&box, this);
    switch (box.exec()) {
    case QMessageBox::Save:
        // As the save button's left click; a save dialog cancelled or a save that failed keeps
        // the window open with the picture.
        Button3MouseDown(Qt::LeftButton);
        return !HasUnsavedProcessing();
    case QMessageBox::Discard: return true;
    default: return false;
    }
}

}  // namespace nocturo
