#include "extract_file.h"

#include "console.h"
#include "output_plan.h"
#include "sky_solve.h"
#include "star_catalogue.h"

#include "common/jpeg_codec.h"
#include "common/png_codec.h"
#include "common/wording.h"
#include "exif/exif_info.h"
#include "exif/shot_data.h"
#include "extract/processing.h"
#include "extract/saving.h"
#include "extract/star_list.h"
#include "formats/format_shot_data.h"
#include "formats/picture_decoder.h"
#include "input/picture_loader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <cstdint>
#include <memory>
#include <stdexcept>

namespace nocturo::cli {

namespace {

double msOf(QElapsedTimer& t) { return static_cast<double>(t.nsecsElapsed()) / 1e6; }

// The output picture with the input's EXIF (as an APP1 block or a PNG eXIf chunk); a failed
// EXIF step leaves it out and says why in exifProblem.
void writePicture(const WorkImage& image, const Job& job, int quality, const SaveExif& exif, QString* exifProblem) {
    if (kindOf(job.output) == OutputKind::Png) {
        std::vector<png::Chunk> chunks;
        if (std::optional<png::Chunk> chunk = SavedExifChunk(image, exif, exifProblem))
            chunks.push_back(std::move(*chunk));
        png::encodeFile(image, job.output, chunks);
    } else {
        WriteSavedPicture(image, false, quality, job.output, exif, exifProblem);
    }
}

// Pixels of the mark image that the draw marked (red, or blue and green once counted).
double markedShare(const WorkImage& marks, int width, int height) {
    if (width <= 0 || height <= 0) return 0;
    std::int64_t marked = 0;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* row = marks.row(y);
        for (int x = 0; x < width; ++x) marked += (row[3 * x] | row[3 * x + 1] | row[3 * x + 2]) != 0 ? 1 : 0;
    }
    return static_cast<double>(marked) / (static_cast<double>(width) * height);
}

struct SourceExif {
    ShotData shot;
    std::unique_ptr<TExifInfo> read;       // the entries the shooting data came from (the optics of --solve)
    std::unique_ptr<TExifInfo> forOutput;  // null: the outputs carry no EXIF
};

// The EXIF component keeps no state outside its objects: files are read side by side.
SourceExif readSourceExif(const Job& job, const Settings& s, Result& r) {
    SourceExif source;
    source.read = std::make_unique<TExifInfo>();
    TExifInfo& exif = *source.read;
    source.shot = readPictureShotData(exif, job.input);
    r.facts = ReadPhotoFacts(exif);
    if (s.exif && !job.output.isEmpty()) {
        // An unreadable EXIF block is no EXIF: the picture is still written.
        try {
            source.forOutput = std::make_unique<TExifInfo>();
            // A picture of another format gives the entries its shooting data came from.
            if (decodedByFormats(job.input))
                formats::readAnyShotData(*source.forOutput, job.input);
            else
                source.forOutput->setImageFileName(job.input);
        } catch (const EExifError&) {
            source.forOutput.reset();
        }
    }
    return source;
}

LoadedPicture loadPicture(const Job& job, const Settings& s, const ShotData& shot, const QString& scratchFolder,
                          int index) {
    LoadOptions options;
    options.path = job.input;
    options.resize = s.resize;
    options.longSide = s.longSide;
    setStripFromShotData(options, s.strip, shot);
    options.tone = s.tone;
    options.wholeDrawFollows = !s.range;
    // The quality-100 round trip of a scaling load, in this run's private folder.
    const QString scratch = QDir(scratchFolder).filePath(QStringLiteral("scaled-%1.jpg").arg(index));
    return loadPictureFile(options, scratch);
}

// The full-picture draw, or the range draw of --rect; returns the star count.
int drawPicture(LoadedPicture& picture, const Settings& s, int threadsPerPicture, PhaseTimes& times,
                StarCollector* collector) {
    WorkingImages images{picture.source, picture.processed, picture.marks, picture.workWidth, picture.workHeight};
    ExtractionParams params = s.params;
    params.threads = threadsPerPicture;
    if (!s.range)
        return ProcessRectangle(images, fullPictureRect(picture.source, picture.strip ? 1 : 0), params, {}, &times,
                                collector);
    const ProcRect& range = *s.range;
    if (range.ProcRight >= picture.workWidth || range.ProcBottom >= picture.workHeight)
        throw WordedError(Wording::translate("nocturo::cli", "--rect %1,%2,%3,%4 is not inside the picture (%5 x %6)")
                              .arg(range.ProcLeft)
                              .arg(range.ProcTop)
                              .arg(range.ProcRight)
                              .arg(range.ProcBottom)
                              .arg(picture.workWidth)
                              .arg(picture.workHeight));
    clearMarks(picture.marks, range);
    return ProcessRectangle(images, range, params, {}, &times, collector);
}

// --solve: the counted stars with the sky position of each as the last columns.
void writeSkyStarList(const QString& path, const std::vector<StarRecord>& stars, const Wcs& sky) {
    const bool json = QFileInfo(path).suffix().toLower() == QLatin1String("json");
    std::vector<QPointF> positions;
    positions.reserve(stars.size());
    for (const StarRecord& star : stars) positions.emplace_back(star.x(), star.y());
    writeStarListFile(path, withSkyColumns(json ? starListJson(stars) : starListCsv(stars), json, positions, sky));
}

// The star list reads the source and the mark image its marks; the picture needs neither, so
// they go back to the pool first and the PNG writer's buffers take their memory instead of
// fresh memory beside them: a file in flight holds at most three pictures' worth.
void writeOutputs(const Job& job, const Settings& s, LoadedPicture& picture, std::optional<StarCollector>& stars,
                  const TExifInfo* sourceExif, const Wcs& sky, QString* exifProblem) {
    if (stars && s.solve.enabled)
        writeSkyStarList(job.stars, stars->sortedStars(), sky);
    else if (stars)
        writeStarList(job.stars, stars->sortedStars());
    stars.reset();
    if (!job.mark.isEmpty()) png::encodeFile(picture.marks, job.mark);
    picture.marks = WorkImage();
    picture.source = WorkImage();
    if (!job.output.isEmpty()) {
        if (s.invert)
            for (int y = 0; y < picture.processed.height(); ++y)
                invertRow(picture.processed.row(y), picture.processed.row(y), picture.processed.width());
        SaveExif exif;
        exif.source = sourceExif;
        exif.keepGps = s.gps;
        writePicture(picture.processed, job, s.quality, exif, exifProblem);
    }
}

QString timingText(const QString& input, double decodeMs, const PhaseTimes& times, double encodeMs) {
    return Words::tr("%1: decode %2 ms, extract %3 ms, enlarge %4 ms, count %5 ms, encode %6 ms")
        .arg(input)
        .arg(decodeMs, 0, 'f', 1)
        .arg(times.extractMs, 0, 'f', 1)
        .arg(times.enlargeMs, 0, 'f', 1)
        .arg(times.countMs, 0, 'f', 1)
        .arg(encodeMs, 0, 'f', 1);
}

}  // namespace

void processOne(const Job& job, const Settings& s, const QString& scratchFolder, int index, int threadsPerPicture,
                Result& r) {
    QElapsedTimer total;
    total.start();
    QElapsedTimer clock;
    clock.start();
    const SourceExif source = readSourceExif(job, s, r);
    LoadedPicture picture = loadPicture(job, s, source.shot, scratchFolder, index);
    const double decodeMs = msOf(clock);
    Wcs sky;
    if (s.frameQuality || s.solve.enabled) {
        // The picture as loaded: the draw leaves the source alone, but the figures are of the input.
        catalogue::CatalogueParams params;
        params.useBothCores = threadsPerPicture != 1;
        const catalogue::Catalogue found = cataloguePicture(picture.source, picture.workHeight, params);
        if (s.frameQuality) r.frame = found.summary;
        // In the pixels of the picture as loaded (--long-side), which the star list counts in too.
        if (s.solve.enabled)
            sky = solveOne(
                job, s.solve, found.stars, picture.workWidth, picture.workHeight,
                pictureHints(*source.read, source.shot, picture.fileWidth, picture.workWidth, picture.workHeight), r);
    }

    PhaseTimes times;
    std::optional<StarCollector> stars;
    if (!job.stars.isEmpty()) stars.emplace(picture.source);
    r.stars = drawPicture(picture, s, threadsPerPicture, times, stars ? &*stars : nullptr);
    r.width = picture.workWidth;
    r.height = picture.workHeight;
    if (!s.summary.isEmpty()) r.starShare = markedShare(picture.marks, picture.workWidth, picture.workHeight);

    // The bare decode of the same file, just after the draw: the draw's yardstick in this run.
    double bareMs = 0;
    if (s.bareDecode) {
        clock.restart();
        if (decodedByFormats(job.input))
            formats::decodePictureFile(job.input, {s.tone, s.resize ? s.longSide : 0});
        else
            jpeg::decodeFileRows(job.input);
        bareMs = msOf(clock);
    }

    clock.restart();
    writeOutputs(job, s, picture, stars, source.forOutput.get(), sky, &r.warning);
    const double encodeMs = msOf(clock);
    const double drawMs = times.extractMs + times.enlargeMs + times.countMs;
    r.decodeMs = decodeMs;
    r.drawMs = drawMs;
    r.encodeMs = encodeMs;
    r.timing = timingText(job.input, decodeMs, times, encodeMs);
    r.ms = msOf(total) - bareMs;  // the yardstick decode is no part of the picture's time
    if (s.bareDecode)
        r.timing += Words::tr(", bare decode %1 ms, draw/bare decode %2")
                        .arg(bareMs, 0, 'f', 1)
                        .arg(bareMs > 0 ? drawMs / bareMs : 0.0, 0, 'f', 2);
    r.ok = true;
}

}  // namespace nocturo::cli
