#include "app/star_marks.h"

#include "app/form1.h"
#include "ui_form1.h"

#include <QAction>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace nocturo {

StarMarks::StarMarks(TForm1& form) : QObject(&form), form_(form) {
    action_ = new QAction(tr("星マーク"), &form);
    action_->setObjectName(QStringLiteral("StarMarksAction"));
    action_->setCheckable(true);
    action_->setShortcut(QKeySequence(Qt::Key_M));
    action_->setShortcutContext(Qt::WindowShortcut);
    form.addAction(action_);

    // The free corner of the side panel, left of the help button.
    button_ = new QPushButton(tr("星マーク"), form.ui->Panel1);
    button_->setObjectName(QStringLiteral("StarMarksButton"));
    button_->setCheckable(true);
    button_->setFocusPolicy(Qt::NoFocus);
    button_->setGeometry(9, 9, 64, 22);
    button_->setToolTip(tr("星表の星を丸で囲んで表示します (M)"));
    connect(button_, &QPushButton::clicked, action_, &QAction::toggle);
    connect(action_, &QAction::toggled, this, [this](bool on) { apply(on); });

    label_ = new QLabel(&form);
    label_->setObjectName(QStringLiteral("StarMarksLabel"));
    label_->setStyleSheet(QStringLiteral("QLabel#StarMarksLabel { background-color: silver; padding: 1px 3px; }"));
    label_->hide();
    form.ui->Panel1->installEventFilter(this);
}

StarMarks::~StarMarks() {
    if (worker_.joinable()) worker_.join();
}

void StarMarks::setShown(bool on) { action_->setChecked(on); }

bool StarMarks::isShown() const { return action_->isChecked(); }

void StarMarks::apply(bool on) {
    button_->setChecked(on);
    label_->setVisible(on);
    updateLabel();
    startIfNeeded();
    form_.update();
}

void StarMarks::pictureReplacing(const std::shared_ptr<const WorkImage>& shown) {
    if (running_ != 0) retired_.push_back(shown);
    ++generation_;
    result_.reset();
    updateLabel();
    // The load installs the new picture after this call; its catalogue starts once that is done.
    QTimer::singleShot(0, this, [this] { startIfNeeded(); });
}

void StarMarks::startIfNeeded() {
    const WorkImage& picture = form_.st.SourceImage;
    if (!isShown() || resultFor_ == generation_ || running_ != 0 || picture.isNull()) return;
    if (worker_.joinable()) worker_.join();
    running_ = generation_;
    // The picture without its shooting-data strip, copied on the worker: the view goes on meanwhile.
    const std::uint8_t* bits = picture.bits();
    const std::size_t stride = picture.stride();
    const int width = picture.width();
    const int height = std::min(form_.st.WorkHeight, picture.height());
    worker_ = std::thread([this, bits, stride, width, height, generation = generation_] {
        catalogue::Catalogue result;
        try {
            WorkImage copy(width, height);
            for (int y = 0; y < height; ++y)
                std::memcpy(copy.row(y), bits + stride * static_cast<std::size_t>(y),
                            3 * static_cast<std::size_t>(width));
            result = catalogue::BuildCatalogue(copy);
        } catch (...) {
            // Without memory for it the picture simply has no marks.
        }
        QMetaObject::invokeMethod(
            this, [this, generation, r = std::move(result)]() mutable { finished(generation, std::move(r)); },
            Qt::QueuedConnection);
    });
}

void StarMarks::finished(quint64 generation, catalogue::Catalogue result) {
    if (worker_.joinable()) worker_.join();
    running_ = 0;
    retired_.clear();
    if (generation == generation_) {
        result_ = std::move(result);
        resultFor_ = generation;
        updateLabel();
        form_.update();
    }
    startIfNeeded();  // a newer picture came while this one was catalogued
}

const catalogue::Catalogue* StarMarks::catalogue() const {
    return result_ && resultFor_ == generation_ ? &*result_ : nullptr;
}

void StarMarks::updateLabel() {
    if (!isShown()) return;
    const catalogue::Catalogue* c = catalogue();
    if (!c)
        label_->setText(tr("星表: 計算中…"));
    else if (c->summary.medianFwhm > 0)
        label_->setText(tr("星表: %1 個  FWHM %2 px").arg(c->summary.count).arg(c->summary.medianFwhm, 0, 'f', 1));
    else
        label_->setText(tr("星表: %1 個").arg(c->summary.count));
    label_->adjustSize();
    placeLabel();
}

// Beside the star count: left of the side panel, on the row of Edit1; right of it when the panel
// has been dragged to the window's left edge.
void StarMarks::placeLabel() {
    const QWidget* panel = form_.ui->Panel1;
    int x = panel->x() - label_->width() - 4;
    if (x < 0) x = panel->x() + panel->width() + 4;
    label_->move(x, panel->y() + form_.ui->Edit1->y());
    label_->raise();
}

bool StarMarks::eventFilter(QObject* watched, QEvent* event) {
    if (watched == form_.ui->Panel1 && (event->type() == QEvent::Move || event->type() == QEvent::Resize)) placeLabel();
    return false;
}

QColor StarMarks::markColour() { return QColor(0, 255, 0); }

double StarMarks::markRadius(double fwhm, double viewScale) { return std::clamp(2.0 * fwhm * viewScale, 5.0, 60.0); }

void StarMarks::paint(QPainter& painter) const {
    const catalogue::Catalogue* c = catalogue();
    const ViewState& v = form_.st.View;
    if (!isShown() || !c || v.ViewScale <= 0.0f) return;
    painter.save();
    painter.setClipRect(QRect(v.ViewOriginX + v.ViewDestLeft, v.ViewOriginY + v.ViewDestTop, v.DispW, v.DispH));
    painter.setRenderHint(QPainter::Antialiasing, false);
    QPen pen(markColour(), 1);
    pen.setCosmetic(true);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Picture point x (pixel centres at whole numbers) lies at the middle of the display pixels the
    // stretch gives its pixel: s (x - left) + 0.5 from the drawn picture's corner.
    const double s = v.ViewScale;
    const double left = v.ShownSrcLeft, top = v.ShownSrcTop;
    const double x0 = v.ViewOriginX + v.ViewDestLeft + 0.5, y0 = v.ViewOriginY + v.ViewDestTop + 0.5;
    for (const catalogue::CatalogueStar& star : c->stars) {
        const double r = markRadius(star.fwhm, s);
        if (star.x < left - r / s || star.x > left + v.ViewSrcWidth + r / s) continue;
        if (star.y < top - r / s || star.y > top + v.ViewSrcHeight + r / s) continue;
        painter.drawEllipse(QPointF(x0 + s * (star.x - left), y0 + s * (star.y - top)), r, r);
    }
    painter.restore();
}

}  // namespace nocturo
