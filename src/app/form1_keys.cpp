// The keys that users of other picture viewers reach for, and the view's context menu that lists
// them. Every key runs the handler of its button's left click, so that a key and a click can never
// do different things; a key whose button is hidden (save and revert before any processing) does
// nothing, as there is nothing to click.
#include "app/error_boundary.h"
#include "app/form1.h"
#include "app/sky_identify.h"
#include "ui_form1.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QShortcut>

#include <functional>

namespace nocturo {

namespace {

// The key of the draw, shown in its button's hint.
constexpr QKeyCombination kDrawKey = Qt::Key_D;

// The platform's keys for a standard command, and the usual one where the platform has none (a
// desktop without a Quit key) or another; each key once, as a key given twice would be ambiguous.
QList<QKeySequence> standardKeys(QKeySequence::StandardKey command, const QKeySequence& usual) {
    QList<QKeySequence> keys = QKeySequence::keyBindings(command);
    if (!keys.contains(usual)) keys << usual;
    return keys;
}

}  // namespace

void TForm1::connectKeyHandlers() {
    // The button is there to be clicked: shown in the side panel's present layout and enabled.
    const auto present = [this](QWidget* button) { return button->isVisibleTo(this) && button->isEnabled(); };
    struct Command {
        QString text;
        QList<QKeySequence> keys;
        std::function<void()> run;
        QWidget* button;  // whose presence the key needs; null for none
    };
    const Command commands[] = {
        {tr("画像を開く"), standardKeys(QKeySequence::Open, Qt::CTRL | Qt::Key_O),
         [this] { Button1MouseDown(Qt::LeftButton); }, ui->Button1},
        {tr("保存"), standardKeys(QKeySequence::Save, Qt::CTRL | Qt::Key_S),
         [this] { Button3MouseDown(Qt::LeftButton); }, ui->Button3},
        {tr("全画面描画"), {kDrawKey}, [this] { Button2MouseDown(Qt::LeftButton); }, ui->Button2},
        {tr("原画に戻す"), {QKeySequence(Qt::CTRL | Qt::Key_Z)}, [this] { Button12Click(); }, ui->Button12},
        {tr("拡大"), standardKeys(QKeySequence::ZoomIn, Qt::CTRL | Qt::Key_Plus) << Qt::Key_Plus << Qt::Key_Equal,
         [this] { Button10Click(); }, ui->Button10},
        {tr("縮小"), standardKeys(QKeySequence::ZoomOut, Qt::CTRL | Qt::Key_Minus) << Qt::Key_Minus,
         [this] { Button9Click(); }, ui->Button9},
        {tr("全画面表示"), {Qt::Key_F, QKeySequence(Qt::CTRL | Qt::Key_0)}, [this] { Button8Click(); }, ui->Button8},
        {tr("倍率１"), {QKeySequence(Qt::CTRL | Qt::Key_1)}, [this] { Button6Click(); }, ui->Button6},
        {tr("次の画像"), {Qt::Key_PageDown}, [this] { StepInFolder(+1); }, nullptr},
        {tr("前の画像"), {Qt::Key_PageUp}, [this] { StepInFolder(-1); }, nullptr},
        {tr("ヘルプ"), standardKeys(QKeySequence::HelpContents, Qt::Key_F1), [this] { Panel9Click(); }, nullptr},
        {tr("終了"), standardKeys(QKeySequence::Quit, Qt::CTRL | Qt::Key_Q), [this] { close(); }, nullptr},
    };
    for (const Command& c : commands) {
        auto* action = new QAction(c.text, this);
        action->setShortcuts(c.keys);
        action->setShortcutContext(Qt::WindowShortcut);
        action->setProperty("button", QVariant::fromValue<QObject*>(c.button));
        addAction(action);
        keyActions_ << action;
        connectGuarded(action, &QAction::triggered, this, [run = c.run, button = c.button, present] {
            if (!button || present(button)) run();
        });
    }

    // Space and Backspace page through the folder while the whole picture is in view; on a
    // magnified picture they do nothing (a viewer would scroll there).
    const auto fittedStep = [this](int step) {
        if (st.ZoomFactor == 1.0f) StepInFolder(step);
    };
    // A focused check box or radio button keeps Space, the key that toggles it for keyboard users
    // (the push buttons have their own keys above).
    connectGuarded(new QShortcut(Qt::Key_Space, this), &QShortcut::activated, this, [fittedStep] {
        QWidget* focus = QApplication::focusWidget();
        auto* toggle = qobject_cast<QAbstractButton*>(focus);
        if (toggle && toggle->isCheckable() && !qobject_cast<QPushButton*>(focus))
            toggle->click();
        else
            fittedStep(+1);
    });
    connectGuarded(new QShortcut(Qt::Key_Backspace, this), &QShortcut::activated, this,
                   [fittedStep] { fittedStep(-1); });

    // The draw button's hint names its key.
    ui->Button2->setToolTip(
        tr("上記条件で描画します（%1 キー）").arg(QKeySequence(kDrawKey).toString(QKeySequence::NativeText)));
    // The view takes the right click without a drag (a right drag pans or, with Shift, restores).
    installEventFilter(this);
}

bool TForm1::filterKeysEvent(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The value boxes keep the keys they edit with: their edit field already claims typing (digits,
    // signs, letters, Backspace, Space), and Page Up / Page Down move through their lists.
    if (type == QEvent::ShortcutOverride) {
        const auto* box = qobject_cast<const QComboBox*>(watched);
        if (!box || box->parentWidget() != ui->Panel1) return false;
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_PageUp || key->key() == Qt::Key_PageDown) key->accept();
        return false;
    }
    if (watched != this) return false;
    if (type == QEvent::ContextMenu) {
        auto* menu = static_cast<QContextMenuEvent*>(event);
        // From the keyboard (the menu key, Shift+F10); the mouse's own comes from the release below.
        if (menu->reason() == QContextMenuEvent::Keyboard) {
            guarded([this] { ShowViewMenu(mapToGlobal(rect().center())); });
            return true;
        }
        return menu->reason() == QContextMenuEvent::Mouse;
    }
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonRelease) return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::RightButton || (mouse->modifiers() & Qt::ShiftModifier)) {
        if (type == QEvent::MouseButtonPress) viewMenuPress_ = QPoint(-1, -1);
        return false;
    }
    const QPoint p = mouse->position().toPoint();
    if (type == QEvent::MouseButtonPress) {
        viewMenuPress_ = p;
        return false;
    }
    const bool click =
        viewMenuPress_.x() >= 0 && (p - viewMenuPress_).manhattanLength() < QApplication::startDragDistance();
    viewMenuPress_ = QPoint(-1, -1);
    // The release runs its own handler first (it ends the pan anchor); the menu opens after it.
    if (click) {
        const QPoint global = mouse->globalPosition().toPoint();
        QMetaObject::invokeMethod(
            this, [this, global] { guarded([this, global] { ShowViewMenu(global); }); }, Qt::QueuedConnection);
    }
    return false;
}

void TForm1::ShowViewMenu(const QPoint& globalPos) {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("ViewMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // In groups: the picture and the draw, the zoom, the folder, help and quitting.
    for (int i = 0; i < keyActions_.size(); ++i) {
        if (i == 4 || i == 8 || i == 10) menu->addSeparator();
        menu->addAction(keyActions_[i]);
    }
    menu->addSeparator();
    menu->addAction(darkSurroundAction_);
    menu->addAction(askBeforeCloseAction_);
    menu->addSeparator();
    menu->addAction(skyIdentify_->identifyAction());
    menu->addAction(skyIdentify_->overlayAction());
    // A command whose button is not there now is greyed out while the menu is open; its key
    // works again once the button is back.
    QList<QAction*> greyed;
    for (QAction* action : keyActions_) {
        auto* button = qobject_cast<QWidget*>(action->property("button").value<QObject*>());
        if (button && !(button->isVisibleTo(this) && button->isEnabled())) greyed << action;
    }
    for (QAction* action : greyed) action->setEnabled(false);
    connect(menu, &QMenu::aboutToHide, this, [greyed] {
        for (QAction* action : greyed) action->setEnabled(true);
    });
    menu->popup(globalPos);
}

}  // namespace nocturo
