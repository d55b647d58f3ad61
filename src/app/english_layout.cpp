#include "app/english_layout.h"

#include "common/interface_language.h"
#include "ui_form1.h"
#include "ui_form2.h"
#include "ui_form3.h"

#include <initializer_list>
#include <utility>

namespace nocturo {

namespace {

using Placement = std::pair<QWidget*, QRect>;

void place(std::initializer_list<Placement> placements) {
    if (currentLanguage() != UiLanguage::English) return;
    for (const auto& [widget, rect] : placements) widget->setGeometry(rect);
}

}  // namespace

void fitEnglishCaptions(Ui::TForm1& ui) {
    // The side panel (145 px wide): the value labels take the room left of their boxes, which move
    // right and give up a few pixels that three digits and a sign do not need.
    place({
        {ui.Label1, QRect(6, 218, 74, 13)},
        {ui.ComboBox1, QRect(84, 214, 52, 21)},
        {ui.Label2, QRect(6, 239, 74, 13)},
        {ui.ComboBox2, QRect(84, 235, 52, 21)},
        {ui.Label3, QRect(6, 261, 74, 13)},
        {ui.ComboBox3, QRect(84, 256, 52, 21)},
        {ui.CheckBox2, QRect(8, 280, 130, 17)},
        {ui.Label8, QRect(8, 424, 64, 13)},
        {ui.Edit1, QRect(74, 421, 57, 21)},
        {ui.RadioButton3, QRect(5, 18, 58, 17)},
        {ui.RadioButton4, QRect(66, 17, 52, 17)},
        {ui.CheckBox1, QRect(66, 36, 52, 17)},
        // The quality box grows by a few pixels on each side to show "100" (form1_saving).
        {ui.Label5, QRect(4, 517, 40, 13)},
        {ui.ComboBox4, QRect(50, 513, 41, 21)},
        {ui.Button3, QRect(97, 511, 41, 25)},
        // The shooting-data list: "Date: 2024/08/10 22:48:30" is wider than "日時:…" (it keeps its
        // place left of the side panel, form1_view).
        {ui.ListBox1, QRect(407, 41, 189, 120)},
    });
}

void fitEnglishCaptions(Ui::TForm2& ui) { place({{ui.CheckBox1, QRect(40, 143, 205, 17)}}); }

void fitEnglishCaptions(Ui::TForm3& ui) {
    place({
        {ui.Button4, QRect(257, 8, 52, 25)},
        // The line under the buttons that says no program is registered yet.
        {ui.Label1, QRect(24, 238, 321, 13)},
    });
}

}  // namespace nocturo
