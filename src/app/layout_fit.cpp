#include "app/layout_fit.h"

#include <QComboBox>
#include <QEvent>
#include <QLineEdit>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QWidget>

namespace nocturo {

void centreOver(QWidget* dialog, QWidget* owner) {
    if (!dialog || !owner) return;
    const QPoint centre = owner->window()->frameGeometry().center();
    // move() places the frame's corner; before the first showing the frame is the client area.
    const QSize frame = dialog->frameGeometry().size();
    dialog->move(centre - QPoint(frame.width() / 2, frame.height() / 2));
}

void widenToShow(QComboBox* box, const QString& text) {
    QLineEdit* edit = box->lineEdit();
    if (!edit) return;
    QStyleOptionComboBox option;
    option.initFrom(box);
    option.editable = true;
    const QRect field = box->style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, box);
    // A line edit keeps 2 pixels beside its text on each side, and one more for the cursor.
    const QMargins margins = edit->contentsMargins() + edit->textMargins();
    const int needed = edit->fontMetrics().horizontalAdvance(text) + margins.left() + margins.right() + 2 * 2 + 1;
    // Grown on both sides alike, so that it keeps its place between its neighbours.
    const int lacking = needed - field.width();
    if (lacking > 0) box->setGeometry(box->x() - lacking / 2, box->y(), box->width() + lacking, box->height());
}

KeepCentredOver::KeepCentredOver(QWidget* dialog, QWidget* owner)
    : dialog_(dialog), owner_(owner ? owner->window() : nullptr) {
    if (owner_) owner_->installEventFilter(this);
}

bool KeepCentredOver::eventFilter(QObject* watched, QEvent* event) {
    if (watched == owner_ && (event->type() == QEvent::Resize || event->type() == QEvent::Move) && dialog_->isVisible())
        centreOver(dialog_, owner_);
    return false;
}

}  // namespace nocturo
