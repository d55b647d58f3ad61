#include "input/picture_loader.h"

#include "common/input_file.h"
#include "common/jpeg_codec.h"
#include "common/other_core.h"
#include "formats/format_shot_data.h"
#include "formats/picture_decoder.h"
#include "input/bicubic_scaler.h"

#include <QFile>
#include <QFont>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <cstdint>

namespace nocturo {

namespace {

// The strip text: the interface's default face at 8 points, which is 11 pixels at 96 dpi.
QFont stripFont() {
    QFont f;
    f.setPixelSize(11);
    return f;
}

void removeScratch(const QString& path) {
    if (!path.isEmpty() && QFile::exists(path)) QFile::remove(path);
}

void drawStripIfAsked(const LoadOptions& options, LoadedPicture& result, WorkImage& image, int pictureHeight) {
    if (!options.strip) return;
    result.stripLine = composeStripLine(options.stripTexts, image.width());
    drawStripLine(image, pictureHeight, result.stripLine);
}

// A scaling load from the decoded picture on: bicubic onto the long side with the strip rows
// under it, then the quality-100 round trip through the scratch JPEG that a JPEG load has always
// made, so that every format ends in the same working image a JPEG of those pixels would.
void scaleIntoSource(WorkImage original, const LoadOptions& options, const QString& scratchJpeg,
                     LoadedPicture& result) {
    const int stripRows = options.strip ? kShotDataStripRows : 0;
    result.fileWidth = original.width();
    result.fileHeight = original.height();
    int newW = 0, newH = 0;
    scaledSize(result.fileWidth, result.fileHeight, result.longSide, newW, newH);
    WorkImage scaled(newW, newH + stripRows);
    scaled.fill(kWhite);
    // One pixel to the left and one row taller: the last scaled row lands on the first strip
    // row (or outside the image when there is no strip).
    drawScaledBicubic(original, scaled, -1, 0, newW + 1, newH + 1);
    original = WorkImage();
    drawStripIfAsked(options, result, scaled, newH);
    jpeg::encodeFile(scaled, scratchJpeg, 100);
    scaled = WorkImage();
    try {
        result.source = jpeg::decodeFile(scratchJpeg);
    } catch (...) {
        removeScratch(scratchJpeg);
        throw;
    }
    removeScratch(scratchJpeg);
    result.workWidth = newW;
    result.workHeight = newH;
}

// A picture of another format at its own size: its rows with white strip rows under them.
void placeAtOwnSize(const WorkImage& decoded, const LoadOptions& options, LoadedPicture& result) {
    const int stripRows = options.strip ? kShotDataStripRows : 0;
    result.fileWidth = result.workWidth = decoded.width();
    result.fileHeight = result.workHeight = decoded.height();
    result.source = WorkImage(decoded.width(), decoded.height() + stripRows);
    result.source.copyBlockFrom(decoded, 0, 0, decoded.width(), decoded.height());
    if (stripRows > 0)
        result.source.fillRect(0, decoded.height(), decoded.width(), decoded.height() + stripRows, kWhite);
    drawStripIfAsked(options, result, result.source, result.workHeight);
}

}  // namespace

bool decodedByFormats(const QString& path) {
    try {
        const formats::PictureFormat format = formats::detectFileFormat(path);
        return format != formats::PictureFormat::Jpeg && format != formats::PictureFormat::Unknown;
    } catch (const InputFileError&) {
        return false;
    }
}

ShotData readPictureShotData(TExifInfo& exif, const QString& path, ShotWords words) {
    return decodedByFormats(path) ? formats::readAnyShotData(exif, path, words) : ReadShotData(exif, path, words);
}

void scaledSize(int w0, int h0, int longSide, int& newW, int& newH) {
    // The quotient first, then the product, in extended precision; truncated toward zero.
    if (h0 < w0) {
        newW = longSide;
        newH = static_cast<int>(static_cast<long double>(h0) / static_cast<long double>(w0) * longSide);
    } else {
        newH = longSide;
        newW = static_cast<int>(static_cast<long double>(w0) / static_cast<long double>(h0) * longSide);
    }
}

void loadedSize(const LoadOptions& options, int w0, int h0, int& width, int& height) {
    width = w0;
    height = h0;
    if (options.resize) scaledSize(w0, h0, std::max(options.longSide, 100), width, height);
    if (options.strip) height += kShotDataStripRows;
}

void checkLoadSize(const LoadOptions& options, int w0, int h0) {
    jpeg::checkDimensions(w0, h0);
    int width = 0, height = 0;
    loadedSize(options, w0, h0, width, height);
    const int pictureHeight = options.strip ? height - kShotDataStripRows : height;
    if (width <= 0 || pictureHeight <= 0)
        throw jpeg::JpegError(
            Wording::translate("nocturo::input", "縮小後の大きさが 0 になります: %1 x %2 (scaled size is zero)")
                .arg(width)
                .arg(pictureHeight));
    jpeg::checkDimensions(width, height);
}

void setStripFromShotData(LoadOptions& options, bool wanted, const ShotData& shot) {
    options.strip = wanted && shot.HasShotDate != 0;
    options.stripTexts = StripTexts{shot.ShotDateText, shot.ShotFNumberShort, shot.ShotShutterShort,
                                    shot.ShotIsoShort,  shot.ShotLensShort,    shot.ShotModel};
}

QString composeStripLine(const StripTexts& t, int imageWidth) {
    const QString gap = QStringLiteral("    ");
    QString line = t.date + gap + t.fnumber + gap + t.shutter + gap + t.iso + gap + t.lens;
    // A count of characters against a width in pixels, as the program has always compared them.
    if (line.size() + 2 < imageWidth - 20) line += gap + t.model;
    return line;
}

void drawStripLine(WorkImage& image, int pictureHeight, const QString& line) {
    QImage canvas = image.wrap();
    QPainter painter(&canvas);
    const QFont font = stripFont();
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(Qt::white);
    const QFontMetrics metrics(font);
    const int x = image.width() - metrics.horizontalAdvance(line) - 10;
    const int y = pictureHeight + 1;
    painter.drawText(QPoint(x, y + metrics.ascent()), line);
}

LoadedPicture loadPictureFile(const LoadOptions& options, const QString& scratchJpeg) {
    LoadedPicture result;
    result.strip = options.strip;
    const int stripRows = options.strip ? kShotDataStripRows : 0;

    if (decodedByFormats(options.path)) {
        if (options.resize) result.longSide = std::max(options.longSide, 100);
        formats::DecodedPicture decoded =
            formats::decodePictureFile(options.path, {options.tone, options.resize ? result.longSide : 0});
        result.linear = decoded.linear;
        result.stretched = decoded.stretched;
        checkLoadSize(options, decoded.image.width(), decoded.image.height());
        if (options.resize)
            scaleIntoSource(std::move(decoded.image), options, scratchJpeg, result);
        else
            placeAtOwnSize(decoded.image, options, result);
        // A half-size RAW: the list's original size is still the sensor's.
        if (decoded.fileWidth > 0) {
            result.fileWidth = decoded.fileWidth;
            result.fileHeight = decoded.fileHeight;
        }
    } else if (!options.resize) {
        // Decode straight into the source image (with room for the strip), one copy for the
        // processed image, one clear of the marks: no other full-size pass. The images' memory
        // comes from the kernel ready to use, and the marks of a fresh block are black already.
        // Making two pictures' worth of memory ready costs about what the decode does, so for a
        // large picture the other core does it meanwhile, with the font set-up of the strip.
        const jpeg::HeaderInfo header = jpeg::readHeader(options.path);
        checkLoadSize(options, header.width, header.height);
        WorkImage processed;
        WorkImage marks;
        auto makeReady = [&] {
            // The strip's text needs the font database, whose first use reads the font set-up
            // (tens of milliseconds): on the other core it is ready by the time the strip is drawn.
            if (options.strip) QFontDatabase::families();
            processed = WorkImage(header.width, header.height + stripRows);
            marks = WorkImage::black(header.width, header.height);
        };
        if (static_cast<std::int64_t>(header.width) * header.height < kOtherCorePixels) {
            makeReady();
            result.source = jpeg::decodeFile(options.path, stripRows);
        } else {
            OtherCore ready(makeReady);
            result.source = jpeg::decodeFile(options.path, stripRows);
            ready.join();
        }
        result.fileWidth = result.workWidth = result.source.width();
        result.fileHeight = result.workHeight = result.source.height() - stripRows;
        drawStripIfAsked(options, result, result.source, result.workHeight);
        if (processed.width() == result.source.width() && processed.height() == result.source.height() &&
            marks.width() == result.workWidth && marks.height() == result.workHeight) {
            if (!options.wholeDrawFollows)
                processed.copyBlockFrom(result.source, 0, 0, result.source.width(), result.source.height());
            result.processed = std::move(processed);
            result.marks = std::move(marks);
            return result;
        }
    } else {
        result.longSide = std::max(options.longSide, 100);
        // The scaled size is judged from the header, before the file is decoded: a long side far
        // beyond the file's own would otherwise grow images that can never fit.
        const jpeg::HeaderInfo header = jpeg::readHeader(options.path);
        checkLoadSize(options, header.width, header.height);
        scaleIntoSource(jpeg::decodeFile(options.path), options, scratchJpeg, result);
    }
    result.processed = result.source.clone();
    result.marks = WorkImage::black(result.workWidth, result.workHeight);
    return result;
}

}  // namespace nocturo
