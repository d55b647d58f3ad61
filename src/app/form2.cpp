/*
 * The image-size dialog's behaviour: the first button accepts, the second rejects, and both radio
 * buttons run one step that enables the long-side label and box only while RadioButton1 is
 * unchecked. showCentredOver centres the dialog over its owner, then runs it modally and returns
 * exec's result.
 */
#include "app/form2.h"

#include "app/english_layout.h"
#include "app/layout_fit.h"
#include "app/error_boundary.h"

#include "ui_form2.h"

namespace nocturo {

TForm2::TForm2(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TForm2>()) {
    ui->setupUi(this);
    fitEnglishCaptions(*ui);
    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::accept);
    connectGuarded(ui->Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connectChecked(ui->RadioButton1, this, [this] { RadioButton1Click(); });
    connectChecked(ui->RadioButton2, this, [this] { RadioButton2Click(); });
}

TForm2::~TForm2() = default;

void TForm2::RadioButton1Click() {
    const bool enable = !ui->RadioButton1->isChecked();
    ui->Label1->setEnabled(enable);
    ui->Label2->setEnabled(enable);
    ui->ComboBox1->setEnabled(enable);
}

void TForm2::RadioButton2Click() { RadioButton1Click(); }

void TForm2::Button2Click() { reject(); }

int TForm2::showCentredOver(QWidget* owner) {
    centreOver(this, owner);
    // Held for the whole of exec, so its effect ends when the dialog closes.
    const KeepCentredOver keep(this, owner);
    return exec();
}

}  // namespace nocturo
