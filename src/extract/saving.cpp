/*
 * Turns the processed picture into the bytes that are written out: a JPEG at the clamped quality,
 * inverted row by row when asked, then the source's EXIF reworked by SavedExifInfo and inserted
 * together with a thumbnail. SavedJpegBytes encodes the bare JPEG before touching the EXIF, so an
 * EXIF failure of any kind is caught and only costs the EXIF, while an encoding failure
 * propagates. SavedExifChunk does the same EXIF work for a PNG, returning a TIFF block as an eXIf
 * chunk. WriteSavedPicture chains SavedJpegBytes and writeOutputFile.
 */
#include "extract/saving.h"

#include "common/jpeg_codec.h"
#include "common/output_file.h"
#include "exif/exif_info.h"
#include "exif/exif_tags.h"
#include "exif/thumbnail_codec.h"

#include <QCoreApplication>

#include <algorithm>
#include <exception>
#include <vector>

namespace nocturo {

namespace {

// Sets a dimension, keeping the entry's SHORT type while the value fits it.
void setDimension(TEntryItems& items, std::uint16_t tag, TExifIFD ifd, int value, bool create) {
    // With create false a missing tag stays missing, so IFD0 never gains an image size the source
    // did not have.
    const int index = items.IndexOfTag(tag, ifd);
    if (index < 0 && !create) return;
    TEntryItem* item = index >= 0 ? items.Items(index) : items.AddTag(tag);
    item->setIFDNumber(ifd);
    // A negative size is written as 0.
    const auto v = static_cast<std::uint32_t>(std::max(value, 0));
    // A SHORT entry keeps its type up to 65535; a width of 70000, or any non-SHORT entry, is
    // written with SetLong instead.
    if (item->Format() == efShort && v <= 0xFFFF) {
        item->Clear();
        item->AddData(static_cast<std::uint16_t>(v));
    } else {
        item->Clear();
        item->SetLong(0, v);
    }
}

QString exifFailureText(const QString& reason) {
    return QCoreApplication::translate("nocturo::extract",
                                       "撮影データ (EXIF) を書き込めなかったため、EXIFなしで保存しました: %1")
        .arg(reason);
}

// Rethrows the exception being handled, so it may only be called inside a catch handler; with none
// in flight the bare throw calls std::terminate.
QString currentReason() {
    try {
        throw;
    } catch (const EExifError& e) {
        return e.Message();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QCoreApplication::translate("nocturo::exif", "不明なエラーです");
    }
}

// The JPEG of the inverted picture, inverted a row at a time into one buffer as the encoder asks
// for the rows, rather than as a whole inverted copy.
QByteArray invertedJpeg(const WorkImage& processed, int quality) {
    // One row buffer of width x 3 bytes is refilled for each row the encoder asks for; the max
    // keeps a negative width from becoming a huge size.
    std::vector<std::uint8_t> line(static_cast<std::size_t>(std::max(processed.width(), 0)) * 3);
    return jpeg::encodeRows(processed.width(), processed.height(), quality, [&](int y) {
        invertRow(processed.row(y), line.data(), processed.width());
        return static_cast<const std::uint8_t*>(line.data());
    });
}

}  // namespace

int SaveJpegQuality(int saveQuality) {
    // The quality is a byte-sized setting: only the low byte of the typed number reaches the codec.
    const int lowByte = static_cast<int>(static_cast<unsigned>(saveQuality) & 0xFFu);
    return std::clamp(lowByte, 1, 100);
}

WorkImage SavedPicture(const WorkImage& processed, bool invert) {
    WorkImage out = processed.clone();
    if (!invert) return out;
    // Inverts in place, each row being both source and destination.
    for (int y = 0; y < out.height(); ++y) invertRow(out.row(y), out.row(y), out.width());
    return out;
}

QString SavedSoftwareName() { return QStringLiteral("Nocturo " NOCTURO_VERSION); }

std::unique_ptr<TExifInfo> SavedExifInfo(const SaveExif& exif, int width, int height) {
    // No source, or one with no entries, means no EXIF, and callers then keep the bare JPEG or
    // write no chunk.
    if (!exif.source || exif.source->Entrys().Count() == 0) return nullptr;
    auto info = std::make_unique<TExifInfo>();
    info->AssignEntries(*exif.source);
    TEntryItems& items = info->Entrys();
    if (!exif.keepGps)
        for (int i = items.Count() - 1; i >= 0; --i) {
            const TEntryItem* e = items.Items(i);
            if (e->IFDNumber() == eiGPS || (e->IFDNumber() == eiTIFF && e->Tag() == kTagGpsPointer)) items.Delete(i);
        }
    // The Exif IFD states the size of the picture it describes; one without the tags gets them.
    const bool hasExifIfd = items.IFDEntryCount(eiExif) > 0;
    setDimension(items, kTagPixelXDimension, eiExif, width, hasExifIfd);
    setDimension(items, kTagPixelYDimension, eiExif, height, hasExifIfd);
    setDimension(items, kTagImageWidth, eiTIFF, width, false);
    setDimension(items, kTagImageLength, eiTIFF, height, false);
    info->setSoftware(SavedSoftwareName());
    info->setDateTimeText(exif.savedAt.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")));
    return info;
}

QByteArray SavedThumbnail(const WorkImage& processed, bool invert) {
    return encodeThumbnailJpeg(FitThumbnail(processed, invert));
}

QByteArray SavedJpegBytes(const WorkImage& processed, bool invert, int saveQuality, const SaveExif& exif,
                          QString* exifProblem) {
    const int quality = SaveJpegQuality(saveQuality);
    // Encoded outside the try: an encoding failure propagates to the caller instead of being
    // reported as an EXIF problem.
    const QByteArray bare = invert ? invertedJpeg(processed, quality) : jpeg::encode(processed, quality);
    try {
        std::unique_ptr<TExifInfo> info = SavedExifInfo(exif, processed.width(), processed.height());
        if (!info) return bare;
        return info->InsertExif(bare, SavedThumbnail(processed, invert));
    } catch (...) {
        if (exifProblem) *exifProblem = exifFailureText(currentReason());
        return bare;
    }
}

std::optional<png::Chunk> SavedExifChunk(const WorkImage& saved, const SaveExif& exif, QString* exifProblem) {
    try {
        std::unique_ptr<TExifInfo> info = SavedExifInfo(exif, saved.width(), saved.height());
        if (!info) return std::nullopt;
        // The thumbnail is taken without inverting, since `saved` is already the picture as
        // written.
        const QByteArray tiff = info->MakeTiffBlock(SavedThumbnail(saved));
        png::Chunk chunk{{'e', 'X', 'I', 'f'}, {}};
        chunk.data.assign(reinterpret_cast<const std::uint8_t*>(tiff.constData()),
                          reinterpret_cast<const std::uint8_t*>(tiff.constData()) + tiff.size());
        return chunk;
    } catch (...) {
        if (exifProblem) *exifProblem = exifFailureText(currentReason());
        return std::nullopt;
    }
}

void WriteSavedPicture(const WorkImage& processed, bool invert, int saveQuality, const QString& path,
                       const SaveExif& exif, QString* exifProblem) {
    const QByteArray bytes = SavedJpegBytes(processed, invert, saveQuality, exif, exifProblem);
    const QString reason = writeOutputFile(path, bytes);
    // An empty reason from writeOutputFile means the file was written.
    if (!reason.isEmpty()) throw jpeg::JpegError(writeFailureWording(path, reason));
}

}  // namespace nocturo
