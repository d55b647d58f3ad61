#include "app/sky_identify.h"

#include "app/error_boundary.h"
#include "app/form1.h"
#include "app/sky_overlay.h"
#include "common/error_text.h"
#include "ui_form1.h"

#include <QAction>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstring>

namespace nocturo {

namespace {

// The list's items that carry the field's figures, told apart from the shooting data's.
constexpr int kFieldLineRole = Qt::UserRole + 25;
// The height of one list line, as the load sizes the list.
constexpr int kListLineHeight = 13;

}  // namespace

SkyIdentify::SkyIdentify(TForm1& form) : QObject(&form), form_(form) {
    identifyAction_ = new QAction(tr("星空を同定"), &form);
    identifyAction_->setObjectName(QStringLiteral("IdentifySkyAction"));
    identifyAction_->setShortcut(QKeySequence(Qt::Key_I));
    identifyAction_->setShortcutContext(Qt::WindowShortcut);
    form.addAction(identifyAction_);
    connectGuarded(identifyAction_, &QAction::triggered, &form, [this] { trigger(); });

    overlayAction_ = new QAction(tr("星座線と名前"), &form);
    overlayAction_->setObjectName(QStringLiteral("SkyOverlayAction"));
    overlayAction_->setCheckable(true);
    overlayAction_->setChecked(true);
    overlayAction_->setShortcut(QKeySequence(Qt::Key_L));
    overlayAction_->setShortcutContext(Qt::WindowShortcut);
    form.addAction(overlayAction_);
    connect(overlayAction_, &QAction::toggled, this, [this](bool on) { applyShown(on); });

    // The bar over the view, after the zoom buttons: the command and its overlay's toggle.
    QWidget* bar = form.ui->Panel8;
    identifyButton_ = new QPushButton(tr("星空を同定"), bar);
    identifyButton_->setObjectName(QStringLiteral("IdentifySkyButton"));
    identifyButton_->setFocusPolicy(Qt::NoFocus);
    // Wide enough for either caption it shows in the language in use ("Stop identifying" in English).
    const QFontMetrics metrics(identifyButton_->font());
    const int identifyWidth = std::max(
        {76, metrics.horizontalAdvance(tr("星空を同定")) + 12, metrics.horizontalAdvance(tr("同定を中止")) + 12});
    identifyButton_->setGeometry(272, 3, identifyWidth, 22);
    identifyButton_->setToolTip(tr("写っている星空を星表と照合し、星座線と星の名前を重ねて表示します (I)"));
    connect(identifyButton_, &QPushButton::clicked, identifyAction_, &QAction::trigger);
    overlayButton_ = new QPushButton(tr("星座線"), bar);
    overlayButton_->setObjectName(QStringLiteral("SkyOverlayButton"));
    overlayButton_->setCheckable(true);
    overlayButton_->setChecked(true);
    overlayButton_->setFocusPolicy(Qt::NoFocus);
    overlayButton_->setGeometry(identifyButton_->geometry().right() + 2, 3, 50, 22);
    overlayButton_->setToolTip(tr("同定した星空の星座線と名前の表示を切り替えます (L)"));
    connect(overlayButton_, &QPushButton::clicked, overlayAction_, &QAction::toggle);
    bar->resize(overlayButton_->geometry().right() + 6, bar->height());

    label_ = new QLabel(&form);
    label_->setObjectName(QStringLiteral("IdentifySkyLabel"));
    label_->setStyleSheet(QStringLiteral("QLabel#IdentifySkyLabel { background-color: silver; padding: 1px 3px; }"));
    label_->hide();
    clock_ = new QTimer(this);
    clock_->setInterval(250);
    connect(clock_, &QTimer::timeout, this, [this] { updateStatus(); });
}

SkyIdentify::~SkyIdentify() {
    cancel_ = true;
    if (worker_.joinable()) worker_.join();
}

void SkyIdentify::setShown(bool on) { overlayAction_->setChecked(on); }

bool SkyIdentify::isShown() const { return overlayAction_->isChecked(); }

void SkyIdentify::applyShown(bool on) {
    overlayButton_->setChecked(on);
    form_.update();
}

void SkyIdentify::trigger() {
    // A second press while a run is in work stops it: the button says so meanwhile.
    if (running_ == generation_)
        cancel();
    else
        start();
}

void SkyIdentify::cancel() {
    if (running_ == 0) return;
    cancel_ = true;
    startWhenIdle_ = false;
}

void SkyIdentify::start() {
    const WorkImage& picture = form_.st.SourceImage;
    if (picture.isNull()) return;
    if (running_ != 0) {
        // A cancelled run of a replaced picture is still ending; this picture's starts after it.
        startWhenIdle_ = true;
        return;
    }
    if (worker_.joinable()) worker_.join();
    result_.reset();
    showFieldLines();
    form_.update();
    running_ = generation_;
    cancel_ = false;
    step_.clear();
    elapsed_.start();
    identifyButton_->setText(tr("同定を中止"));
    label_->show();
    updateStatus();
    clock_->start();

    // The picture as loaded, without its shooting-data strip, copied on the worker (the view goes on
    // meanwhile); the hints come from its EXIF optics, else its shooting data.
    const std::uint8_t* bits = picture.bits();
    const std::size_t stride = picture.stride();
    const int width = picture.width();
    const int height = std::min(form_.st.WorkHeight, picture.height());
    const SolveHints hints = hintsForPicture(form_.st.SourceOptics, form_.st.Shot, width, height);
    worker_ = std::thread([this, bits, stride, width, height, hints, options = options_, generation = generation_] {
        SolveResult result;
        try {
            WorkImage copy(width, height);
            for (int y = 0; y < height; ++y)
                std::memcpy(copy.row(y), bits + stride * static_cast<std::size_t>(y),
                            3 * static_cast<std::size_t>(width));
            const auto progress = [this](const QString& text) {
                QMetaObject::invokeMethod(
                    this, [this, text] { step_ = text; }, Qt::QueuedConnection);
            };
            result = solvePicture(copy, hints, options, &cancel_, progress);
        } catch (...) {
            result.error = exceptionText(std::current_exception());
        }
        QMetaObject::invokeMethod(
            this, [this, generation, r = std::move(result)]() mutable { finished(generation, std::move(r)); },
            Qt::QueuedConnection);
    });
}

void SkyIdentify::finished(quint64 generation, SolveResult result) {
    if (worker_.joinable()) worker_.join();
    const bool cancelled = cancel_.exchange(false);
    running_ = 0;
    retired_.clear();
    clock_->stop();
    label_->hide();
    identifyButton_->setText(tr("星空を同定"));
    if (generation == generation_ && !cancelled) {
        if (result.solved) {
            adopt(std::move(result));
        } else {
            showErrorMessage(&form_, tr("星空を同定できません: %1").arg(result.error));
        }
    }
    if (startWhenIdle_) {
        startWhenIdle_ = false;
        start();
    }
}

void SkyIdentify::adopt(SolveResult result) {
    result_ = std::move(result);
    showFieldLines();
    form_.update();
}

void SkyIdentify::pictureReplacing(const std::shared_ptr<const WorkImage>& shown) {
    if (running_ != 0) {
        retired_.push_back(shown);
        cancel_ = true;
    }
    startWhenIdle_ = false;
    ++generation_;
    result_.reset();
}

void SkyIdentify::updateStatus() {
    const int seconds = static_cast<int>(elapsed_.elapsed() / 1000);
    QString text = tr("星空を同定中… %1 / %2 秒").arg(seconds).arg(options_.timeoutSeconds);
    if (!step_.isEmpty()) text += QStringLiteral("  ") + step_;
    label_->setText(text);
    label_->adjustSize();
    // Under the bar of buttons over the view.
    const QWidget* bar = form_.ui->Panel8;
    label_->move(bar->x() + identifyButton_->x(), bar->y() + bar->height() + 2);
    label_->raise();
}

// The field's figures at the end of the shooting-data list, replacing those of an earlier run; the
// list grows by their lines.
void SkyIdentify::showFieldLines() {
    QListWidget* list = form_.ui->ListBox1;
    int removed = 0;
    for (int i = list->count() - 1; i >= 0; --i)
        if (list->item(i)->data(kFieldLineRole).toBool()) {
            delete list->takeItem(i);
            ++removed;
        }
    const QStringList lines = result_ ? fieldLines(result_->field) : QStringList();
    for (const QString& line : lines) {
        auto* item = new QListWidgetItem(line, list);
        item->setData(kFieldLineRole, true);
    }
    const int grown = static_cast<int>(lines.size()) - removed;
    if (grown != 0) list->resize(list->width(), list->height() + grown * kListLineHeight);
}

void SkyIdentify::paint(QPainter& painter) const {
    if (!overlayVisible()) return;
    paintSkyOverlay(painter, *result_, viewPlacement(form_.st.View, form_.st.WorkHeight));
}

}  // namespace nocturo
