// FITS through cfitsio, from memory: the first image of the file (primary or extension, tile
// compressed too), grey or an RGB cube (NAXIS3 = 3), any BITPIX with BZERO/BSCALE applied, BLANK
// and NaN samples black. DATAMIN/DATAMAX, when present, are the range of the linear scale.
// FITS counts rows from the bottom: row 1 is the bottom row of the picture, as astronomy viewers
// show it, unless the header says ROWORDER = 'TOP-DOWN' (as some capture programs write).
#include "formats/decoders.h"

#include "common/other_core.h"

#include <fitsio.h>

#include <QRegularExpression>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <vector>

namespace nocturo::formats::detail {

namespace {

QString fitsErrorText(int status) {
    char text[FLEN_STATUS] = {};
    fits_get_errstatus(status, text);
    QString all = QString::fromUtf8(text);
    char message[FLEN_ERRMSG] = {};
    // The stack holds the library's detailed messages; the first one names what it met.
    if (fits_read_errmsg(message)) all += QStringLiteral(": ") + QString::fromUtf8(message).trimmed();
    fits_clear_errmsg();
    return all;
}

[[noreturn]] void fitsFail(const Wording& what, int status) {
    fail("FITS", what + Wording(QStringLiteral(" (cfitsio: %1)").arg(fitsErrorText(status))));
}

// An open file over the caller's bytes (read only: cfitsio never writes to them).
class OpenFits {
public:
    explicit OpenFits(const QByteArray& bytes) {
        buffer_ = const_cast<char*>(bytes.constData());
        size_ = static_cast<std::size_t>(bytes.size());
        fits_open_memfile(&file_, "memory.fits", READONLY, &buffer_, &size_, 0, nullptr, &status_);
    }
    ~OpenFits() {
        int s = 0;
        if (file_) fits_close_file(file_, &s);
        fits_clear_errmsg();
    }
    OpenFits(const OpenFits&) = delete;
    OpenFits& operator=(const OpenFits&) = delete;
    fitsfile* file() const { return file_; }
    int status() const { return status_; }

private:
    void* buffer_ = nullptr;
    std::size_t size_ = 0;
    fitsfile* file_ = nullptr;
    int status_ = 0;
};

struct ImageHeader {
    int bitpix = 0;
    int naxis = 0;
    long long naxes[3] = {0, 0, 0};
};

// Moves to the first image HDU with at least two axes. Returns cfitsio's status (0: found);
// -1 when the file has no such image.
int findImage(fitsfile* f, ImageHeader& h) {
    int status = 0;
    int count = 0;
    if (fits_get_num_hdus(f, &count, &status)) return status;
    for (int i = 1; i <= count && i <= 64; ++i) {
        int type = 0;
        if (fits_movabs_hdu(f, i, &type, &status)) return status;
        if (type != IMAGE_HDU) continue;
        h = ImageHeader{};
        if (fits_get_img_paramll(f, 3, &h.bitpix, &h.naxis, h.naxes, &status)) return status;
        if (h.naxis >= 2) return 0;
    }
    return -1;
}

std::optional<QString> keyText(fitsfile* f, const char* key) {
    char value[FLEN_VALUE] = {};
    int status = 0;
    if (fits_read_key(f, TSTRING, key, value, nullptr, &status)) {
        fits_clear_errmsg();
        return std::nullopt;
    }
    const QString t = QString::fromUtf8(value).trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

std::optional<double> keyNumber(fitsfile* f, const char* key) {
    const std::optional<QString> t = keyText(f, key);
    if (!t) return std::nullopt;
    bool ok = false;
    const double v = t->toDouble(&ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// Degrees from "+43.21", "43 12 30.5", "-43:12:30.5" or "43d12m30s".
std::optional<double> sexagesimal(const QString& text) {
    static const QRegularExpression parts(
        QStringLiteral("^([+-]?)\\s*(\\d+(?:\\.\\d*)?)(?:[\\s:d°]+(\\d+(?:\\.\\d*)?)"
                       "(?:[\\s:m']+(\\d+(?:\\.\\d*)?))?)?[s\"]?$"));
    const QRegularExpressionMatch m = parts.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    double deg = m.captured(2).toDouble() + m.captured(3).toDouble() / 60.0 + m.captured(4).toDouble() / 3600.0;
    if (m.captured(1) == u"-") deg = -deg;
    return deg;
}

// 8- and 16-bit pictures stored plainly (no tile compression) are read from the data unit's
// big-endian bytes: every stored value has one physical value, so the range, the background's
// statistics and the 8-bit result are worked out once per value and the pixels go through a
// table. The results are those of the general path sample for sample.
std::optional<DecodedPicture> decodeSmallIntegers(fitsfile* f, const QByteArray& bytes, const ImageHeader& h,
                                                  long long dataStart, int channels, bool topDown,
                                                  const std::optional<double>& dataMin,
                                                  const std::optional<double>& dataMax, ToneMapping tone) {
    if (h.bitpix != 8 && h.bitpix != 16) return std::nullopt;
    int status = 0;
    if (fits_is_compressed_image(f, &status) || status) return std::nullopt;
    const double bscale = keyNumber(f, "BSCALE").value_or(1.0), bzero = keyNumber(f, "BZERO").value_or(0.0);
    const std::optional<double> blank = keyNumber(f, "BLANK");
    const bool wide = h.bitpix == 16;
    const std::size_t keys = wide ? 65536 : 256;
    // The physical value of each stored value, as cfitsio gives it (stored x BSCALE + BZERO).
    std::vector<float> value(keys);
    for (std::size_t k = 0; k < keys; ++k) {
        const double stored = wide ? static_cast<double>(static_cast<std::int16_t>(k)) : static_cast<double>(k);
        value[k] = blank && stored == *blank ? std::numeric_limits<float>::quiet_NaN()
                                             : static_cast<float>(stored * bscale + bzero);
    }
    const int width = static_cast<int>(h.naxes[0]), height = static_cast<int>(h.naxes[1]);
    const std::size_t plane = static_cast<std::size_t>(width) * height;
    const auto* data = reinterpret_cast<const std::uint8_t*>(bytes.constData()) + dataStart;
    const auto keyAt = [data, wide](std::size_t i) -> std::size_t {
        return wide ? (std::size_t{data[2 * i]} << 8) | data[2 * i + 1] : data[i];
    };
    // Which values occur, over all planes; both cores count half of the rows each.
    const std::size_t all = plane * static_cast<std::size_t>(channels);
    std::vector<std::uint32_t> seen(keys), seenOther(keys);
    const auto countRange = [&keyAt](std::vector<std::uint32_t>& into, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i) ++into[keyAt(i)];
    };
    {
        OtherCore other([&] { countRange(seenOther, all / 2, all); });
        countRange(seen, 0, all / 2);
        other.join();
    }
    double lo = HUGE_VAL, hi = -HUGE_VAL;
    for (std::size_t k = 0; k < keys; ++k) {
        if (!(seen[k] + seenOther[k]) || !std::isfinite(value[k])) continue;
        lo = std::min<double>(lo, value[k]);
        hi = std::max<double>(hi, value[k]);
    }
    if (lo > hi) lo = hi = 0;
    if (dataMin && dataMax && *dataMax > *dataMin) {
        lo = *dataMin;
        hi = *dataMax;
    }
    // The samples the general path looks at for the background: every step-th of the picture's
    // interleaved samples, rows from the top.
    std::vector<std::uint64_t> looked(keys);
    const std::size_t step = backgroundSampleStep(all);
    for (std::size_t i = 0; i < all; i += step) {
        const std::size_t pixel = i / static_cast<std::size_t>(channels), c = i % static_cast<std::size_t>(channels);
        const std::size_t outRow = pixel / static_cast<std::size_t>(width), x = pixel % static_cast<std::size_t>(width);
        const std::size_t fileRow = topDown ? outRow : static_cast<std::size_t>(height) - 1 - outRow;
        ++looked[keyAt(c * plane + fileRow * static_cast<std::size_t>(width) + x)];
    }
    const double scale = hi > lo ? 1.0 / (hi - lo) : 0.0;
    std::vector<std::pair<float, std::uint64_t>> counted;
    for (std::size_t k = 0; k < keys; ++k)
        if (looked[k] && std::isfinite(value[k]))
            counted.emplace_back(static_cast<float>(std::clamp((value[k] - lo) * scale, 0.0, 1.0)), looked[k]);
    const BackgroundStats stats = countedStats(std::move(counted));
    if (tone == ToneMapping::Auto) tone = looksLinear(stats) ? ToneMapping::Stretch : ToneMapping::Linear;
    const bool stretch = tone == ToneMapping::Stretch;
    const StretchParams params = autoStretchParams(stats.median, stats.mad);
    const EightBitScale eight(lo, hi, stretch ? &params : nullptr);
    std::vector<std::uint8_t> table(keys);
    for (std::size_t k = 0; k < keys; ++k) table[k] = eight(value[k]);

    DecodedPicture out;
    out.format = PictureFormat::Fits;
    out.bitsPerSample = h.bitpix;
    out.linear = true;
    out.stretched = stretch;
    out.image = WorkImage(width, height);
    const auto rows = [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            const std::size_t fileRow = static_cast<std::size_t>(topDown ? y : height - 1 - y);
            std::uint8_t* o = out.image.row(y);
            const std::size_t base = fileRow * static_cast<std::size_t>(width);
            if (channels == 1) {
                for (int x = 0; x < width; ++x, o += 3) o[0] = o[1] = o[2] = table[keyAt(base + x)];
            } else {
                for (int x = 0; x < width; ++x, o += 3) {
                    o[0] = table[keyAt(2 * plane + base + x)];
                    o[1] = table[keyAt(plane + base + x)];
                    o[2] = table[keyAt(base + x)];
                }
            }
        }
    };
    OtherCore other([&] { rows(height / 2, height); });
    rows(0, height / 2);
    other.join();
    return out;
}

}  // namespace

DecodedPicture decodeFits(const QByteArray& bytes, const DecodeOptions& options) {
    OpenFits fits(bytes);
    if (fits.status())
        fitsFail(Wording::translate("nocturo::formats", "FITS として開けません (not a readable FITS file)"),
                 fits.status());
    fitsfile* f = fits.file();
    ImageHeader h;
    const int found = findImage(f, h);
    if (found == -1)
        fail("FITS", Wording::translate("nocturo::formats", "画像がありません (no image: NAXIS is 0 in every HDU)"));
    if (found) fitsFail(Wording::translate("nocturo::formats", "ヘッダを読めません"), found);
    if (h.naxes[0] <= 0 || h.naxes[1] <= 0)
        fail("FITS",
             Wording::translate("nocturo::formats", "画像の大きさが不正です: %1 x %2").arg(h.naxes[0]).arg(h.naxes[1]));
    checkPictureSize("FITS", h.naxes[0], h.naxes[1]);
    // cfitsio's memory driver reads past the end of a buffer whose data unit is cut short: the
    // header's extent is checked against the bytes first.
    long long headStart = 0, dataStart = 0, dataEnd = 0;
    int status = 0;
    if (fits_get_hduaddrll(f, &headStart, &dataStart, &dataEnd, &status))
        fitsFail(Wording::translate("nocturo::formats", "ヘッダを読めません"), status);
    if (dataEnd > bytes.size())
        fail("FITS", Wording::translate(
                         "nocturo::formats",
                         "ファイルが途中で切れています: 画素に %1 バイト要りますが %2 バイトしかありません (truncated)")
                         .arg(dataEnd)
                         .arg(bytes.size()));
    const int width = static_cast<int>(h.naxes[0]);
    const int height = static_cast<int>(h.naxes[1]);
    // A cube of three planes is colour; any other cube shows its first plane.
    const int channels = h.naxis >= 3 && h.naxes[2] == 3 ? 3 : 1;
    const std::optional<QString> rowOrder = keyText(f, "ROWORDER");
    const bool topDown = rowOrder && rowOrder->compare(QStringLiteral("TOP-DOWN"), Qt::CaseInsensitive) == 0;
    // The header's display range, where it gives one, is the range of a linear scale.
    const std::optional<double> dataMin = keyNumber(f, "DATAMIN"), dataMax = keyNumber(f, "DATAMAX");
    if (std::optional<DecodedPicture> quick =
            decodeSmallIntegers(f, bytes, h, dataStart, channels, topDown, dataMin, dataMax, options.tone))
        return std::move(*quick);

    LinearImage li;
    li.width = width;
    li.height = height;
    li.channels = channels;
    li.samples.resize(static_cast<std::size_t>(width) * height * channels);
    std::vector<double> row(static_cast<std::size_t>(width));
    double nan = std::numeric_limits<double>::quiet_NaN();
    for (int c = 0; c < channels; ++c) {
        for (int y = 0; y < height; ++y) {
            long long first[3] = {1, y + 1, c + 1};
            int anyNull = 0;
            if (fits_read_pixll(f, TDOUBLE, first, width, &nan, row.data(), &anyNull, &status))
                fitsFail(Wording::translate("nocturo::formats", "%1 行目を読めません (cannot read row %1)").arg(y + 1),
                         status);
            const int outRow = topDown ? y : height - 1 - y;
            float* dst = li.samples.data() + static_cast<std::size_t>(outRow) * width * channels + c;
            for (int x = 0; x < width; ++x) dst[static_cast<std::size_t>(x) * channels] = static_cast<float>(row[x]);
        }
    }
    if (dataMin && dataMax && *dataMax > *dataMin) {
        li.lo = *dataMin;
        li.hi = *dataMax;
    }
    return finishLinear(PictureFormat::Fits, std::move(li), std::abs(h.bitpix), options.tone);
}

PictureSize fitsShotEntries(TExifInfo& exif, const QByteArray& bytes) {
    PictureSize size;
    OpenFits fits(bytes);
    if (fits.status()) return size;
    fitsfile* f = fits.file();
    ImageHeader h;
    if (findImage(f, h) != 0) {
        int status = 0;
        fits_movabs_hdu(f, 1, nullptr, &status);
    } else {
        size.width = static_cast<int>(std::min<long long>(h.naxes[0], INT32_MAX));
        size.height = static_cast<int>(std::min<long long>(h.naxes[1], INT32_MAX));
    }
    if (const std::optional<QString> model = keyText(f, "INSTRUME"))
        addText(exif, exifTag("Model").tag, eiTIFF, *model);
    if (std::optional<QString> date = keyText(f, "DATE-OBS")) {
        // "2024-08-10T22:48:30.125", or a date alone with the time in TIME-OBS.
        static const QRegularExpression iso(
            QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:[T ](\\d{2}):(\\d{2}):(\\d{2}))?"));
        QRegularExpressionMatch m = iso.match(*date);
        if (m.hasMatch()) {
            QString time =
                m.captured(4).isEmpty() ? QString() : m.captured(4) + u':' + m.captured(5) + u':' + m.captured(6);
            if (time.isEmpty()) {
                static const QRegularExpression hms(QStringLiteral("^(\\d{2}):(\\d{2}):(\\d{2})"));
                const std::optional<QString> t = keyText(f, "TIME-OBS");
                const QRegularExpressionMatch tm = t ? hms.match(*t) : QRegularExpressionMatch();
                time = tm.hasMatch() ? tm.captured(1) + u':' + tm.captured(2) + u':' + tm.captured(3)
                                     : QStringLiteral("00:00:00");
            }
            addDateTimeOriginal(exif, m.captured(1) + u':' + m.captured(2) + u':' + m.captured(3) + u' ' + time);
        }
    }
    std::optional<double> exposure = keyNumber(f, "EXPTIME");
    if (!exposure) exposure = keyNumber(f, "EXPOSURE");
    if (exposure && *exposure > 0) addRational(exif, exifTag("ExposureTime").tag, eiExif, *exposure);
    const std::optional<double> focal = keyNumber(f, "FOCALLEN");
    if (focal && *focal > 0) addRational(exif, exifTag("FocalLength").tag, eiExif, *focal);
    std::optional<double> ratio = keyNumber(f, "FOCRATIO");
    if (!ratio && focal) {
        const std::optional<double> aperture = keyNumber(f, "APTDIA");
        if (aperture && *aperture > 0) ratio = *focal / *aperture;
    }
    if (ratio && *ratio > 0) addRational(exif, exifTag("FNumber").tag, eiExif, *ratio);
    const std::optional<double> iso = keyNumber(f, "ISOSPEED");
    if (iso && *iso > 0 && *iso < 65536) addShort(exif, exifTag("ISOSpeedRatings").tag, eiExif, static_cast<int>(*iso));
    if (const std::optional<double> gain = keyNumber(f, "GAIN"); gain && !iso) size.gain = *gain;
    const std::optional<QString> lat = keyText(f, "SITELAT"), lon = keyText(f, "SITELONG");
    if (lat && lon) {
        const std::optional<double> la = sexagesimal(*lat), lo = sexagesimal(*lon);
        if (la && lo && std::fabs(*la) <= 90 && std::fabs(*lo) <= 360)
            addPosition(exif, *la, *lo > 180 ? *lo - 360 : *lo);
    }
    return size;
}

}  // namespace nocturo::formats::detail
