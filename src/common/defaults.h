// The processing settings a first start begins with; the standard-settings button sets the same
// values except for the JPEG quality. The window, the settings reader, the extraction parameters
// and the CLI's option defaults all take them from here.
#pragma once

namespace nocturo {

constexpr int kDefaultThreshold = 10;
constexpr int kDefaultBrightnessPercent = 30;
constexpr int kDefaultSaturationPercent = 0;
constexpr int kDefaultLongSide = 1280;  // of a picture loaded scaled
// Without a settings file the first save is small; the standard-settings button favours the picture.
constexpr int kFirstStartJpegQuality = 50;
constexpr int kStandardJpegQuality = 80;

}  // namespace nocturo
