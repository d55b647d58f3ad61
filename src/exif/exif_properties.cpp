// The typed face of TExifInfo: each getter looks one tag up in one collection, converts its
// stored values and reports a missing tag, a wrong type or a bad index through DoError.

#include "exif/exif_info.h"

#include "common/int_parse.h"
#include "common/text_codec.h"

#include <QCoreApplication>
#include <QDate>

#include <cmath>
#include <string_view>

namespace nocturo {

namespace {

// Display-text tables, translated where they are looked up: a value they do not list gives an empty text.
struct CodeText {
    // The number stored in the tag that this row stands for.
    int code;
    const char* text;  // UTF-8
};

// Scans the table in order and returns the first row whose code matches, so a repeated code would
// only ever show its first text. Every row, including plain ones such as "JPEG", goes through
// translate with the same "nocturo::exif" context that QT_TRANSLATE_NOOP marks, and Qt hands back
// the source text when no translation exists. For example, lookup(kColorSpace, 65535) gives
// "Uncalibrated", while lookup(kColorSpace, 2) gives an empty QString.
template <std::size_t N>
QString lookup(const CodeText (&table)[N], int code) {
    for (const CodeText& entry : table)
        if (entry.code == code) return QCoreApplication::translate("nocturo::exif", entry.text);
    return QString();
}

// Used by both CompressionText and ThmCompressionText. Only codes 1 and 6 have a text; any other
// stored value, or the 0 that a missing tag yields, gives an empty text.
constexpr CodeText kCompression[] = {{1, QT_TRANSLATE_NOOP("nocturo::exif", "非圧縮")}, {6, "JPEG"}};
// Shared by PhotometricText and ThmPhotometricText; codes other than 2 and 6 give an empty text.
constexpr CodeText kPhotometric[] = {{2, "RGB"}, {6, "YCbCr"}};
// Shared by the IFD0, thumbnail and focal-plane unit texts. Code 2 is also the value that
// PictureResolutionUnit and FocalPlaneResolutionUnit fall back to, so a missing unit tag still
// produces the code-2 text rather than an empty one.
constexpr CodeText kResolutionUnit[] = {{2, QT_TRANSLATE_NOOP("nocturo::exif", "インチ")},
                                        {3, QT_TRANSLATE_NOOP("nocturo::exif", "センチメートル")}};
// 65535 fits the unsigned 16-bit value that GetShort returns, so it can match here.
constexpr CodeText kColorSpace[] = {{1, "sRGB"}, {65535, "Uncalibrated"}};
// Codes 0 to 8 are contiguous, so any value from 9 up gives an empty text.
constexpr CodeText kExposureProgram[] = {{0, QT_TRANSLATE_NOOP("nocturo::exif", "未定義")},
                                         {1, QT_TRANSLATE_NOOP("nocturo::exif", "マニュアル")},
                                         {2, QT_TRANSLATE_NOOP("nocturo::exif", "ノーマルプログラム")},
                                         {3, QT_TRANSLATE_NOOP("nocturo::exif", "露出優先")},
                                         {4, QT_TRANSLATE_NOOP("nocturo::exif", "シャッタ優先")},
                                         {5, QT_TRANSLATE_NOOP("nocturo::exif", "creativeプログラム")},
                                         {6, QT_TRANSLATE_NOOP("nocturo::exif", "actionプログラム")},
                                         {7, QT_TRANSLATE_NOOP("nocturo::exif", "ポートレイトモード")},
                                         {8, QT_TRANSLATE_NOOP("nocturo::exif", "ランドスケープモード")}};
// Codes 0, 4 to 16 and 23 to 254 are not listed and give an empty text. That includes the 0 that
// LightSource returns for a missing tag.
constexpr CodeText kLightSource[] = {{1, QT_TRANSLATE_NOOP("nocturo::exif", "昼光")},
                                     {2, QT_TRANSLATE_NOOP("nocturo::exif", "蛍光灯")},
                                     {3, QT_TRANSLATE_NOOP("nocturo::exif", "タングステン")},
                                     {17, QT_TRANSLATE_NOOP("nocturo::exif", "標準光 A")},
                                     {18, QT_TRANSLATE_NOOP("nocturo::exif", "標準光 B")},
                                     {19, QT_TRANSLATE_NOOP("nocturo::exif", "標準光 C")},
                                     {20, "D55"},
                                     {21, "D65"},
                                     {22, "D75"},
                                     {255, QT_TRANSLATE_NOOP("nocturo::exif", "その他")}};
// Code 0 is not listed, so a stored 0, or the 0 that a missing tag gives after its report, shows
// an empty text.
constexpr CodeText kMeteringMode[] = {
    {1, QT_TRANSLATE_NOOP("nocturo::exif", "平均")},     {2, QT_TRANSLATE_NOOP("nocturo::exif", "中央重点")},
    {3, QT_TRANSLATE_NOOP("nocturo::exif", "スポット")}, {4, QT_TRANSLATE_NOOP("nocturo::exif", "マルチスポット")},
    {5, QT_TRANSLATE_NOOP("nocturo::exif", "分割測光")}, {6, QT_TRANSLATE_NOOP("nocturo::exif", "部分測光")},
    {255, QT_TRANSLATE_NOOP("nocturo::exif", "その他")}};
// Code 6 is skipped, so a stored 6 gives an empty text, just like 0 or 9.
constexpr CodeText kSensingMethod[] = {{1, QT_TRANSLATE_NOOP("nocturo::exif", "未定義")},
                                       {2, QT_TRANSLATE_NOOP("nocturo::exif", "単チップカラーセンサ")},
                                       {3, QT_TRANSLATE_NOOP("nocturo::exif", "2チップカラーセンサ")},
                                       {4, QT_TRANSLATE_NOOP("nocturo::exif", "3チップカラーセンサ")},
                                       {5, QT_TRANSLATE_NOOP("nocturo::exif", "色順次カラーセンサ")},
                                       {7, QT_TRANSLATE_NOOP("nocturo::exif", "3線リニアセンサ")},
                                       {8, QT_TRANSLATE_NOOP("nocturo::exif", "色順次リニアセンサ")}};

// Every byte becomes the character of the same code (version texts such as 0220).
QString latin1Text(const QByteArray& bytes) { return QString::fromLatin1(bytes); }

// Builds a code word from at most the first 8 bytes of the UserComment value, which is the header
// that UserComment strips off. Zero bytes are skipped rather than ending the word, so "ASCII"
// followed by three zeros reads as "ASCII". A header in any letter case matches, because the
// letters are upper-cased first.
TExifUserCommentStyle commentStyle(const QByteArray& value) {
    QString code;
    // A value shorter than 8 bytes is read only as far as it goes; an empty value leaves the code
    // empty.
    for (qsizetype i = 0; i < value.size() && i < 8; ++i) {
        const auto c = static_cast<unsigned char>(value[i]);
        // Skipping rather than stopping also joins letters that sit on both sides of a zero, so
        // "AS", a zero byte and then "CII" still spell ASCII.
        if (c == 0) continue;
        // Upper-casing of the ASCII letters only.
        code += QChar(c >= 'a' && c <= 'z' ? c - 0x20 : c);
    }
    // An empty code comes only from an empty value or an all-zero header.
    if (code.isEmpty()) return ucUndefined;
    // The comparisons are exact, so a header padded with spaces (for example "ASCII" followed by
    // three blanks) matches none of them and falls to ucUnknown.
    if (code == u"ASCII") return ucAscii;
    if (code == u"JIS") return ucJIS;
    if (code == u"UNICODE") return ucUnicode;
    return ucUnknown;
}

// Every 16-bit unit is one character, zeros and lone surrogates included.
QString unitsToText(const QByteArray& bytes, bool littleEndian) {
    // Decodes UTF-16 code units without any validation. This keeps every unit of the stored
    // comment, including embedded zeros.
    QString text;
    // An odd trailing byte is dropped: 5 bytes give 2 units.
    const qsizetype units = bytes.size() / 2;
    text.reserve(units);
    // The bytes are read as unsigned so that bytes from 0x80 up are not sign-extended when
    // shifted.
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    for (qsizetype i = 0; i < units; ++i) {
        const unsigned char a = p[2 * i], b = p[2 * i + 1];
        // For example, the bytes 0x41 0x00 give 0x0041 ('A') when little-endian, and 0x4100 when
        // big-endian.
        text += QChar(static_cast<char16_t>(littleEndian ? (a | (b << 8)) : ((a << 8) | b)));
    }
    return text;
}

// Wraps the array's bytes without copying, so the view is valid only while the array lives.
// UserComment passes its local `rest`, which outlives each decode call.
std::string_view view(const QByteArray& bytes) {
    return std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

}  // namespace

// ---- Private accessors ----

TEntryItem* TExifInfo::Find(const TEntryItems& Items, const ExifTagFact& Tag, bool RaiseIfMissing) {
    // The lookup uses both the tag number and the IFD from the tag fact; a negative index means
    // the collection holds no such entry.
    const int index = Items.IndexOfTag(Tag.tag, Tag.ifd);
    if (index < 0) {
        // A report is made only on request. Every caller checks the null result itself, so a
        // missing tag never reaches an entry accessor.
        if (RaiseIfMissing) DoError(kExifTagNotFound);
        return nullptr;
    }
    // The entry stays owned by the collection; the pointer is valid only as long as that entry is
    // kept.
    return Items.Items(index);
}

// Reads the main collection only. A missing tag and an entry with no data blocks both give null;
// otherwise it points at the entry's first block in place.
const TExifData* TExifInfo::GetDataPtr(const ExifTagFact& Tag, bool RaiseIfMissing) {
    const TEntryItem* item = Find(*FEntrys, Tag, RaiseIfMissing);
    if (!item || item->DataCount() == 0) return nullptr;
    return &item->Data(0);
}

// A missing tag and a stored empty text both come back as an empty QString, so callers that pass
// false cannot tell the two apart.
QString TExifInfo::GetString(const TEntryItems& Items, const ExifTagFact& Tag, bool RaiseIfMissing) {
    const TEntryItem* item = Find(Items, Tag, RaiseIfMissing);
    return item ? item->GetStringData() : QString();
}

// The thumbnail's counterpart of GetString, fixed to FThmEntrys.
QString TExifInfo::GetThmText(const ExifTagFact& Tag, bool RaiseIfMissing) {
    // The text held in the first block; an entry without a text block gives an empty text.
    return GetString(*FThmEntrys, Tag, RaiseIfMissing);
}

// A missing tag gives 0 after the optional report. Index goes to the entry's accessor unchecked
// here, so the range handling of GetUByteData applies.
int TExifInfo::GetByte(const TEntryItems& Items, const ExifTagFact& Tag, int Index, bool RaiseIfMissing) {
    const TEntryItem* item = Find(Items, Tag, RaiseIfMissing);
    return item ? item->GetUByteData(Index) : 0;
}

// Same pattern as GetByte. Because the result is an unsigned 16-bit value widened to int, it is
// never negative.
int TExifInfo::GetShort(const TEntryItems& Items, const ExifTagFact& Tag, int Index, bool RaiseIfMissing) {
    const TEntryItem* item = Find(Items, Tag, RaiseIfMissing);
    return item ? item->GetUShortData(Index) : 0;
}

// Same pattern for 32-bit values, returned unsigned so that offsets above INT_MAX survive.
std::uint32_t TExifInfo::GetLong(const TEntryItems& Items, const ExifTagFact& Tag, int Index, bool RaiseIfMissing) {
    const TEntryItem* item = Find(Items, Tag, RaiseIfMissing);
    return item ? item->GetULongData(Index) : 0;
}

// Accepts either integer width, since the tags read through it may be stored as SHORT or LONG. For
// example, a SHORT holding 16 gives 16, and a LONG holding 70000 gives 70000. Missing is returned
// only when the tag is absent; any other format is reported as a bad stream and gives 0, not
// Missing.
std::uint32_t TExifInfo::GetShortOrLong(const TEntryItems& Items, const ExifTagFact& Tag, int Index,
                                        bool RaiseIfMissing, std::uint32_t Missing) {
    const TEntryItem* item = Find(Items, Tag, RaiseIfMissing);
    if (!item) return Missing;
    if (item->Format() == efShort) return item->GetUShortData(Index);
    if (item->Format() == efLong) return item->GetULongData(Index);
    DoError(kExifInvalidStream);
    return 0;
}

// Every path returns the same FRationalValue object, which each call overwrites. A caller that
// keeps the pointer from FNumber() and then calls ExposureTime() sees the exposure value through
// both pointers. After a missing tag or an error, the object is returned without being set.
TExifRational* TExifInfo::GetRational(const TEntryItems& Items, const ExifTagFact& Tag, int Index) {
    const TEntryItem* item = Find(Items, Tag, true);
    if (!item) return FRationalValue.get();
    if (Index >= item->DataCount()) {
        // A pair the entry does not have: an index error when the caller chose it, else a
        // value of an unexpected form.
        DoError(Index > 0 ? kExifInvalidIndex : kExifInvalidStream);
        return FRationalValue.get();
    }
    // A block is a variant. Both the unsigned and signed rational alternatives are accepted, so
    // signed tags such as BrightnessValue read through the same path; any other alternative is
    // reported as a bad stream.
    const TExifData& block = item->Data(Index);
    if (const auto* u = std::get_if<TExifURational>(&block))
        FRationalValue->SetValue(*u);
    else if (const auto* s = std::get_if<TExifSRational>(&block))
        FRationalValue->SetValue(*s);
    else
        DoError(kExifInvalidStream);
    return FRationalValue.get();
}

// MaxIndex is inclusive: WhitePoint passes 1 and allows indices 0 and 1. The check runs before the
// lookup, so an out-of-range index reports only kExifInvalidIndex, even when the tag is missing.
// An index in range can still fail in GetRational if the entry holds fewer pairs.
TExifRational* TExifInfo::GetRationalAt(const TEntryItems& Items, const ExifTagFact& Tag, int Index, int MaxIndex) {
    if (Index < 0 || Index > MaxIndex) {
        DoError(kExifInvalidIndex);
        return FRationalValue.get();
    }
    return GetRational(Items, Tag, Index);
}

// A missing resolution tag silently gives 72/1. A present one goes through GetRational, which
// still reports a wrong form or a missing pair.
TExifRational* TExifInfo::GetResolution(const TEntryItems& Items, const ExifTagFact& Tag) {
    if (Items.IndexOfTag(Tag.tag, Tag.ifd) < 0) {
        FRationalValue->SetValue(72, 1);
        return FRationalValue.get();
    }
    return GetRational(Items, Tag);
}

// Found separates a missing tag (false) from a stored empty value (true with an empty array). Only
// the first block is read, and it must hold a non-null MemoryStream.
QByteArray TExifInfo::GetUndefined(const ExifTagFact& Tag, bool RaiseIfMissing, bool* Found) {
    if (Found) *Found = false;
    const TEntryItem* item = Find(*FEntrys, Tag, RaiseIfMissing);
    if (!item) return QByteArray();
    // DataCount is checked first so that Data(0) is never asked of an entry without blocks; get_if
    // gives null when the block holds another alternative.
    const auto* stream = item->DataCount() > 0 ? std::get_if<std::unique_ptr<MemoryStream>>(&item->Data(0)) : nullptr;
    if (!stream || !*stream) {
        DoError(kExifInvalidStream);
        return QByteArray();
    }
    if (Found) *Found = true;
    return (*stream)->bytes();
}

// Returns the first UTF-16 unit of the text. A missing tag reports and, like an empty text, gives
// a null QChar.
QChar TExifInfo::GetChar(const ExifTagFact& Tag) {
    const QString text = GetString(*FEntrys, Tag, true);
    return text.isEmpty() ? QChar() : text.front();
}

// Parses the whole tag text as one integer, so "123" gives 123. Any text that tryParseInt rejects
// is reported as kExifDateUnknown and gives 0. A missing tag also reports kExifTagNotFound before
// that.
int TExifInfo::GetSubsec(const ExifTagFact& Tag) {
    const std::optional<int> value = tryParseInt(GetString(*FEntrys, Tag, true));
    if (!value) {
        DoError(kExifDateUnknown);
        return 0;
    }
    return *value;
}

// Checks Index against the number of blocks actually stored. Callers that use it read the value
// only after a non-null result, so an index outside the data is reported once and never read.
const TEntryItem* TExifInfo::FindIndexed(const TEntryItems& Items, const ExifTagFact& Tag, int Index) {
    const TEntryItem* item = Find(Items, Tag, true);
    if (!item) return nullptr;
    if (Index < 0 || Index >= item->DataCount()) {
        DoError(kExifInvalidIndex);
        return nullptr;
    }
    return item;
}

// Never reports: a missing tag simply counts as 0 values, so it suits loop bounds for the indexed
// getters.
int TExifInfo::ValueCount(const TEntryItems& Items, const ExifTagFact& Tag) {
    const TEntryItem* item = Find(Items, Tag, false);
    return item ? item->DataCount() : 0;
}

// Reads the first two shorts as the horizontal and vertical factors. 2,1 gives ss422 and 2,2 gives
// ss420; any other pair, such as 1,1, gives ssReserved. A missing tag is reported and also gives
// ssReserved.
TExifSubSampling TExifInfo::SubSampling(const TEntryItems& Items) {
    const TEntryItem* item = Find(Items, exifTag("YCbCrSubSampling"), true);
    if (!item) return ssReserved;
    const int h = item->GetUShortData(0), v = item->GetUShortData(1);
    if (h == 2 && v == 1) return ss422;
    if (h == 2 && v == 2) return ss420;
    return ssReserved;
}

// Reads fixed character positions: year 1–4, month 6–7, day 9–10, hour 12–13, minute 15–16, second
// 18–19. The separators at the other positions are never checked, beyond requiring at least one
// colon. The result counts days from QDate(1899, 12, 30), with the time of day as the fraction.
double TExifInfo::ParseExifDateTime(const QString& Text) {
    // Errors here are thrown directly, not passed to DoError. Since the *Text getters used with it
    // do not raise, a missing date tag arrives as empty text and throws here.
    if (!Text.contains(u':')) throw EExifError(ExifErrorWording(kExifDateUnknown));
    // YYYY:MM:DD hh:mm:ss, 1-based character positions.
    const auto field = [&](int from, int length) {
        // trimmed() lets a field padded with blanks, such as " 5", still parse.
        const std::optional<int> v = tryParseInt(Text.mid(from - 1, length).trimmed());
        if (!v) throw EExifError(ExifErrorWording(kExifDateUnknown));
        return *v;
    };
    const int year = field(1, 4), month = field(6, 2), day = field(9, 2);
    const int hour = field(12, 2), minute = field(15, 2), second = field(18, 2);
    // QDate::isValid rejects dates such as month 13, the 31st of a 30-day month, or 29 February in
    // a non-leap year. A well-formed but out-of-range value throws std::out_of_range, a different
    // type from the format error, so a handler for EExifError alone does not catch it.
    if (year < 1 || year > 9999 || !QDate::isValid(year, month, day) || hour < 0 || hour > 23 || minute < 0 ||
        minute > 59 || second < 0 || second > 59)
        throw std::out_of_range(
            QCoreApplication::translate("nocturo::exif", "日付または時刻の値が範囲外です: %1").arg(Text).toStdString());
    const double days = static_cast<double>(QDate(1899, 12, 30).daysTo(QDate(year, month, day)));
    // At most 86399 seconds, times 1000, which is 86,399,000 and fits an int. For example,
    // 06:00:00 adds 21,600,000 / 86,400,000 = 0.25 to the day count.
    const double msecs = static_cast<double>((hour * 3600 + minute * 60 + second) * 1000);
    return days + msecs / 86400000.0;
}

// ---- Getters the main picture and the thumbnail share ----

TEntryItems& TExifInfo::PictureEntrys(TPictureIFD Which) { return Which == piIFD0 ? *FEntrys : *FThmEntrys; }

// ImageWidth and ImageLength, SHORT or LONG. Without the tag the main picture has the size of
// its JPEG frame header and no report, the thumbnail reports -7 and is 0. Of another type, IFD0's
// ImageLength alone is 0 without a report; the other three report -5.
int TExifInfo::PictureSize(TPictureIFD Which, const ExifTagFact& Tag) {
    const bool main = Which == piIFD0;
    // Only the thumbnail asks Find to report a missing size tag; the main picture falls back
    // quietly.
    const TEntryItem* item = Find(PictureEntrys(Which), Tag, !main);
    if (!item) return main ? (Tag.tag == kTagImageWidth ? FJpegWidth : FJpegHeight) : 0;
    if (item->Format() == efShort) return item->GetUShortData(0);
    if (item->Format() == efLong) return static_cast<int>(item->GetULongData(0));
    if (!main || Tag.tag != kTagImageLength) DoError(kExifInvalidStream);
    return 0;
}

// A missing tag silently gives eoTopLeft. Stored values up to 8 are cast straight to the enum, so
// its numbering must follow the stored codes; larger values give eoReserved.
TExifOrientation TExifInfo::PictureOrientation(TPictureIFD Which) {
    const TEntryItem* item = Find(PictureEntrys(Which), exifTag("Orientation"), false);
    if (!item) return eoTopLeft;
    const int v = item->GetUShortData(0);
    return v <= 8 ? static_cast<TExifOrientation>(v) : eoReserved;
}

// A missing tag counts as 1, so it gives pcChunkey without a report; values other than 1 and 2
// give pcReserved.
TExifPlanarConfiguration TExifInfo::PicturePlanarConfiguration(TPictureIFD Which) {
    const TEntryItem* item = Find(PictureEntrys(Which), exifTag("PlanarConfiguration"), false);
    const int v = item ? item->GetUShortData(0) : 1;
    return v == 1 ? pcChunkey : v == 2 ? pcPlanar : pcReserved;
}

// A missing tag gives 2 without a report.
int TExifInfo::PictureResolutionUnit(TPictureIFD Which) {
    const TEntryItem* item = Find(PictureEntrys(Which), exifTag("ResolutionUnit"), false);
    return item ? item->GetUShortData(0) : 2;
}

// A missing tag gives 3 without a report.
int TExifInfo::PictureSamplesPerPixel(TPictureIFD Which) {
    const TEntryItem* item = Find(PictureEntrys(Which), exifTag("SamplesPerPixel"), false);
    return item ? item->GetUShortData(0) : 3;
}

std::uint16_t TExifInfo::PictureTransferFunction(TPictureIFD Which, int Index) {
    // Indices 0 to 767 inclusive are accepted, 768 values in all. A bad index is reported before
    // the lookup and gives 0. In range, GetShort reports a missing tag.
    if (Index < 0 || Index > 767) {
        DoError(kExifInvalidIndex);
        return 0;
    }
    return static_cast<std::uint16_t>(GetShort(PictureEntrys(Which), exifTag("TransferFunction"), Index, true));
}

// ---- IFD0 ----

QString TExifInfo::Artist() { return GetString(*FEntrys, exifTag("Artist"), false); }

// Unlike ThmBitsPerSample, there is no fixed bound here and no default: the index is checked
// against the stored count, and a missing tag is reported and gives 0.
int TExifInfo::BitsPerSample(int Index) {
    const TEntryItem* item = FindIndexed(*FEntrys, exifTag("BitsPerSample"), Index);
    return item ? item->GetUShortData(Index) : 0;
}

// Raises on a missing tag and then gives 0, which kCompression does not list, so CompressionText
// is empty in that case.
int TExifInfo::Compression() { return GetShort(*FEntrys, exifTag("Compression"), 0, true); }
QString TExifInfo::CompressionText() { return lookup(kCompression, Compression()); }
QString TExifInfo::Copyright() { return GetString(*FEntrys, exifTag("Copyright"), false); }
// DateTimeText does not raise, so with no DateTime tag the empty text reaches ParseExifDateTime
// and throws there.
double TExifInfo::DateTime() { return ParseExifDateTime(DateTimeText()); }
QString TExifInfo::DateTimeText() { return GetString(*FEntrys, exifTag("DateTime"), false); }
// Pointer tags are optional: a missing one silently gives 0.
std::uint32_t TExifInfo::ExifIFDPointer() { return GetLong(*FEntrys, exifTag("ExifIFDPointer"), 0, false); }
std::uint32_t TExifInfo::GPSInfoIFDPointer() { return GetLong(*FEntrys, exifTag("GPSInfoIFDPointer"), 0, false); }
QString TExifInfo::ImageDescription() { return GetString(*FEntrys, exifTag("ImageDescription"), true); }

int TExifInfo::ImageLength() { return PictureSize(piIFD0, exifTag("ImageLength")); }
int TExifInfo::ImageWidth() { return PictureSize(piIFD0, exifTag("ImageWidth")); }
QString TExifInfo::Make() { return GetString(*FEntrys, exifTag("Make"), false); }
QString TExifInfo::Model() { return GetString(*FEntrys, exifTag("Model"), false); }

TExifOrientation TExifInfo::Orientation() { return PictureOrientation(piIFD0); }
// Reports a missing tag and gives 0, which has no text in kPhotometric.
int TExifInfo::Photometric() { return GetShort(*FEntrys, exifTag("PhotometricInterpretation"), 0, true); }
QString TExifInfo::PhotometricText() { return lookup(kPhotometric, Photometric()); }

TExifPlanarConfiguration TExifInfo::PlanarConfiguration() { return PicturePlanarConfiguration(piIFD0); }
// Indices 0 to 5 are accepted.
TExifRational* TExifInfo::PrimaryChromaticities(int Index) {
    return GetRationalAt(*FEntrys, exifTag("PrimaryChromaticities"), Index, 5);
}
TExifRational* TExifInfo::ReferenceBlackWhite(int Index) {
    return GetRationalAt(*FEntrys, exifTag("ReferenceBlackWhite"), Index, 5);
}

int TExifInfo::ResolutionUnit() { return PictureResolutionUnit(piIFD0); }
QString TExifInfo::ResolutionUnitText() { return lookup(kResolutionUnit, ResolutionUnit()); }
// The LONG-to-int cast keeps values up to INT_MAX unchanged.
int TExifInfo::RowsPerStrip() { return static_cast<int>(GetShortOrLong(*FEntrys, exifTag("RowsPerStrip"), 0, true)); }

int TExifInfo::SamplesPerPixel() { return PictureSamplesPerPixel(piIFD0); }
QString TExifInfo::Software() { return GetString(*FEntrys, exifTag("Software"), false); }

// The index is not range-checked here, unlike ThmStripByteCounts; it goes straight to the entry's
// SHORT or LONG accessor.
int TExifInfo::StripByteCounts(int Index) {
    return static_cast<int>(GetShortOrLong(*FEntrys, exifTag("StripByteCounts"), Index, true));
}

// The bound for looping over StripByteCounts; a missing tag gives 0 with no report.
int TExifInfo::StripByteCountsCount() { return ValueCount(*FEntrys, exifTag("StripByteCounts")); }

// Offsets stay unsigned 32-bit, while the byte counts above are narrowed to int.
std::uint32_t TExifInfo::StripOffsets(int Index) {
    return GetShortOrLong(*FEntrys, exifTag("StripOffsets"), Index, true);
}

int TExifInfo::StripOffsetsCount() { return ValueCount(*FEntrys, exifTag("StripOffsets")); }
std::uint16_t TExifInfo::TransferFunction(int Index) { return PictureTransferFunction(piIFD0, Index); }
// Indices 0 and 1 only.
TExifRational* TExifInfo::WhitePoint(int Index) { return GetRationalAt(*FEntrys, exifTag("WhitePoint"), Index, 1); }
// A missing tag gives 72/1 without a report.
TExifRational* TExifInfo::XResolution() { return GetResolution(*FEntrys, exifTag("XResolution")); }
TExifRational* TExifInfo::YResolution() { return GetResolution(*FEntrys, exifTag("YResolution")); }
TExifRational* TExifInfo::YCbCrCoefficients(int Index) {
    return GetRationalAt(*FEntrys, exifTag("YCbCrCoefficients"), Index, 2);
}

// A missing tag counts as 1 and gives epCentered without a report. The thumbnail getter instead
// reports and gives epReserved.
TExifYCbCrPositioning TExifInfo::YCbCrPositioning() {
    const TEntryItem* item = Find(*FEntrys, exifTag("YCbCrPositioning"), false);
    const int v = item ? item->GetUShortData(0) : 1;
    return v == 1 ? epCentered : v == 2 ? epCosited : epReserved;
}

TExifSubSampling TExifInfo::YCbCrSubSampling() { return SubSampling(*FEntrys); }

// ---- Exif IFD ----

TExifRational* TExifInfo::ApertureValue() { return GetRational(*FEntrys, exifTag("ApertureValue")); }
// Read like the unsigned rationals; GetRational accepts a signed pair as well.
TExifRational* TExifInfo::BrightnessValue() { return GetRational(*FEntrys, exifTag("BrightnessValue")); }
// Reports a missing tag; the resulting 0 has no text in kColorSpace.
int TExifInfo::ColorSpace() { return GetShort(*FEntrys, exifTag("ColorSpace"), 0, true); }
QString TExifInfo::ColorSpaceText() { return lookup(kColorSpace, ColorSpace()); }

// Index 0 to 3 is checked first. A stored value shorter than Index + 1 bytes gives 0, as does a
// missing tag after its report.
int TExifInfo::ComponentsConfiguration(int Index) {
    if (Index < 0 || Index > 3) {
        DoError(kExifInvalidIndex);
        return 0;
    }
    const QByteArray bytes = GetUndefined(exifTag("ComponentsConfiguration"), true);
    return Index < bytes.size() ? static_cast<unsigned char>(bytes[Index]) : 0;
}

// Maps each stored byte through kNames, with no separators: 0 gives a blank, 1 to 6 give Y, Cb,
// Cr, R, G and B, and anything above 6 also gives a blank. For example, bytes 1, 2, 3, 0 give
// "YCbCr ". The text covers every stored byte, not just the first four.
QString TExifInfo::ComponentsConfigurationText() {
    static const char* const kNames[] = {" ", "Y", "Cb", "Cr", "R", "G", "B"};
    QString text;
    for (const char c : GetUndefined(exifTag("ComponentsConfiguration"), true)) {
        const auto b = static_cast<unsigned char>(c);
        text += QLatin1String(b <= 6 ? kNames[b] : " ");
    }
    return text;
}

TExifRational* TExifInfo::CompressedBitsPerPixel() { return GetRational(*FEntrys, exifTag("CompressedBitsPerPixel")); }
// Like DateTime, a missing tag throws inside ParseExifDateTime.
double TExifInfo::DateTimeDigitized() { return ParseExifDateTime(DateTimeDigitizedText()); }
QString TExifInfo::DateTimeDigitizedText() { return GetString(*FEntrys, exifTag("DateTimeDigitized"), false); }
double TExifInfo::DateTimeOriginal() { return ParseExifDateTime(DateTimeOriginalText()); }
QString TExifInfo::DateTimeOriginalText() { return GetString(*FEntrys, exifTag("DateTimeOriginal"), false); }
// A missing tag is reported and gives an empty text.
QString TExifInfo::ExifVersion() { return latin1Text(GetUndefined(exifTag("ExifVersion"), true)); }
TExifRational* TExifInfo::ExposureBiasValue() { return GetRational(*FEntrys, exifTag("ExposureBiasValue")); }
TExifRational* TExifInfo::ExposureIndex() { return GetRational(*FEntrys, exifTag("ExposureIndex")); }
int TExifInfo::ExposureProgram() { return GetShort(*FEntrys, exifTag("ExposureProgram"), 0, true); }
QString TExifInfo::ExposureProgramText() { return lookup(kExposureProgram, ExposureProgram()); }
TExifRational* TExifInfo::ExposureTime() { return GetRational(*FEntrys, exifTag("ExposureTime")); }

// A missing tag, or a stored value with no bytes, silently gives 3; otherwise only the first byte
// counts.
int TExifInfo::FileSource() {
    bool found = false;
    const QByteArray bytes = GetUndefined(exifTag("FileSource"), false, &found);
    return found && !bytes.isEmpty() ? static_cast<unsigned char>(bytes[0]) : 3;
}

// Bit 0 of the Flash value. A missing tag is reported and reads as false.
bool TExifInfo::Flash() { return (FlashValue() & 1) != 0; }
TExifRational* TExifInfo::FlashEnergy() { return GetRational(*FEntrys, exifTag("FlashEnergy")); }
QString TExifInfo::FlashPixVersion() { return latin1Text(GetUndefined(exifTag("FlashpixVersion"), true)); }

// Takes bits 1 and 2 of the Flash value. For example, 0x05 (binary 101) gives (5 >> 1) & 3 = 2, so
// frUndetect, while 0x07 gives 3, so frDetect.
TExifFlashReturn TExifInfo::FlashReturn() {
    switch ((FlashValue() >> 1) & 3) {
    case 0: return frNoDetector;
    case 1: return frReserved;
    case 2: return frUndetect;
    default: return frDetect;
    }
}

int TExifInfo::FlashValue() { return GetShort(*FEntrys, exifTag("Flash"), 0, true); }
TExifRational* TExifInfo::FNumber() { return GetRational(*FEntrys, exifTag("FNumber")); }
TExifRational* TExifInfo::FocalLength() { return GetRational(*FEntrys, exifTag("FocalLength")); }

// A missing tag silently gives 0 from GetShort, and 0 is mapped to 2; a stored 0 becomes 2 as
// well.
int TExifInfo::FocalPlaneResolutionUnit() {
    const int v = GetShort(*FEntrys, exifTag("FocalPlaneResolutionUnit"), 0, false);
    return v == 0 ? 2 : v;
}

QString TExifInfo::FocalPlaneResolutionUnitText() { return lookup(kResolutionUnit, FocalPlaneResolutionUnit()); }
TExifRational* TExifInfo::FocalPlaneXResolution() { return GetRational(*FEntrys, exifTag("FocalPlaneXResolution")); }
TExifRational* TExifInfo::FocalPlaneYResolution() { return GetRational(*FEntrys, exifTag("FocalPlaneYResolution")); }
std::uint32_t TExifInfo::InteroperabilityIFDPointer() {
    return GetLong(*FEntrys, exifTag("InteroperabilityIFDPointer"), 0, false);
}

// The bound for ISOSpeedRatings(Index); a missing tag gives 0 silently.
int TExifInfo::ISOSpeedRatingCount() { return ValueCount(*FEntrys, exifTag("ISOSpeedRatings")); }
int TExifInfo::ISOSpeedRatings(int Index) { return GetShort(*FEntrys, exifTag("ISOSpeedRatings"), Index, true); }
// A missing tag silently gives 0, which kLightSource does not list.
int TExifInfo::LightSource() { return GetShort(*FEntrys, exifTag("LightSource"), 0, false); }
QString TExifInfo::LightSourceText() { return lookup(kLightSource, LightSource()); }
TExifRational* TExifInfo::MaxApatureValue() { return GetRational(*FEntrys, exifTag("MaxApertureValue")); }
int TExifInfo::MeteringMode() { return GetShort(*FEntrys, exifTag("MeteringMode"), 0, true); }
QString TExifInfo::MeteringModeText() { return lookup(kMeteringMode, MeteringMode()); }
// Raises the square root of 2 to the stored value. For example, 4/1 gives 2^(4/2) = 4.0. Value()
// is read at once, before any other getter can overwrite the shared rational.
double TExifInfo::MinFNumber() { return std::pow(std::sqrt(2.0), MaxApatureValue()->Value()); }
int TExifInfo::PixelXDimension() {
    return static_cast<int>(GetShortOrLong(*FEntrys, exifTag("PixelXDimension"), 0, true));
}
int TExifInfo::PixelYDimension() {
    return static_cast<int>(GetShortOrLong(*FEntrys, exifTag("PixelYDimension"), 0, true));
}
QString TExifInfo::RelatedSoundFile() { return GetString(*FEntrys, exifTag("RelatedSoundFile"), true); }

// A missing tag, or a stored value with no bytes, silently gives 1; otherwise only the first byte
// counts.
int TExifInfo::SceneType() {
    bool found = false;
    const QByteArray bytes = GetUndefined(exifTag("SceneType"), false, &found);
    return found && !bytes.isEmpty() ? static_cast<unsigned char>(bytes[0]) : 1;
}

int TExifInfo::SensingMethod() { return GetShort(*FEntrys, exifTag("SensingMethod"), 0, true); }
QString TExifInfo::SensingMethodText() { return lookup(kSensingMethod, SensingMethod()); }
// Computes 2 to the minus stored value. For example, 6/1 gives 1/64 = 0.015625, and a negative
// value gives more than 1.
double TExifInfo::ShutterSpeedTime() { return 1.0 / std::pow(2.0, ShutterSpeedValue()->Value()); }
TExifRational* TExifInfo::ShutterSpeedValue() { return GetRational(*FEntrys, exifTag("ShutterSpeedValue")); }
QString TExifInfo::SpectralSensivity() { return GetString(*FEntrys, exifTag("SpectralSensitivity"), true); }
TExifRational* TExifInfo::SubjectDistance() { return GetRational(*FEntrys, exifTag("SubjectDistance")); }
// X and Y are the first and second shorts of one tag; each call looks the tag up again.
int TExifInfo::SubjectLocationX() { return GetShort(*FEntrys, exifTag("SubjectLocation"), 0, true); }
int TExifInfo::SubjectLocationY() { return GetShort(*FEntrys, exifTag("SubjectLocation"), 1, true); }
int TExifInfo::SubsecTime() { return GetSubsec(exifTag("SubSecTime")); }
int TExifInfo::SubsecTimeDigitized() { return GetSubsec(exifTag("SubSecTimeDigitized")); }
int TExifInfo::SubsecTimeOriginal() { return GetSubsec(exifTag("SubSecTimeOriginal")); }

// The first 8 bytes are the character-code header, and the text is the rest. A value of 8 bytes or
// fewer leaves nothing to decode. A missing tag silently gives an empty text.
QString TExifInfo::UserComment() {
    bool found = false;
    const QByteArray value = GetUndefined(exifTag("UserComment"), false, &found);
    if (!found) return QString();
    QByteArray rest = value.size() > 8 ? value.mid(8) : QByteArray();
    switch (commentStyle(value)) {
    case ucJIS: {
        // The JIS text ends at its first zero byte, if it has one, before decodeIso2022Jp sees it.
        const qsizetype nul = rest.indexOf('\0');
        if (nul >= 0) rest.truncate(nul);
        return decodeIso2022Jp(view(rest));
    }
    case ucUnicode: {
        // A rest shorter than one unit gives an empty text. A leading FF FE or FE FF byte-order
        // mark picks the byte order and is dropped before decoding.
        if (rest.size() < 2) return QString();
        const auto a = static_cast<unsigned char>(rest[0]), b = static_cast<unsigned char>(rest[1]);
        if (a == 0xFF && b == 0xFE) return unitsToText(rest.mid(2), true);
        if (a == 0xFE && b == 0xFF) return unitsToText(rest.mid(2), false);
        return unitsToText(rest, false);  // no byte-order mark: big-endian from the first unit
    }
    // ASCII, undefined and unknown headers all decode through decodeAnsi; zero bytes are not cut
    // off here, unlike the JIS case.
    default: return decodeAnsi(view(rest));
    }
}

// A missing tag gives ucUnknown, not ucUndefined; an all-zero or empty stored header gives
// ucUndefined.
TExifUserCommentStyle TExifInfo::UserCommentStyle() {
    bool found = false;
    const QByteArray value = GetUndefined(exifTag("UserComment"), false, &found);
    return found ? commentStyle(value) : ucUnknown;
}

// ---- GPS IFD ----

int TExifInfo::GPSVersionID(int Index) {
    // Indices 0 to 3 are accepted. With no tag, index 0 gives 2 and the others 0, so a missing tag
    // reads as 2, 0, 0, 0 without a report.
    if (Index < 0 || Index > 3) {
        DoError(kExifInvalidIndex);
        return 0;
    }
    const TEntryItem* item = Find(*FEntrys, exifTag("GPSVersionID"), false);
    if (!item) return Index == 0 ? 2 : 0;
    return item->GetUByteData(Index);
}

// Every Ref and mode getter takes the first character of its text and reports a missing tag.
QChar TExifInfo::GPSLatitudeRef() { return GetChar(exifTag("GPSLatitudeRef")); }
TExifRational* TExifInfo::GPSLatitude(int Index) { return GetRationalAt(*FEntrys, exifTag("GPSLatitude"), Index, 2); }
QChar TExifInfo::GPSLongitudeRef() { return GetChar(exifTag("GPSLongitudeRef")); }
TExifRational* TExifInfo::GPSLongitude(int Index) { return GetRationalAt(*FEntrys, exifTag("GPSLongitude"), Index, 2); }
// A missing tag silently gives 0.
int TExifInfo::GPSAltitudeRef() { return GetByte(*FEntrys, exifTag("GPSAltitudeRef"), 0, false); }
TExifRational* TExifInfo::GPSAltitude() { return GetRational(*FEntrys, exifTag("GPSAltitude")); }
TExifRational* TExifInfo::GPSTimeStamp(int Index) { return GetRationalAt(*FEntrys, exifTag("GPSTimeStamp"), Index, 2); }
QString TExifInfo::GPSSatellites() { return GetString(*FEntrys, exifTag("GPSSatellites"), true); }
QChar TExifInfo::GPSStatus() { return GetChar(exifTag("GPSStatus")); }
QChar TExifInfo::GPSMeasureMode() { return GetChar(exifTag("GPSMeasureMode")); }
TExifRational* TExifInfo::GPSDOP() { return GetRational(*FEntrys, exifTag("GPSDOP")); }
QChar TExifInfo::GPSSpeedRef() { return GetChar(exifTag("GPSSpeedRef")); }
TExifRational* TExifInfo::GPSSpeed() { return GetRational(*FEntrys, exifTag("GPSSpeed")); }
QChar TExifInfo::GPSTrackRef() { return GetChar(exifTag("GPSTrackRef")); }
TExifRational* TExifInfo::GPSTrack() { return GetRational(*FEntrys, exifTag("GPSTrack")); }
QChar TExifInfo::GPSImgDirectionRef() { return GetChar(exifTag("GPSImgDirectionRef")); }
TExifRational* TExifInfo::GPSImgDirection() { return GetRational(*FEntrys, exifTag("GPSImgDirection")); }
QString TExifInfo::GPSMapDatum() { return GetString(*FEntrys, exifTag("GPSMapDatum"), true); }
QChar TExifInfo::GPSDestLatitudeRef() { return GetChar(exifTag("GPSDestLatitudeRef")); }
TExifRational* TExifInfo::GPSDestLatitude(int Index) {
    return GetRationalAt(*FEntrys, exifTag("GPSDestLatitude"), Index, 2);
}
QChar TExifInfo::GPSDestLongitudeRef() { return GetChar(exifTag("GPSDestLongitudeRef")); }
TExifRational* TExifInfo::GPSDestLongitude(int Index) {
    return GetRationalAt(*FEntrys, exifTag("GPSDestLongitude"), Index, 2);
}
QChar TExifInfo::GPSDestBearingRef() { return GetChar(exifTag("GPSDestBearingRef")); }
TExifRational* TExifInfo::GPSDestBearing() { return GetRational(*FEntrys, exifTag("GPSDestBearing")); }
QChar TExifInfo::GPSDestDistanceRef() { return GetChar(exifTag("GPSDestDistanceRef")); }
TExifRational* TExifInfo::GPSDestDistance() { return GetRational(*FEntrys, exifTag("GPSDestDistance")); }

// ---- Interoperability IFD ----

QString TExifInfo::InteroperabilityIndex() { return GetString(*FEntrys, exifTag("InteroperabilityIndex"), true); }
QString TExifInfo::InteroperabilityVersion() {
    return latin1Text(GetUndefined(exifTag("InteroperabilityVersion"), true));
}
QString TExifInfo::RelatedImageFileFormat() { return GetString(*FEntrys, exifTag("RelatedImageFileFormat"), true); }
int TExifInfo::RelatedImageWidth() {
    return static_cast<int>(GetShortOrLong(*FEntrys, exifTag("RelatedImageWidth"), 0, true));
}
int TExifInfo::RelatedImageLength() {
    return static_cast<int>(GetShortOrLong(*FEntrys, exifTag("RelatedImageLength"), 0, true));
}

// ---- Thumbnail ----

QString TExifInfo::ThmArtist() { return GetThmText(exifTag("Artist"), true); }

// The range is fixed at 0 to 2 whatever the stored count. A bad index (after its report) and a
// missing tag (silently) both give 8.
int TExifInfo::ThmBitsPerSample(int Index) {
    if (Index < 0 || Index > 2) {
        DoError(kExifInvalidIndex);
        return 8;
    }
    const TEntryItem* item = Find(*FThmEntrys, exifTag("BitsPerSample"), false);
    return item ? item->GetUShortData(Index) : 8;
}

// Reports a missing tag; the resulting 0 has no text in kCompression.
int TExifInfo::ThmCompression() { return GetShort(*FThmEntrys, exifTag("Compression"), 0, true); }
QString TExifInfo::ThmCompressionText() { return lookup(kCompression, ThmCompression()); }
QString TExifInfo::ThmCopyright() { return GetThmText(exifTag("Copyright"), true); }
// ThmDateTimeText does not raise, so a missing tag throws inside ParseExifDateTime.
double TExifInfo::ThmDateTime() { return ParseExifDateTime(ThmDateTimeText()); }
QString TExifInfo::ThmDateTimeText() { return GetThmText(exifTag("DateTime"), false); }
std::uint32_t TExifInfo::ThmExifIFDPointer() { return GetLong(*FThmEntrys, exifTag("ExifIFDPointer"), 0, false); }
QString TExifInfo::ThmImageDescription() { return GetThmText(exifTag("ImageDescription"), true); }
int TExifInfo::ThmImageLength() { return PictureSize(piIFD1, exifTag("ImageLength")); }
int TExifInfo::ThmImageWidth() { return PictureSize(piIFD1, exifTag("ImageWidth")); }
std::uint32_t TExifInfo::ThmInteroperabilityIFDPointer() {
    return GetLong(*FThmEntrys, exifTag("InteroperabilityIFDPointer"), 0, false);
}
QString TExifInfo::ThmInteroperabilityIndex() { return GetThmText(exifTag("InteroperabilityIndex"), true); }
// The thumbnail's offset and its length below both report a missing tag and then give 0.
std::uint32_t TExifInfo::ThmJPEGInterchangeFormat() {
    return GetLong(*FThmEntrys, exifTag("JPEGInterchangeFormat"), 0, true);
}
std::uint32_t TExifInfo::ThmJPEGInterchangeFormatLength() {
    return GetLong(*FThmEntrys, exifTag("JPEGInterchangeFormatLength"), 0, true);
}
QString TExifInfo::ThmMake() { return GetThmText(exifTag("Make"), true); }
QString TExifInfo::ThmModel() { return GetThmText(exifTag("Model"), true); }

TExifOrientation TExifInfo::ThmOrientation() { return PictureOrientation(piIFD1); }
int TExifInfo::ThmPhotometric() { return GetShort(*FThmEntrys, exifTag("PhotometricInterpretation"), 0, true); }
QString TExifInfo::ThmPhotometricText() { return lookup(kPhotometric, ThmPhotometric()); }

TExifPlanarConfiguration TExifInfo::ThmPlanarConfiguration() { return PicturePlanarConfiguration(piIFD1); }

TExifRational* TExifInfo::ThmPrimaryChromaticities(int Index) {
    return GetRationalAt(*FThmEntrys, exifTag("PrimaryChromaticities"), Index, 5);
}

int TExifInfo::ThmResolutionUnit() { return PictureResolutionUnit(piIFD1); }
QString TExifInfo::ThmResolutionUnitText() { return lookup(kResolutionUnit, ThmResolutionUnit()); }
int TExifInfo::ThmRowsPerStrip() {
    return static_cast<int>(GetShortOrLong(*FThmEntrys, exifTag("RowsPerStrip"), 0, true));
}

int TExifInfo::ThmSamplesPerPixel() { return PictureSamplesPerPixel(piIFD1); }
QString TExifInfo::ThmSoftware() { return GetThmText(exifTag("Software"), true); }

int TExifInfo::ThmStripByteCounts(int Index) {
    constexpr ExifTagFact tag = exifTag("StripByteCounts");
    // FindIndexed first rejects an index beyond the stored values, and reports a missing tag once.
    // Only then does GetShortOrLong look the tag up again to read it.
    return FindIndexed(*FThmEntrys, tag, Index) ? static_cast<int>(GetShortOrLong(*FThmEntrys, tag, Index, true)) : 0;
}

int TExifInfo::ThmStripByteCountsCount() { return ValueCount(*FThmEntrys, exifTag("StripByteCounts")); }

std::uint32_t TExifInfo::ThmStripOffsets(int Index) {
    constexpr ExifTagFact tag = exifTag("StripOffsets");
    // Same two-step read as ThmStripByteCounts, keeping the offset unsigned.
    return FindIndexed(*FThmEntrys, tag, Index) ? GetShortOrLong(*FThmEntrys, tag, Index, true) : 0;
}

int TExifInfo::ThmStripOffsetsCount() { return ValueCount(*FThmEntrys, exifTag("StripOffsets")); }
std::uint16_t TExifInfo::ThmTransferFunction(int Index) { return PictureTransferFunction(piIFD1, Index); }
TExifRational* TExifInfo::ThmWhitePoint(int Index) {
    return GetRationalAt(*FThmEntrys, exifTag("WhitePoint"), Index, 1);
}
TExifRational* TExifInfo::ThmXResolution() { return GetResolution(*FThmEntrys, exifTag("XResolution")); }
TExifRational* TExifInfo::ThmYResolution() { return GetResolution(*FThmEntrys, exifTag("YResolution")); }
TExifRational* TExifInfo::ThmYCbCrCoefficients(int Index) {
    return GetRationalAt(*FThmEntrys, exifTag("YCbCrCoefficients"), Index, 2);
}

TExifYCbCrPositioning TExifInfo::ThmYCbCrPositioning() {
    // Unlike YCbCrPositioning for IFD0, a missing tag is reported here and gives epReserved
    // instead of the default of 1.
    const TEntryItem* item = Find(*FThmEntrys, exifTag("YCbCrPositioning"), true);
    if (!item) return epReserved;
    const int v = item->GetUShortData(0);
    return v == 1 ? epCentered : v == 2 ? epCosited : epReserved;
}

TExifSubSampling TExifInfo::ThmYCbCrSubSampling() { return SubSampling(*FThmEntrys); }

}  // namespace nocturo
