// The main window's mouse gestures on the picture: the position readout and the hint, the pan of
// a magnified picture, and the Shift-drag range draw and restore with its band.
#include "app/form1.h"
#include "app/mouse_press.h"
#include "extract/processing.h"
#include "ui_form1.h"
#include "viewer/view_navigation.h"

#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace nocturo {

namespace {

// Any negative value means no pan anchor: the move handler pans only when both anchors are above
// -1.
constexpr int kNoAnchor = -10;

// High is applied before low, so an empty range gives low: value 5 with low 0 and high -1 becomes
// -1, then 0.
int clampTo(int value, int low, int high) {
    if (value > high) value = high;
    if (value < low) value = low;
    return value;
}

// The band's outline through both corner points, with one pixel to spare for the pen.
QRect bandArea(int x1, int y1, int x2, int y2) {
    return QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2)))
        .adjusted(-1, -1, 1, 1);
}

// Shows the button bar and forgets the pan anchor however the release handler ends.
struct ReleaseEnd {
    TForm1& form;
    ~ReleaseEnd() {
        form.ui->Panel8->show();
        form.st.PanAnchorX = kNoAnchor;
        form.st.PanAnchorY = kNoAnchor;
    }
};

}  // namespace

// The event is accepted before the button check, so even an ignored extra button goes no further.
void TForm1::mousePressEvent(QMouseEvent* event) {
    const Qt::MouseButton button = event->button();
    event->accept();
    // The extra buttons of a mouse start no gesture.
    if (!isCommandButton(button)) return;
    const Qt::KeyboardModifiers shift = event->modifiers();
    const QPoint p = event->position().toPoint();
    guarded([this, button, shift, p] { FormMouseDown(button, shift, p.x(), p.y()); });
}

// Moves have no button filter: the readout and hint follow the pointer whether a button is held or
// not.
void TForm1::mouseMoveEvent(QMouseEvent* event) {
    const Qt::KeyboardModifiers shift = event->modifiers();
    const QPoint p = event->position().toPoint();
    guarded([this, shift, p] { FormMouseMove(shift, p.x(), p.y()); });
    event->accept();
}

void TForm1::mouseReleaseEvent(QMouseEvent* event) {
    const Qt::MouseButton button = event->button();
    event->accept();
    if (!isCommandButton(button)) return;
    const Qt::KeyboardModifiers shift = event->modifiers();
    const QPoint p = event->position().toPoint();
    guarded([this, button, shift, p] { FormMouseUp(button, shift, p.x(), p.y()); });
}

// Without Shift the press only records the pan anchor; with Shift it starts a zero-size band at
// the pointer and hides the button bar, which ReleaseEnd shows again.
void TForm1::FormMouseDown(Qt::MouseButton, Qt::KeyboardModifiers shift, int X, int Y) {
    if (!(shift & Qt::ShiftModifier)) {
        st.PanAnchorX = X;
        st.PanAnchorY = Y;
        return;
    }
    st.BandStartX = st.BandEndX = X;
    st.BandStartY = st.BandEndY = Y;
    st.BandActive = true;
    update(bandArea(st.BandStartX, st.BandStartY, st.BandEndX, st.BandEndY));
    ui->Panel8->hide();
}

void TForm1::FormMouseMove(Qt::KeyboardModifiers shift, int X, int Y) {
    ViewState& v = st.View;
    const int W = v.ViewImageWidth, H = v.ViewImageHeight;
    // The pointer may lie outside the picture, so the readout is clamped to its last column and
    // row.
    const int px = clampTo(PictureColumnAt(v, X), 0, W - 1);
    const int py = clampTo(PictureRowAt(v, Y), 0, H - 1);
    // The spaces after の and 描画 are ideographic ones (U+3000), part of the Japanese text.
    ui->Label6->setText(tr("原画の　X=") + QString::number(px) + QStringLiteral("   Y=") +
                        QString::number(py));
    ui->Label6->adjustSize();
    ui->ListBox1->hide();

    // While Shift is held only the band follows the pointer: no pan and no hint.
    if (shift & Qt::ShiftModifier) {
        if (st.BandActive) {
            // The old outline's area is repainted before the end point moves, so the previous band
            // is erased before the new one is drawn.
            update(bandArea(st.BandStartX, st.BandStartY, st.BandEndX, st.BandEndY));
            st.BandEndX = X;
            st.BandEndY = Y;
            update(bandArea(st.BandStartX, st.BandStartY, st.BandEndX, st.BandEndY));
        }
        return;
    }

    // Panning needs an anchor from a plain press and a magnified view; the release resets the
    // anchor.
    if (st.PanAnchorX > -1 && st.PanAnchorY > -1 && st.ZoomFactor > 1.0f) {
        PanShownRegion(v, st.PanAnchorX, st.PanAnchorY, X, Y);
        DrawShownRegion();
        PlaceNavigatorFrame();
    }

    const int CH = height();
    // The hint appears only more than 50 pixels inside the top, bottom and left edges and left of
    // HintRightLimit.
    if (X < st.HintRightLimit && X > 50 && Y > 50 && Y < CH - 50) {
        QString text = v.ViewScale > 1.0f ? tr("左ドラッグで移動    /   ") : QString();
        text += tr(" マウスホイールで拡大or縮小   /    Shift + 左でラッグでドラッグ範囲描画　 /    "
                   "Shift + 右ドラッグでドラッグ範囲原画復元  ");
        QLabel* label7 = ui->Label7;
        label7->setText(text);
        label7->adjustSize();
        // The hint is centred in the space left of HintRightLimit: a limit of 800 and a width of
        // 500 give 150; a wider label is held at 10.
        int L = static_cast<int>(std::trunc((st.HintRightLimit - label7->width()) / 2.0));
        if (L < 10) L = 10;
        const QLabel* label6 = ui->Label6;
        // A hint that would reach within 10 pixels of the readout's right edge moves to the
        // bottom.
        const int top = L < label6->x() + label6->width() + 10 ? CH - 18 : 3;
        label7->move(L, top);
        label7->show();
    } else {
        ui->Label7->hide();
    }
}

void TForm1::FormMouseUp(Qt::MouseButton button, Qt::KeyboardModifiers shift, int X, int Y) {
    const ReleaseEnd end{*this};
    // Without a band the release ends a pan, and the shown region is committed.
    if (!st.BandActive) {
        CommitShownRegion(st.View);
        return;
    }
    st.BandActive = false;
    update(bandArea(st.BandStartX, st.BandStartY, st.BandEndX, st.BandEndY));
    // Releasing Shift before the button drops the range; only the outline is erased.
    if (!(shift & Qt::ShiftModifier)) return;

    // The range runs to the release point, not to the band's last drawn end.
    const int left = std::min(st.BandStartX, X), right = std::max(st.BandStartX, X);
    const int top = std::min(st.BandStartY, Y), bottom = std::max(st.BandStartY, Y);
    // Rows are clamped above the shooting-data strip, so a range never reaches into it.
    const int strip = st.ShotDataStrip > 0 ? kShotDataStripRows : 0;
    const ViewState& v = st.View;
    const int W = v.ViewImageWidth, H = v.ViewImageHeight;
    const int pl = clampTo(PictureColumnAt(v, left), 0, W - 1);
    const int pr = clampTo(PictureColumnAt(v, right), 0, W - 1);
    const int pt = clampTo(PictureRowAt(v, top), 0, H - strip - 1);
    const int pb = clampTo(PictureRowAt(v, bottom), 0, H - strip - 1);
    st.Proc = rangeRect(pl, pt, pr, pb);
    clearMarks(st.MarkImage, st.Proc);
    // Ranges of two pixels or less either way are ignored; a left drag processes, the other
    // command button restores.
    if (st.Proc.ProcWidth > 2 && st.Proc.ProcHeight > 2) {
        if (button == Qt::LeftButton)
            ProcessRectangle();
        else
            RestoreRectangle();
    }
}


}  // namespace nocturo
