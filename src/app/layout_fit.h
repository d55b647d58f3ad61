// Where the designed layout falls short on a desktop: dialogs stay centred over their window while
// the window manager still places it (it maximises the main window after a start-up dialog may
// have come up), and an edit box is made wide enough for the text it must show.
#pragma once

#include <QObject>
#include <QString>

class QComboBox;
class QWidget;

namespace nocturo {

// Moves dialog so that its centre is the centre of owner's frame.
void centreOver(QWidget* dialog, QWidget* owner);

// Widens an editable combo box, when its edit part is too narrow for text in its font and style,
// by what the edit part lacks, half of it to each side; a box wide enough keeps its geometry.
void widenToShow(QComboBox* box, const QString& text);

// While it lives, centres dialog over owner's window again whenever that window moves or changes
// size while dialog is shown. Put one beside the dialog's exec().
class KeepCentredOver : public QObject {
public:
    KeepCentredOver(QWidget* dialog, QWidget* owner);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* dialog_;
    QWidget* owner_;
};

}  // namespace nocturo
