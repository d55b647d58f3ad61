// Turns a picture file (JPEG, or any format the formats component decodes) into the working
// images: at its own size or scaled to a long side, with or without the 15-row shooting-data
// strip under it. No windows involved: the main window and the
// CLI both load through here.
#pragma once

#include "common/defaults.h"
#include "common/strip.h"
#include "common/work_image.h"
#include "exif/exif_info.h"
#include "exif/shot_data.h"
#include "formats/astro_stretch.h"

#include <QString>

namespace nocturo {

// The short shooting-data texts that make up the strip line.
struct StripTexts {
    QString date;     // ShotDateText
    QString fnumber;  // ShotFNumberShort
    QString shutter;  // ShotShutterShort
    QString iso;      // ShotIsoShort
    QString lens;     // ShotLensShort
    QString model;    // ShotModel
};

struct LoadOptions {
    QString path;
    bool resize = false;      // scale so that the long side is longSide
    int longSide = kDefaultLongSide;  // raised to 100 when below 100
    bool strip = false;       // draw the shooting-data strip (the caller clears it without a date)
    StripTexts stripTexts;    // composed into the line with the width of the image drawn on
    // How linear or high-bit-depth data of formats beyond JPEG become 8 bits (JPEG has none).
    formats::ToneMapping tone = formats::ToneMapping::Auto;
    // The caller draws the whole picture next, and that draw's block copy fills the processed
    // image: a JPEG load then leaves it unfilled (its memory ready) rather than copy it twice.
    bool wholeDrawFollows = false;
};

// Whether the file goes to the formats component: a file told as JPEG by its bytes, one of no
// known kind, or one that cannot be read goes the JPEG way and gets its messages as it always has.
bool decodedByFormats(const QString& path);

// The shooting data of a picture file of any format, the EXIF component left filled with its
// entries: ReadShotData for what goes the JPEG way (with its errors), the formats component's
// reading for the others.
ShotData readPictureShotData(TExifInfo& ExifInfo1, const QString& path, ShotWords words = ShotWords::Shown);

// Asks for the strip when `wanted` and the picture has a recorded shooting date (a picture
// without one never gets the strip), with the short texts of its shooting data.
void setStripFromShotData(LoadOptions& options, bool wanted, const ShotData& shot);

struct LoadedPicture {
    WorkImage source;     // SourceImage: WorkWidth x (WorkHeight [+ 15 with strip])
    WorkImage processed;  // ProcessedImage: an exact copy of source (unfilled with wholeDrawFollows)
    WorkImage marks;      // MarkImage: WorkWidth x WorkHeight, black
    int workWidth = 0;
    int workHeight = 0;
    int fileWidth = 0;    // W0 x H0: the file's own size, as the decoder reports it
    int fileHeight = 0;
    bool strip = false;   // the strip was drawn
    int longSide = 0;     // the long side used by a scaling load (after raising to 100)
    QString stripLine;    // the line drawn in the strip, when there is one
    bool linear = false;     // the file held linear or high-bit-depth data, brought to 8 bits
    bool stretched = false;  // ... by the automatic stretch
};

// Loads everything into new images; on any failure it throws (jpeg::JpegError for codec and
// file problems, std::bad_alloc for memory) and nothing of the caller's state has changed.
// scratchJpeg is the file used for the quality-100 round trip of a scaling load (deleted after).
LoadedPicture loadPictureFile(const LoadOptions& options, const QString& scratchJpeg);

// The strip line appended under the picture: the model is added only when the character count
// of the line plus 2 is less than the image width minus 20.
QString composeStripLine(const StripTexts& texts, int imageWidth);

// Draws the strip line on the white strip of `image` (rows pictureHeight.. of it).
void drawStripLine(WorkImage& image, int pictureHeight, const QString& line);

// The size of the source image that a load of a W0 x H0 file allocates: scaled to the long side
// when asked, with the strip rows under it.
void loadedSize(const LoadOptions& options, int w0, int h0, int& width, int& height);

// Throws jpeg::JpegError, before anything is allocated, when the file or the images the load
// makes of it cannot be taken: zero size, too many pixels, or more than the memory can give.
void checkLoadSize(const LoadOptions& options, int w0, int h0);

// Scaled size of a W0 x H0 picture whose long side becomes L (extended precision, truncated).
void scaledSize(int w0, int h0, int longSide, int& newW, int& newH);

}  // namespace nocturo
