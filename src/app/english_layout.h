// The windows were laid out around their Japanese captions, and English ones run longer. Where an
// English caption needs it, and only while English is shown, its control is widened and a
// neighbour in its way moved over; the Japanese layout stays exactly as designed.
#pragma once

namespace Ui {
class TForm1;
class TForm2;
class TForm3;
}  // namespace Ui

namespace nocturo {

void fitEnglishCaptions(Ui::TForm1& ui);
void fitEnglishCaptions(Ui::TForm2& ui);
void fitEnglishCaptions(Ui::TForm3& ui);

}  // namespace nocturo
