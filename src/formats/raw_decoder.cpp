// Camera RAW through LibRaw, from memory: the camera's white balance, sRGB, 8 bits a sample, the
// picture turned as the camera recorded it. Half size (one pixel for each 2 x 2 block of the
// colour filter array) when the caller will scale to half the sensor or less.
#include "formats/decoders.h"

#include <libraw/libraw.h>

#include <QDateTime>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

namespace nocturo::formats::detail {

namespace {

[[noreturn]] void rawFail(const Wording& what, int code) {
    fail("RAW", what + Wording(QStringLiteral(" (LibRaw: %1)").arg(QString::fromUtf8(libraw_strerror(code)))));
}

// The processor is large (hundreds of kilobytes of tables): on the heap.
std::unique_ptr<LibRaw> openRaw(const QByteArray& bytes, int& code) {
    auto raw = std::make_unique<LibRaw>(LIBRAW_OPIONS_NO_DATAERR_CALLBACK);
    // Never more than the loader could take of a picture: hostile sizes stop here.
    raw->imgdata.params.max_raw_memory_mb = static_cast<unsigned>(jpeg::kMaxPixels * 8 / (1024 * 1024));
    code = raw->open_buffer(const_cast<char*>(bytes.constData()), static_cast<std::size_t>(bytes.size()));
    return raw;
}

}  // namespace

DecodedPicture decodeRaw(const QByteArray& bytes, const DecodeOptions& options) {
    int code = 0;
    std::unique_ptr<LibRaw> raw = openRaw(bytes, code);
    if (code != LIBRAW_SUCCESS)
        rawFail(Wording::translate("nocturo::formats", "RAW として開けません (not a readable camera RAW)"), code);
    const libraw_image_sizes_t& sizes = raw->imgdata.sizes;
    checkPictureSize("RAW", sizes.raw_width, sizes.raw_height);
    checkPictureSize("RAW", sizes.width, sizes.height);

    libraw_output_params_t& params = raw->imgdata.params;
    params.use_camera_wb = 1;
    params.output_color = 1;  // sRGB
    params.output_bps = 8;
    const int longSide = std::max<int>(sizes.width, sizes.height);
    // The sensor's size as the picture is turned, before a development at half size halves it.
    const bool turned = (sizes.flip & 4) != 0;
    const int fullWidth = turned ? sizes.height : sizes.width, fullHeight = turned ? sizes.width : sizes.height;
    const bool half = options.wantedLongSide > 0 && options.wantedLongSide * 2 <= longSide;
    params.half_size = half ? 1 : 0;

    if ((code = raw->unpack()) != LIBRAW_SUCCESS)
        rawFail(Wording::translate("nocturo::formats", "RAW データを読めません"), code);
    if ((code = raw->dcraw_process()) != LIBRAW_SUCCESS)
        rawFail(Wording::translate("nocturo::formats", "RAW を現像できません"), code);
    libraw_processed_image_t* made = raw->dcraw_make_mem_image(&code);
    std::unique_ptr<libraw_processed_image_t, void (*)(libraw_processed_image_t*)> image(made, LibRaw::dcraw_clear_mem);
    if (!image || code != LIBRAW_SUCCESS)
        rawFail(Wording::translate("nocturo::formats", "現像した画像を取り出せません"), code);
    if (image->type != LIBRAW_IMAGE_BITMAP || image->bits != 8 || (image->colors != 3 && image->colors != 1))
        fail("RAW", Wording::translate("nocturo::formats", "現像した画像の形式が想定外です"));
    checkPictureSize("RAW", image->width, image->height);

    DecodedPicture out;
    out.format = PictureFormat::Raw;
    out.bitsPerSample = 8;
    out.halfSize = half;
    if (half) {
        out.fileWidth = fullWidth;
        out.fileHeight = fullHeight;
    }
    out.image = WorkImage(image->width, image->height);
    const int colors = image->colors;
    for (int y = 0; y < image->height; ++y) {
        const std::uint8_t* src = image->data + static_cast<std::size_t>(y) * image->width * colors;
        std::uint8_t* dst = out.image.row(y);
        for (int x = 0; x < image->width; ++x, dst += 3, src += colors) {
            dst[0] = src[colors == 3 ? 2 : 0];
            dst[1] = src[colors == 3 ? 1 : 0];
            dst[2] = src[0];
        }
    }
    return out;
}

PictureSize rawShotEntries(TExifInfo& exif, const QByteArray& bytes) {
    int code = 0;
    std::unique_ptr<LibRaw> raw = openRaw(bytes, code);
    PictureSize size;
    if (code != LIBRAW_SUCCESS) return size;
    const libraw_data_t& d = raw->imgdata;
    size.width = d.sizes.flip & 4 ? d.sizes.height : d.sizes.width;
    size.height = d.sizes.flip & 4 ? d.sizes.width : d.sizes.height;
    const QString make = QString::fromUtf8(d.idata.make).trimmed();
    QString model = QString::fromUtf8(d.idata.model).trimmed();
    if (!make.isEmpty() && !model.startsWith(make, Qt::CaseInsensitive)) model = make + u' ' + model;
    if (!model.isEmpty()) addText(exif, exifTag("Model").tag, eiTIFF, model);
    if (d.other.timestamp > 0) {
        // LibRaw made the time from the camera's local clock text through the local zone.
        const QDateTime t = QDateTime::fromSecsSinceEpoch(d.other.timestamp);
        addDateTimeOriginal(exif, t.toString(QStringLiteral("yyyy:MM:dd HH:mm:ss")));
    }
    if (d.other.shutter > 0) addRational(exif, exifTag("ExposureTime").tag, eiExif, d.other.shutter);
    if (d.other.aperture > 0) addRational(exif, exifTag("FNumber").tag, eiExif, d.other.aperture);
    if (d.other.iso_speed > 0) addShort(exif, exifTag("ISOSpeedRatings").tag, eiExif, std::lround(d.other.iso_speed));
    if (d.other.focal_len > 0) addRational(exif, exifTag("FocalLength").tag, eiExif, d.other.focal_len);
    const libraw_gps_info_t& gps = d.other.parsed_gps;
    if (gps.gpsparsed && (gps.latref == 'N' || gps.latref == 'S') && (gps.longref == 'E' || gps.longref == 'W')) {
        const double lat = gps.latitude[0] + gps.latitude[1] / 60.0 + gps.latitude[2] / 3600.0;
        const double lon = gps.longitude[0] + gps.longitude[1] / 60.0 + gps.longitude[2] / 3600.0;
        addPosition(exif, gps.latref == 'S' ? -lat : lat, gps.longref == 'W' ? -lon : lon);
    }
    return size;
}

}  // namespace nocturo::formats::detail
