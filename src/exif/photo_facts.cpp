/*
 * Turns a photo's EXIF entries into a PhotoFacts summary: capture date as ISO text, exposure,
 * aperture, ISO, focal length, camera model and a GPS position. Entries are looked up raw by tag
 * and IFD, and numbers of any stored type become doubles. Anything missing, malformed or out of
 * range is left empty rather than reported. The position is set only when both latitude and
 * longitude resolve, and two formatters turn degrees and other numbers into plain text.
 */
#include "exif/photo_facts.h"

#include <QDate>
#include <QLocale>
#include <QRegularExpression>
#include <QTime>

#include <cmath>
#include <variant>

namespace nocturo {

namespace {

// The entries are read as they are rather than through the typed getters: those report through
// DoError and take only the standard's type, where a summary takes any number it finds.
const TEntryItem* entry(const TExifInfo& exif, const ExifTagFact& tag) {
    // A negative index means the tag is absent in that IFD, which becomes a null entry.
    const int i = exif.Entrys().IndexOfTag(tag.tag, tag.ifd);
    return i < 0 ? nullptr : exif.Entrys().Items(i);
}

// Value number index of an entry of any numeric type; a zero denominator or a missing value
// gives nothing.
std::optional<double> number(const TExifInfo& exif, const ExifTagFact& tag, int index = 0) {
    const TEntryItem* item = entry(exif, tag);
    // An index past the stored count gives nothing, so a GPS value holding only two numbers yields
    // no seconds.
    if (!item || index >= item->DataCount()) return std::nullopt;
    const TExifData& block = item->Data(index);
    std::optional<double> v;
    std::visit(
        [&v](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, TExifURational> || std::is_same_v<T, TExifSRational>) {
                // A rational such as 1/250 becomes 0.004; a zero denominator leaves v empty.
                if (x.Denominator != 0) v = static_cast<double>(x.Numerator) / static_cast<double>(x.Denominator);
            } else if constexpr (std::is_arithmetic_v<T>) {
                // Integer and floating types convert directly; any non-numeric alternative, such
                // as text, leaves v empty.
                v = static_cast<double>(x);
            }
        },
        block);
    // A float entry holding infinity or NaN is treated as missing.
    if (v && !std::isfinite(*v)) return std::nullopt;
    return v;
}

QString text(const TExifInfo& exif, const ExifTagFact& tag) {
    const TEntryItem* item = entry(exif, tag);
    // A missing entry gives an empty string, which the parsers below treat as absent.
    return item ? item->GetStringData().trimmed() : QString();
}

QString isoDate(const QString& exifDate) {
    static const QRegularExpression form(QStringLiteral("^(\\d{4}):(\\d{2}):(\\d{2}) (\\d{2}):(\\d{2}):(\\d{2})$"));
    const QRegularExpressionMatch m = form.match(exifDate);
    if (!m.hasMatch()) return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // Text that matches the pattern but names no real moment, such as "2014:02:30 10:00:00", gives
    // an empty result.
    if (!date.isValid() || !time.isValid()) return {};
    // "2014:08:15 21:30:45" becomes "2014-08-15T21:30:45", with no time zone.
    return date.toString(QStringLiteral("yyyy-MM-dd")) + u'T' + time.toString(QStringLiteral("HH:mm:ss"));
}

// Degrees, minutes and seconds with their reference letter; nothing when any part is missing.
std::optional<double> coordinate(const TExifInfo& exif, const ExifTagFact& refTag, const ExifTagFact& valueTag,
                                 QChar positive, QChar negative, double limit) {
    // The reference is uppercased, so "n" counts as "N"; any other letter, or none, gives nothing.
    const QString ref = text(exif, refTag).toUpper();
    if (ref != QString(positive) && ref != QString(negative)) return std::nullopt;
    const std::optional<double> d = number(exif, valueTag, 0), m = number(exif, valueTag, 1),
                                s = number(exif, valueTag, 2);
    if (!d || !m || !s) return std::nullopt;
    // 35°, 30' and 36" give 35 + 0.5 + 0.01 = 35.51.
    const double deg = *d + *m / 60.0 + *s / 3600.0;
    // The limit is 90 for latitude and 180 for longitude; negative parts that push the sum below
    // zero are rejected too.
    if (deg < 0 || deg > limit) return std::nullopt;
    return ref == QString(negative) ? -deg : deg;
}

}  // namespace

PhotoFacts ReadPhotoFacts(const TExifInfo& exif) {
    PhotoFacts f;
    f.dateIso = isoDate(text(exif, exifTag("DateTimeOriginal")));
    f.exposureSeconds = number(exif, exifTag("ExposureTime"));
    f.fNumber = number(exif, exifTag("FNumber"));
    // The cast truncates toward zero, so a stored 99.9 would give 99.
    if (const std::optional<double> iso = number(exif, exifTag("ISOSpeedRatings"))) f.iso = static_cast<int>(*iso);
    f.focalLengthMm = number(exif, exifTag("FocalLength"));
    f.camera = text(exif, exifTag("Model"));
    const std::optional<double> lat =
        coordinate(exif, exifTag("GPSLatitudeRef"), exifTag("GPSLatitude"), u'N', u'S', 90.0);
    const std::optional<double> lon =
        coordinate(exif, exifTag("GPSLongitudeRef"), exifTag("GPSLongitude"), u'E', u'W', 180.0);
    if (lat && lon) f.position = GeoPosition{*lat, *lon};
    return f;
}

// The result has six decimals, e.g. 35.51 gives "35.510000".
QString degreesText(double degrees) {
    QString t = QString::number(degrees, 'f', 6);
    // A tiny negative such as -0.0000001 prints as "-0.000000", so the sign is dropped to read as
    // zero.
    if (t.startsWith(u'-') && t.mid(1).toDouble() == 0.0) t.remove(0, 1);  // no "-0.000000"
    return t;
}

// Shortest round-tripping digits in fixed notation, so 2.8 prints as "2.8" rather than with
// trailing zeros or an exponent.
QString decimalText(double value) { return QString::number(value, 'f', QLocale::FloatingPointShortest); }

}  // namespace nocturo
