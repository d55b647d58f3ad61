/*
 * Builds a picture's ShotData display strings from its EXIF tags: most present tags give a long
 * and a short labelled line, with the label either as written in source or translated, plus the
 * raw date, model and pixel size. F-number and focal length come as rational text and are
 * rewritten to one decimal by OneDecimalText, which parses with from_chars. ShotDataFromEntries
 * catches the expected parse and EXIF errors, so a bad tag stops filling but keeps earlier fields.
 * ReadShotData points the EXIF reader at the file first and falls back to the JPEG header when the
 * width reads "0". ShotDataToJson flattens the result into one key per field.
 */
#include "exif/shot_data.h"

#include "common/jpeg_codec.h"
#include "exif/exif_tags.h"

#include <QCoreApplication>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>

namespace nocturo {

namespace {

// from_chars does not look at the process locale, which Qt sets from the environment: a German
// locale must not turn "2.5" into an error.
long double parseNumber(const QString& text) {
    const std::string s = text.trimmed().toStdString();
    const char* first = s.data();
    const char* last = s.data() + s.size();
    // from_chars rejects a leading '+', so one is skipped: "+2" parses as 2, while "++2" still
    // fails.
    if (first != last && *first == '+') ++first;
    long double value = 0;
    const auto [end, ec] = std::from_chars(first, last, value);
    // Fails on empty text, trailing characters ("2.5x" leaves end short of last), a range error,
    // or an "inf"/"nan" that from_chars accepts.
    if (first == last || ec != std::errc() || end != last || !std::isfinite(value)) {
        throw std::invalid_argument("'" + s + "' is not a number");
    }
    return value;
}

// A label followed by its value, in the words asked for.
QString labelled(ShotWords words, const char* source, const QString& value) {
    // QT_TRANSLATE_NOOP only marks the label for extraction; the lookup in the "nocturo::shot"
    // context happens here, and %1 takes the value.
    return (words == ShotWords::Source ? QString::fromUtf8(source)
                                       : QCoreApplication::translate("nocturo::shot", source))
        .arg(value);
}

void fillTags(TExifInfo& exif, ShotData& d, ShotWords words) {
    // Each block tests for its tag first, so an absent tag leaves its fields at their reset
    // values.
    if (exif.TagExists(kTagDateTimeOriginal, eiExif)) {
        const QString raw = exif.DateTimeOriginalText();
        // 2014:08:15 21:30:45 -> 2014/08/15 21:30:45; the text is not validated.
        const QString date = raw.mid(0, 4) + u'/' + raw.mid(5, 2) + u'/' + raw.mid(8, 100);
        d.ShotDateLine = labelled(words, QT_TRANSLATE_NOOP("nocturo::shot", "日時:%1"), date);
        d.ShotDateText = date;
        // HasShotDate is set only here, when the date tag exists.
        d.HasShotDate = 1;
    }
    if (exif.TagExists(kTagExposureTime, eiExif)) {
        // The exposure text is shown as stored, e.g. "1/250", without reformatting.
        const QString t = exif.ExposureTime()->Text();
        d.ShotShutterLine = labelled(words, QT_TRANSLATE_NOOP("nocturo::shot", "ｼｬｯﾀｰ：　%1"), t);
        d.ShotShutterShort = labelled(words, QT_TRANSLATE_NOOP("nocturo::shot", "ｼｬｯﾀｰ:%1"), t);
    }
    if (exif.TagExists(kTagFNumber, eiExif)) {
        // OneDecimalText can throw, which ends fillTags here and leaves ISO, lens, model and size
        // unfilled; the order of these blocks decides what survives.
        const QString s = OneDecimalText(exif.FNumber()->Text());
        d.ShotFNumberLine = labelled(words, QT_TRANSLATE_NOOP("nocturo::shot", "F値 :　%1"), s);
        d.ShotFNumberShort = labelled(words, QT_TRANSLATE_NOOP("nocturo::shot", "F:%1"), s);
    }
    if (exif.TagExists(kTagIsoSpeedRatings, eiExif)) {
        QString iso;
        const int count = exif.ISOSpeedRatingCount();
        for (int i = 0; i < count; ++i) {
            iso += QString::number(exif.ISOSpeedRatings(i));
            // Every value is followed by a space, so one rating of 100 shows as "100 "; a zero
            // count gives an empty value.
            iso += u' ';
        }
        d.ShotIsoLine = labelled(words, QT_TRANSLATE_NOOP("nocturo::shot", "ISO: %1"), iso);
        d.ShotIsoShort = labelled(words, QT_TRANSLATE_NOOP("nocturo::shot", "ISO:%1"), iso);
    }
    if (exif.TagExists(kTagFocalLength, eiExif)) {
        const QString s = OneDecimalText(exif.FocalLength()->Text());
        d.ShotLensLine = labelled(words, QT_TRANSLATE_NOOP("nocturo::shot", "Lens: %1mm"), s);
        d.ShotLensShort = labelled(words, QT_TRANSLATE_NOOP("nocturo::shot", "L:%1mm"), s);
    }
    // Model is read from the TIFF IFD, unlike the other tags, which come from the Exif IFD.
    if (exif.TagExists(kTagModel, eiTIFF)) {
        const QString m = exif.Model();
        d.ShotModelLine = labelled(words, QT_TRANSLATE_NOOP("nocturo::shot", "機種：%1"), m);
        d.ShotModel = m;
    }
    if (exif.TagExists(kTagPixelXDimension, eiExif)) d.ShotPixelWidth = QString::number(exif.PixelXDimension());
    if (exif.TagExists(kTagPixelYDimension, eiExif)) d.ShotPixelHeight = QString::number(exif.PixelYDimension());
}

}  // namespace

QString OneDecimalText(const QString& rationalText) {
    // The first slash splits numerator from denominator; text with no slash is refused.
    const qsizetype p = rationalText.indexOf(u'/');
    if (p < 0) throw std::invalid_argument("'" + rationalText.toStdString() + "' is not a rational text");
    const long double numerator = parseNumber(rationalText.left(p));
    const long double denominator = parseNumber(rationalText.mid(p + 1, 10));
    if (denominator == 0) throw EZeroDivide();

    // Scaling by ten leaves the tenths as the last integer digit: "35/2" gives 17.5, then 175.
    const long double v = numerator / denominator * 10.0L;
    // "45/4" is 11.25, scaled to 112.5, which rounds to the even 112 and reads "11.2".
    const long double rounded = std::nearbyintl(v);  // default rounding mode: ties to even
    // Kept in 64 bits: a 32-bit result would wrap for RATIONAL values above 2^31 / 10.
    constexpr long double kLimit = 9.2e18L;
    // The negated test also refuses NaN, and the limit sits below the long long maximum so the
    // cast stays defined.
    if (!(rounded > -kLimit && rounded < kLimit)) throw std::invalid_argument("value out of range");
    const QString z = QString::number(static_cast<long long>(rounded));
    // A decimal point goes before the last digit: "175" becomes "17.5" and "28" becomes "2.8".
    return z.left(z.size() - 1) + u'.' + z.right(1);
}

ShotData ShotDataFromEntries(TExifInfo& ExifInfo1, ShotWords words) {
    ShotData d;
    // The guard takes the failures a picture's values can cause: a zero denominator, a rational
    // text that is not a number, an error the component was asked to raise. Whatever was filled
    // before stays; the rest keeps its reset value.
    try {
        fillTags(ExifInfo1, d, words);
    } catch (const EZeroDivide&) {
    } catch (const std::invalid_argument&) {
    } catch (const EExifError&) {
    }
    return d;
}

ShotData ReadShotData(TExifInfo& ExifInfo1, const QString& PicturePath, ShotWords words) {
    // The reader must be pointed at the picture before its entries are read.
    ExifInfo1.setImageFileName(PicturePath);
    ShotData d = ShotDataFromEntries(ExifInfo1, words);
    // Only an exact "0" triggers the fallback; an absent width tag leaves an empty string and no
    // header read.
    if (d.ShotPixelWidth == u"0") {
        // Any exception raised while reading the header is not caught here and reaches the caller.
        const jpeg::HeaderInfo header = jpeg::readHeader(PicturePath);
        d.ShotPixelWidth = QString::number(header.width);
        d.ShotPixelHeight = QString::number(header.height);
    }
    return d;
}

QJsonObject ShotDataToJson(const ShotData& data) {
    QJsonObject o;
    // Keys repeat the field names exactly, so anything reading this object depends on these
    // spellings.
    o.insert(QStringLiteral("HasShotDate"), data.HasShotDate);
    o.insert(QStringLiteral("ShotDateText"), data.ShotDateText);
    o.insert(QStringLiteral("ShotDateLine"), data.ShotDateLine);
    o.insert(QStringLiteral("ShotShutterLine"), data.ShotShutterLine);
    o.insert(QStringLiteral("ShotShutterShort"), data.ShotShutterShort);
    o.insert(QStringLiteral("ShotFNumberLine"), data.ShotFNumberLine);
    o.insert(QStringLiteral("ShotFNumberShort"), data.ShotFNumberShort);
    o.insert(QStringLiteral("ShotIsoLine"), data.ShotIsoLine);
    o.insert(QStringLiteral("ShotIsoShort"), data.ShotIsoShort);
    o.insert(QStringLiteral("ShotLensLine"), data.ShotLensLine);
    o.insert(QStringLiteral("ShotLensShort"), data.ShotLensShort);
    o.insert(QStringLiteral("ShotModelLine"), data.ShotModelLine);
    o.insert(QStringLiteral("ShotModel"), data.ShotModel);
    o.insert(QStringLiteral("ShotPixelWidth"), data.ShotPixelWidth);
    o.insert(QStringLiteral("ShotPixelHeight"), data.ShotPixelHeight);
    return o;
}

}  // namespace nocturo
