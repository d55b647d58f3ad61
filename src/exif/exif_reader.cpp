// The segment reader: JPEG marker walk, TIFF header and directories, entry storage, the error
// dispatcher. Every length, count and offset from the file goes through enforce() or a
// checked operation before anything is read or allocated.

#include "exif/exif_info.h"
#include "exif/exif_tags.h"

#include "common/text_codec.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <algorithm>
#include <bit>
#include <cstring>
#include <limits>
#include <string_view>
#include <type_traits>

namespace nocturo {

namespace {

// Bytes per value, indexed by the format code; ExifTypeSize gives 0 for index 0 and for codes past
// the table, so such an entry keeps its tag, type and count but reads no values.
constexpr std::array<int, 13> kTypeSize = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};

// A malformed block: caught by the guard of ReadApp1 like any stream failure.
[[noreturn]] void fail(const char* reason) { throw StreamError(reason); }
// Turns a failed check into a StreamError, so malformed data leaves by the same exit as a short
// read.
void enforce(bool condition, const char* reason) {
    if (!condition) fail(reason);
}
// A sum beyond the int64 range throws "offset overflow" instead of wrapping into a small or
// negative stream position.
std::int64_t checkedAdd(std::int64_t a, std::int64_t b) {
    std::int64_t r = 0;
    enforce(!__builtin_add_overflow(a, b, &r), "offset overflow");
    return r;
}

// Directory words and longs are read in the byte order passed in, which is the TIFF order once the
// header has been read.
std::uint16_t readWord(ByteStream& s, std::uint16_t order) { return s.readU16(order); }
std::uint32_t readLong(ByteStream& s, std::uint16_t order) { return s.readU32(order); }
// Marker and length words are big-endian whatever the TIFF byte order.
std::uint16_t readMarkerWord(ByteStream& s) { return s.readU16(kBigEndian); }

// The JPEG start-of-frame markers C0 to CF, leaving out C4, C8 and CC, which lie in that range but
// carry no frame header; ReadJpegSize stops at the first marker accepted here.
bool isStartOfFrame(std::uint16_t m) {
    return (m >= 0xFFC0 && m <= 0xFFC3) || (m >= 0xFFC5 && m <= 0xFFC7) || (m >= 0xFFC9 && m <= 0xFFCB) ||
           (m >= 0xFFCD && m <= 0xFFCF);
}

}  // namespace

// A format outside the table yields 0 rather than reading past the array; callers treat 0 as an
// unknown type.
int ExifTypeSize(std::uint8_t format) { return format < kTypeSize.size() ? kTypeSize[format] : 0; }

// Every code maps to wording in the "nocturo::exif" translation context; any code not listed gets
// the default wording.
Wording ExifErrorWording(int ErrCode) {
    switch (ErrCode) {
    case kExifFileNotFound: return Wording::translate("nocturo::exif", "ファイルが見つかりません");
    case kExifNotExif: return Wording::translate("nocturo::exif", "Exif、またはDCF形式ではありません");
    case kExifUnknownComment: return Wording::translate("nocturo::exif", "ユーザコメントは不明な形式です");
    case kExifNotAscii: return Wording::translate("nocturo::exif", "ASCII文字以外は書き込みできません");
    case kExifInvalidStream: return Wording::translate("nocturo::exif", "不正なストリーム");
    case kExifInvalidIndex: return Wording::translate("nocturo::exif", "不正なインデックス");
    case kExifTagNotFound: return Wording::translate("nocturo::exif", "タグが見つかりません");
    case kExifDateUnknown: return Wording::translate("nocturo::exif", "日時は不明です");
    case kExifMakerNoteMoved:
        return Wording::translate("nocturo::exif", "メーカーノートを元の位置に置けないため移動しました");
    default: return Wording::translate("nocturo::exif", "不明なエラーです");
    }
}

// The text as shown to the user, taken from the same wording as EExifError uses.
QString ExifErrorText(int ErrCode) { return ExifErrorWording(ErrCode).shown(); }

// Delegates to the Wording constructor, so both build the same prefixed message.
EExifError::EExifError(const QString& reason) : EExifError(Wording(reason)) {}

// message_ is filled from what() after the base is built, so it holds the prefixed text and not
// the bare reason.
EExifError::EExifError(const Wording& reason)
    : WordedError(Wording(QStringLiteral("TExifInfo: ")) + reason), message_(QString::fromUtf8(what())) {}

// The message is translated once, when the exception is made, and kept as a std::string.
EZeroDivide::EZeroDivide()
    : std::domain_error(QCoreApplication::translate("nocturo::exif", "TExifRational: 0 による除算").toStdString()) {}

// Deep copy of one value: owned buffers and streams get fresh copies, so the result shares nothing
// with the source, and a null pointer becomes an empty buffer or stream, so the copy never holds
// null. Plain values are returned as they are.
TExifData CopyExifData(const TExifData& block) {
    return std::visit(
        [](const auto& v) -> TExifData {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, std::unique_ptr<QByteArray>>)
                return std::make_unique<QByteArray>(v ? *v : QByteArray());
            else if constexpr (std::is_same_v<T, std::unique_ptr<MemoryStream>>)
                return v ? std::make_unique<MemoryStream>(*v) : std::make_unique<MemoryStream>();
            else
                return v;
        },
        block);
}

// ---- TEntryItem ----

TEntryItem::TEntryItem(TEntryItems* Collection) : FCollection(Collection) {}

// Values are released through Clear, the same path that DeleteData uses.
TEntryItem::~TEntryItem() { Clear(); }

// The self-check matters because Clear would otherwise empty the source before it is copied.
// FCollection is not copied, so the item stays in its own list and keeps its owner's byte order;
// FDataCount is recomputed from the copies.
void TEntryItem::Assign(const TEntryItem& Source) {
    if (&Source == this) return;
    Clear();
    FDataOffset = Source.FDataOffset;
    FExifDataCount = Source.FExifDataCount;
    FFormat = Source.FFormat;
    FIFD = Source.FIFD;
    FOffset = Source.FOffset;
    FPosition = Source.FPosition;
    FTag = Source.FTag;
    FDatas.reserve(Source.FDatas.size());
    for (const TExifData& block : Source.FDatas) FDatas.push_back(CopyExifData(block));
    FDataCount = static_cast<int>(FDatas.size());
}

// Deletes from the back, so each erase removes the last element and shifts nothing.
void TEntryItem::Clear() {
    for (int i = static_cast<int>(FDatas.size()) - 1; i >= 0; --i) DeleteData(i);
}

// Throws std::out_of_range for a bad index; FDataCount follows the vector size after each erase.
void TEntryItem::DeleteData(int Index) {
    if (Index < 0 || Index >= static_cast<int>(FDatas.size())) throw std::out_of_range("TEntryItem: data index");
    FDatas.erase(FDatas.begin() + Index);
    FDataCount = static_cast<int>(FDatas.size());
}

// Takes ownership of Block and keeps FDataCount equal to the number of stored values.
void TEntryItem::AddData(TExifData Block) {
    FDatas.push_back(std::move(Block));
    FDataCount = static_cast<int>(FDatas.size());
}

// Null when the item has no collection or the collection has no owner; readers then fall back to
// little-endian.
TExifInfo* TEntryItem::GetExifInfo() const { return FCollection ? FCollection->Owner() : nullptr; }

// Reads one 12-byte directory entry: tag, type, count and the 4-byte value field. Both branches
// leave the stream just past that field, which ReadDirectory needs to read the next entry.
void TEntryItem::LoadFromStream(ByteStream& Stream) {
    TExifInfo* info = GetExifInfo();
    const std::uint16_t order = info ? info->FByteOrder : kLittleEndian;
    FTag = readWord(Stream, order);
    // Only the low byte of the type word is kept, so a type code above 255 is read as its low
    // byte.
    FFormat = static_cast<std::uint8_t>(readWord(Stream, order) & 0xFF);
    // A TIFF file may type its pointers IFD, as libtiff writes them: read as the LONG they are, so
    // they are followed. An EXIF block of a JPEG keeps its rule (only LONG pointers are followed).
    if (FFormat == kTiffTypeIfd && info && info->FIfdTypedPointers && isDirectoryPointer(FTag, FIFD)) FFormat = efLong;
    FExifDataCount = readLong(Stream, order);
    // At most 8 x (2^32 - 1): no overflow in 64 bits.
    const std::uint64_t size = static_cast<std::uint64_t>(ExifTypeSize(FFormat)) * FExifDataCount;
    // A value of 4 bytes or fewer lies in the field itself: 1 SHORT is 2 bytes, read inline, then
    // 2 bytes skipped; 3 SHORTs are 6 bytes and take the offset path. An unknown type has size 0,
    // reads nothing and skips all 4.
    if (size <= 4) {
        FOffset = 0;
        ReadData(Stream);
        Stream.seek(static_cast<std::int64_t>(4 - size), SeekOrigin::Current);
        return;
    }
    // Remembered so the stream can come back to the field after jumping to the value.
    const std::int64_t valueField = Stream.position();
    FOffset = readLong(Stream, order);
    // Offsets count from the collection's cardinal point, the start of the TIFF header.
    const std::int64_t at = checkedAdd(FCollection ? FCollection->CardinalPoint() : 0, FOffset);
    // at is checked first so the subtraction cannot go negative; with a stream of 1000 bytes, at
    // 990 and a 16-byte value, 16 > 10 and the entry fails.
    enforce(at <= Stream.size() && size <= static_cast<std::uint64_t>(Stream.size() - at),
            "entry value outside the stream");
    // While reading, each out-of-line value is charged against the directory budget, so many
    // entries pointing at the same bytes cannot together claim more than the bytes after the base.
    if (info && info->FReading) info->ChargeValueBytes(size);
    Stream.setPosition(at);
    ReadData(Stream);
    // Back to just past the 4-byte offset, where the next entry begins.
    Stream.setPosition(valueField + 4);
}

// Decodes from the current stream position; LoadFromStream places the stream on the inline field
// or the offset before calling.
void TEntryItem::ReadData(ByteStream& Stream) {
    const TExifInfo* info = GetExifInfo();
    const std::uint16_t order = info ? info->FByteOrder : kLittleEndian;
    // Old values are dropped first, so a second read replaces them.
    FDatas.clear();
    FDataCount = 0;
    // A UserComment written as ASCII is kept as the UNDEFINED value it should have been.
    if (FFormat == efAscii && FTag == kTagUserComment && FIFD == eiExif) FFormat = efUndefined;

    const int typeSize = ExifTypeSize(FFormat);
    if (typeSize == 0) return;  // unknown type: tag, type and count are kept, no values
    const std::uint64_t size = static_cast<std::uint64_t>(typeSize) * FExifDataCount;
    // Checked before anything is allocated: the bytes must really be there.
    enforce(size <= static_cast<std::uint64_t>(Stream.remaining()), "entry value runs past the stream");
    // Caps the value at half of the int maximum before the buffer is sized.
    enforce(size <= static_cast<std::uint64_t>(std::numeric_limits<int>::max() / 2), "entry value too large");

    // Left uninitialised because readBuffer fills all of it or throws.
    QByteArray raw(static_cast<qsizetype>(size), Qt::Uninitialized);
    Stream.readBuffer(raw.data(), static_cast<std::int64_t>(size));
    const auto* p = reinterpret_cast<const std::uint8_t*>(raw.constData());
    const std::uint32_t n = FExifDataCount;

    switch (FFormat) {
    case efAscii:
        // ASCII is kept as one raw buffer, NULs included; a count of 0 stores no value at all.
        if (n > 0) FDatas.emplace_back(std::make_unique<QByteArray>(std::move(raw)));
        break;
    // UNDEFINED is kept as one memory stream of all its bytes, even when the count is 0.
    case efUndefined: FDatas.emplace_back(std::make_unique<MemoryStream>(std::move(raw))); break;
    default:
        FDatas.reserve(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            // i times typeSize stays below size, which was checked against the stream and the cap
            // above.
            const std::uint8_t* v = p + static_cast<std::size_t>(i) * typeSize;
            switch (FFormat) {
            case efByte: FDatas.emplace_back(std::uint8_t{v[0]}); break;
            case efSByte: FDatas.emplace_back(static_cast<std::int8_t>(v[0])); break;
            case efShort: FDatas.emplace_back(decodeU16(v, order)); break;
            case efSShort: FDatas.emplace_back(static_cast<std::int16_t>(decodeU16(v, order))); break;
            case efLong: FDatas.emplace_back(decodeU32(v, order)); break;
            case efSLong: FDatas.emplace_back(static_cast<std::int32_t>(decodeU32(v, order))); break;
            // Numerator and denominator are kept as read, with no reduction; a zero denominator is
            // stored too.
            case efRational: FDatas.emplace_back(TExifURational{decodeU32(v, order), decodeU32(v + 4, order)}); break;
            case efSRational:
                FDatas.emplace_back(TExifSRational{static_cast<std::int32_t>(decodeU32(v, order)),
                                                   static_cast<std::int32_t>(decodeU32(v + 4, order))});
                break;
            // The bytes decoded in file order are reinterpreted bit for bit as the floating value.
            case efFloat: FDatas.emplace_back(std::bit_cast<float>(decodeU32(v, order))); break;
            case efDouble: FDatas.emplace_back(std::bit_cast<double>(decodeU64(v, order))); break;
            default: break;
            }
        }
        break;
    }
    // Numeric types give one value per count, ASCII gives one or none, UNDEFINED gives exactly
    // one.
    FDataCount = static_cast<int>(FDatas.size());
}

// Decodes the bytes up to the first NUL, or all of them if there is none; an entry that is not
// ASCII or has no value gives an empty string.
QString TEntryItem::GetStringData() const {
    if (FFormat != efAscii || FDatas.empty()) return QString();
    const auto* text = std::get_if<std::unique_ptr<QByteArray>>(&FDatas.front());
    if (!text || !*text) return QString();
    const QByteArray& bytes = **text;
    const qsizetype nul = bytes.indexOf('\0');
    const qsizetype length = nul < 0 ? bytes.size() : nul;
    return decodeAnsi(std::string_view(bytes.constData(), static_cast<std::size_t>(length)));
}

namespace {
// Returns 0 when the format differs from the one wanted, the index is out of range or the variant
// holds another type, so a stored 0 cannot be told from a missing value.
template <typename T>
T valueAt(const std::vector<TExifData>& datas, std::uint8_t format, std::uint8_t wanted, int index) {
    if (format != wanted || index < 0 || index >= static_cast<int>(datas.size())) return 0;
    const T* v = std::get_if<T>(&datas[static_cast<std::size_t>(index)]);
    return v ? *v : 0;
}
}  // namespace

// The typed getters never throw: GetUShortData(0) on a LONG entry returns 0.
std::uint8_t TEntryItem::GetUByteData(int Index) const { return valueAt<std::uint8_t>(FDatas, FFormat, efByte, Index); }
std::uint16_t TEntryItem::GetUShortData(int Index) const {
    return valueAt<std::uint16_t>(FDatas, FFormat, efShort, Index);
}
std::uint32_t TEntryItem::GetULongData(int Index) const {
    return valueAt<std::uint32_t>(FDatas, FFormat, efLong, Index);
}

// Unlike the typed getters, this throws std::out_of_range for a bad index.
const TExifData& TEntryItem::GetDatas(int Index) const {
    if (Index < 0 || Index >= static_cast<int>(FDatas.size())) throw std::out_of_range("TEntryItem: data index");
    return FDatas[static_cast<std::size_t>(Index)];
}

// Writable access to one stored value, with the same range check as GetDatas.
TExifData& TEntryItem::Data(int Index) {
    if (Index < 0 || Index >= static_cast<int>(FDatas.size())) throw std::out_of_range("TEntryItem: data index");
    return FDatas[static_cast<std::size_t>(Index)];
}

// ---- TEntryItems ----

TEntryItems::TEntryItems(TExifInfo* AOwner) : FOwner(AOwner) {}

// The collection owns its items; the pointer returned stays valid until that item is deleted or
// the collection cleared.
TEntryItem* TEntryItems::Add() {
    FItems.push_back(std::make_unique<TEntryItem>(this));
    return FItems.back().get();
}

TEntryItem* TEntryItems::AddTag(std::uint16_t ATag) {
    TEntryItem* item = Add();
    item->FTag = ATag;
    return item;
}

// Throws std::out_of_range rather than returning null.
TEntryItem* TEntryItems::Items(int Index) const {
    if (Index < 0 || Index >= Count()) throw std::out_of_range("TEntryItems: item index");
    return FItems[static_cast<std::size_t>(Index)].get();
}

// Copies into the existing item, which keeps its own collection.
void TEntryItems::setItems(int Index, const TEntryItem& Value) { Items(Index)->Assign(Value); }

void TEntryItems::Delete(int Index) {
    // Called only for its range check, which throws before the erase.
    Items(Index);  // range check
    FItems.erase(FItems.begin() + Index);
}

void TEntryItems::Clear() { FItems.clear(); }

// Counts the entries whose FIFD matches AIFD.
int TEntryItems::IFDEntryCount(TExifIFD AIFD) const {
    int n = 0;
    for (const auto& item : FItems) n += item->FIFD == AIFD ? 1 : 0;
    return n;
}

// Linear search returning the first match, or -1; a later duplicate of the same tag and IFD is
// never found here.
int TEntryItems::IndexOfTag(std::uint16_t ATag, TExifIFD AIFD) const {
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i]->FTag == ATag && FItems[i]->FIFD == AIFD) return static_cast<int>(i);
    return -1;
}

// Cardinal point and block end are copied before the items; each item is deep-copied into a new
// item of this collection.
void TEntryItems::Assign(const TEntryItems& Source) {
    if (&Source == this) return;
    FCardinalPoint = Source.FCardinalPoint;
    FBlockEnd = Source.FBlockEnd;
    Clear();
    for (const auto& item : Source.FItems) Add()->Assign(*item);
}

// ---- TExifRational ----

TExifRational::TExifRational(TExifInfo* AOwner) : FOwner(AOwner) {}

// Tells the owner, which replaces its shared object if this is it.
TExifRational::~TExifRational() {
    if (FOwner) FOwner->RationalFreed(this);
}

// Copies only numerator and denominator; the owner stays unchanged.
void TExifRational::Assign(const TExifRational& Source) {
    FNamerator = Source.FNamerator;
    FDenominator = Source.FDenominator;
}

void TExifRational::SetValue(const TExifURational& Pair) { SetValue(Pair.Numerator, Pair.Denominator); }
void TExifRational::SetValue(const TExifSRational& Pair) { SetValue(Pair.Numerator, Pair.Denominator); }
// No check of the denominator here; a zero shows up only when Value is called.
void TExifRational::SetValue(std::int64_t ANamerator, std::int64_t ADenominator) {
    FNamerator = ANamerator;
    FDenominator = ADenominator;
}

// The sign comes from whether exactly one part is negative, and magnitudes come from unsigned
// negation, so the int64 minimum is printed correctly: -1/2 and 1/-2 both give "-1/2", -1/-2 gives
// "1/2", and a zero denominator prints as "n/0".
QString TExifRational::Text() const {
    const bool negative = (FNamerator < 0) != (FDenominator < 0);
    const auto magnitude = [](std::int64_t v) {
        return v < 0 ? static_cast<std::uint64_t>(0) - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
    };
    return (negative ? QStringLiteral("-") : QString()) + QString::number(magnitude(FNamerator)) + u'/' +
           QString::number(magnitude(FDenominator));
}

// Throws EZeroDivide for a zero denominator rather than returning an infinity.
double TExifRational::Value() const {
    if (FDenominator == 0) throw EZeroDivide();
    return static_cast<double>(FNamerator) / static_cast<double>(FDenominator);
}

// ---- TExifInfo: life and hooks ----

TExifInfo::TExifInfo()
    : FEntrys(std::make_unique<TEntryItems>(this)),
      FRationalValue(std::make_unique<TExifRational>(this)),
      FThmEntrys(std::make_unique<TEntryItems>(this)) {}

// FDestroying is set first, so RationalFreed and DoUpdate do nothing during teardown; resetting
// FRationalValue calls RationalFreed, which then returns at once.
TExifInfo::~TExifInfo() {
    FDestroying = true;
    FEntrys.reset();
    FThmEntrys.reset();
    FRationalValue.reset();
}

// Reached from TExifRational's destructor; acts only for this object's own shared rational, and
// only while it is not being destroyed.
void TExifInfo::RationalFreed(TExifRational* R) {
    if (FDestroying || R == nullptr || R != FRationalValue.get()) return;
    // The caller is destroying our shared object: let go of it and take a fresh one at once.
    (void)FRationalValue.release();
    FRationalValue = std::make_unique<TExifRational>(this);
}

void TExifInfo::DoUpdate() {
    if (!FDestroying && FOnUpdate) FOnUpdate(this);
}

// The handler decides through allowError whether the error is thrown; with no handler, or one
// leaving it false, the error is dropped and the caller goes on.
void TExifInfo::DoError(int ErrCode) {
    bool allowError = false;
    if (FOnError) FOnError(this, ErrCode, allowError);
    if (allowError) throw EExifError(ExifErrorWording(ErrCode));
}

// ---- TExifInfo: reading ----

std::int64_t TExifInfo::FindApp1(ByteStream& Stream) {
    // The start is remembered so the stream is back there on every return, even after reaching its
    // end.
    const std::int64_t start = Stream.position();
    std::int64_t result = -1;
    try {
        if (readMarkerWord(Stream) == 0xFFD8) {
            std::uint16_t w = readMarkerWord(Stream);
            // When the first marker after SOI is an APPn, segments are walked by their lengths;
            // otherwise bytes are scanned one by one.
            if (w >= 0xFFE0 && w <= 0xFFEF) {
                // Any word with a high byte FF is taken as a marker with a length. An FF E1
                // whose payload is not "Exif\0\0" (an XMP packet, say) is passed over.
                while ((w >> 8) == 0xFF) {
                    // The position of FF E1 itself is the result, which ReadApp1 expects: it skips
                    // the 2 marker bytes and then reads the length.
                    const std::int64_t markerAt = Stream.position() - 2;
                    const std::uint16_t length = readMarkerWord(Stream);
                    if (w == 0xFFE1) {
                        const std::int64_t payload = Stream.position();
                        char ident[6];
                        Stream.readBuffer(ident, 6);
                        if (std::memcmp(ident, "Exif\0\0", 6) == 0) {
                            result = markerAt;
                            break;
                        }
                        // Back to the payload start, so the skip by length below lands on the next
                        // marker.
                        Stream.setPosition(payload);
                    }
                    // Each turn moves on by at least 2 bytes (length - 2 >= -2), so it ends.
                    Stream.seek(static_cast<std::int64_t>(length) - 2, SeekOrigin::Current);
                    w = readMarkerWord(Stream);
                }
            } else {
                // Fallback scan: the first FF E1 pair within about FSearchBytes bytes is taken,
                // with no check of its identifier.
                std::int64_t counted = 0;
                do {
                    const std::uint8_t b = Stream.readByte();
                    ++counted;
                    if (b == 0xFF) {
                        if (Stream.readByte() == 0xE1) {
                            result = Stream.position() - 2;
                            break;
                        }
                        // One byte back, so a second FF is itself tried as the start of a pair.
                        Stream.seek(-1, SeekOrigin::Current);
                    }
                } while (counted <= FSearchBytes);
            }
        }
    } catch (const StreamError&) {
        // The end of the stream ends the search with the result as it stands.
    }
    Stream.setPosition(start);
    return result;
}

// A failure to open becomes EExifError carrying the stream's own wording.
std::int64_t TExifInfo::FindApp1(const QString& FileName) {
    std::unique_ptr<FileStream> file;
    try {
        file = std::make_unique<FileStream>(FileName);
    } catch (const StreamError& e) {
        throw EExifError(e.wording());
    }
    return FindApp1(*file);
}

// Width and height are zeroed first, so a stream that is not a JPEG leaves both at 0.
void TExifInfo::ReadJpegSize(ByteStream& Stream) {
    FJpegWidth = 0;
    FJpegHeight = 0;
    const std::int64_t start = Stream.position();
    std::uint8_t soi[2];
    // Fewer than two bytes cannot start with FF D8: such a stream is simply not a JPEG.
    if (Stream.read(soi, 2) == 2 && soi[0] == 0xFF && soi[1] == 0xD8) {
        try {
            while (true) {
                const std::uint16_t marker = readMarkerWord(Stream);
                const std::uint16_t length = readMarkerWord(Stream);
                // The length is read before the test, so on a frame marker the stream is already
                // at the precision byte.
                if (isStartOfFrame(marker)) break;
                Stream.seek(static_cast<std::int64_t>(length) - 2, SeekOrigin::Current);
            }
            // Frame header bytes 08 01 E0 02 80 give precision 8, height 480 and width 640, all
            // read big-endian.
            Stream.seek(1, SeekOrigin::Current);  // sample precision
            const std::uint16_t lines = readMarkerWord(Stream);
            const std::uint16_t samples = readMarkerWord(Stream);
            FJpegHeight = lines;
            FJpegWidth = samples;
        } catch (const StreamError&) {
            // The position is restored before throwing, as it is on the normal path.
            Stream.setPosition(start);
            throw EExifError(
                Wording::translate("nocturo::exif", "JPEGのフレームヘッダの前でストリームが終わっています"));
        }
    }
    Stream.setPosition(start);
}

// Reads until a nonzero byte follows at least two zero bytes, then steps back onto it; the zero
// count never resets. From "Exif\0\0II" it stops on the first 'I', the TIFF byte order.
void TExifInfo::SkipExifHeader(ByteStream& Stream) {
    int zeros = 0;
    while (true) {
        const std::uint8_t b = Stream.readByte();
        if (b == 0) {
            if (zeros < 2) ++zeros;
        } else if (zeros >= 2) {
            break;
        }
    }
    Stream.seek(-1, SeekOrigin::Current);
}

namespace {

// Marks the component as reading while a block is read.
struct ReadingFlag {
    // Sets the flag for the guard's lifetime and clears it on every exit, exceptions included; it
    // writes false, not the earlier value.
    bool& flag;
    explicit ReadingFlag(bool& f) : flag(f) { flag = true; }
    ~ReadingFlag() { flag = false; }
};

}  // namespace

// Returns the offset of the first directory, counted from the header start.
std::uint32_t TExifInfo::ReadTiffHeader(ByteStream& Stream) {
    std::uint8_t order[2];
    Stream.readBuffer(order, 2);
    // The two bytes as they lie in the file, the first in the low byte: "II" and "MM" read the
    // same either way.
    FByteOrder = static_cast<std::uint16_t>(order[0] | (order[1] << 8));
    FByteOrderRead = true;
    Stream.seek(2, SeekOrigin::Current);  // 42, not checked
    return readLong(Stream, FByteOrder);
}

// Fails when an entry's value bytes exceed what is left of the budget for the current directory.
void TExifInfo::ChargeValueBytes(std::uint64_t Bytes) {
    enforce(Bytes <= FDirectoryBudget, "directory values exceed the stream");
    FDirectoryBudget -= Bytes;
}

// Reads the entry count (up to 65535), the entries, and returns the next-directory offset, 0
// meaning none. The budget is reset for each directory to the bytes from the base to the end of
// the stream: a 5000-byte stream with base 12 gives 4988.
std::uint32_t TExifInfo::ReadDirectory(TEntryItems& Items, ByteStream& Stream, TExifIFD AIFD) {
    const std::uint16_t count = readWord(Stream, FByteOrder);
    const std::int64_t after = Stream.size() - Items.CardinalPoint();
    FDirectoryBudget = after > 0 ? static_cast<std::uint64_t>(after) : 0;
    for (int i = 0; i < count; ++i) {
        // The entry is added first: one that fails half-way stays with what it got.
        TEntryItem* item = Items.Add();
        item->FIFD = AIFD;
        item->LoadFromStream(Stream);
    }
    return readLong(Stream, FByteOrder);
}

// Entries go to the main collection.
std::uint32_t TExifInfo::ReadIFD(ByteStream& Stream, TExifIFD AIFD) { return ReadDirectory(*FEntrys, Stream, AIFD); }

// Entries go to the thumbnail collection.
std::uint32_t TExifInfo::ReadThmIFD(ByteStream& Stream, TExifIFD AIFD) {
    return ReadDirectory(*FThmEntrys, Stream, AIFD);
}

void TExifInfo::ReadTiffDirectories(ByteStream& Stream, std::int64_t base) {
    // Reads the directory a pointer entry of items leads to: its LONG value, missing or of another
    // type counting as 0 (no directory).
    using DirectoryReader = std::uint32_t (TExifInfo::*)(ByteStream&, TExifIFD);
    // Pointer entries are looked up in the collection given; the Interoperability pointer is
    // looked for in the Exif directory just read.
    const auto follow = [&](const TEntryItems& items, DirectoryReader read, std::uint16_t tag, TExifIFD in,
                            TExifIFD to) {
        const int index = items.IndexOfTag(tag, in);
        // GetULongData gives 0 for an entry that is not LONG, so such a pointer is not followed.
        const std::uint32_t p = index < 0 ? 0 : items.Items(index)->GetULongData(0);
        if (p == 0) return;
        // Pointers count from the base, the TIFF header start.
        Stream.setPosition(checkedAdd(base, p));
        (this->*read)(Stream, to);
    };
    // The header is read where the stream stands, which callers set to the base.
    const std::uint32_t ifd0 = ReadTiffHeader(Stream);
    Stream.setPosition(checkedAdd(base, ifd0));

    // Each directory is read once, in this fixed order: pointer loops cannot make us loop.
    const std::uint32_t next = ReadIFD(Stream, eiTIFF);
    follow(*FEntrys, &TExifInfo::ReadIFD, kTagExifPointer, eiTIFF, eiExif);
    follow(*FEntrys, &TExifInfo::ReadIFD, kTagGpsPointer, eiTIFF, eiGPS);
    follow(*FEntrys, &TExifInfo::ReadIFD, kTagInteropPointer, eiExif, eiInteroperability);
    // The next offset of the first directory leads to the thumbnail directory, whose entries and
    // Exif and Interoperability directories go to FThmEntrys; a GPS pointer there is not followed.
    if (next > 0) {
        Stream.setPosition(checkedAdd(base, next));
        ReadThmIFD(Stream, eiTIFF);
        follow(*FThmEntrys, &TExifInfo::ReadThmIFD, kTagExifPointer, eiTIFF, eiExif);
        follow(*FThmEntrys, &TExifInfo::ReadThmIFD, kTagInteropPointer, eiExif, eiInteroperability);
    }
}

bool TExifInfo::ReadApp1(ByteStream& Stream) {
    const ReadingFlag reading(FReading);

    try {
        // Skips the FF E1 marker; blockEnd is where the length word starts plus the length: marker
        // at 2, length word at 4 holding 1000, end at 1004.
        Stream.setPosition(FApp1Position);
        Stream.seek(2, SeekOrigin::Current);
        const std::int64_t blockEnd = Stream.position() + readMarkerWord(Stream);
        // Back onto the length word, so SkipExifHeader scans from there.
        Stream.seek(-2, SeekOrigin::Current);
        SkipExifHeader(Stream);
        const std::int64_t base = Stream.position();
        FEntrys->setCardinalPoint(base);
        FThmEntrys->setCardinalPoint(base);
        // Kept relative to the base and never below 0.
        FEntrys->setBlockEnd(std::max<std::int64_t>(blockEnd - base, 0));
        FOffsetCardinalPoint = base;
        ReadTiffDirectories(Stream, base);
    } catch (const StreamError&) {
        // A malformed or truncated block (every check above throws StreamError): the caller
        // reports it as an invalid stream. Memory exhaustion and program faults pass on.
        return false;
    }
    // Listeners are told only on success; after a failure the entries read so far stay in place.
    DoUpdate();
    return true;
}

// Reads the whole stream as a TIFF file with base 0; pointers typed IFD are followed only during
// this call.
bool TExifInfo::ReadTiffBlock(ByteStream& Stream) {
    const ReadingFlag reading(FReading);

    FEntrys->Clear();
    FThmEntrys->Clear();
    FJpegWidth = 0;
    FJpegHeight = 0;
    FApp1Position = -1;
    const ReadingFlag ifdTyped(FIfdTypedPointers);
    try {
        Stream.setPosition(0);
        FEntrys->setCardinalPoint(0);
        FThmEntrys->setCardinalPoint(0);
        FEntrys->setBlockEnd(Stream.size());
        FOffsetCardinalPoint = 0;
        ReadTiffDirectories(Stream, 0);
    } catch (const StreamError&) {
        // Listeners are told here even on failure, so they see what was read before it.
        DoUpdate();
        return false;
    }
    DoUpdate();
    return true;
}

// ReadJpegSize and FindApp1 both restore the position, so each starts from the same place; errors
// go through DoError, which may or may not throw.
void TExifInfo::ReadStream(ByteStream& Stream) {
    ReadJpegSize(Stream);
    FApp1Position = FindApp1(Stream);
    if (FApp1Position == -1)
        DoError(kExifNotExif);
    else if (!ReadApp1(Stream))
        DoError(kExifInvalidStream);
}

void TExifInfo::setImageFileName(const QString& Value) {
    FImageFileName = Value;
    // An empty name is only stored; nothing is cleared or read.
    if (Value.isEmpty()) return;
    FEntrys->Clear();
    FThmEntrys->Clear();
    // Anything that exists goes to the open, which names why a folder or a FIFO is not read.
    const QFileInfo info(Value);
    // A missing file zeroes the JPEG size and notifies listeners before the error is reported.
    if (info.exists()) {
        std::unique_ptr<FileStream> file;
        try {
            file = std::make_unique<FileStream>(Value);
        } catch (const StreamError& e) {
            throw EExifError(e.wording());
        }
        ReadStream(*file);
    } else {
        FJpegWidth = 0;
        FJpegHeight = 0;
        DoUpdate();
        DoError(kExifFileNotFound);
    }
}

// Both collections are emptied and listeners told before the read, so they see the cleared state
// first.
void TExifInfo::ReadExifData(ByteStream& Stream) {
    FEntrys->Clear();
    FThmEntrys->Clear();
    DoUpdate();
    ReadStream(Stream);
}

// True when an APP1 position was found; -1 means none.
bool TExifInfo::IsExif(ByteStream& Stream) { return FindApp1(Stream) > 0; }

bool TExifInfo::IsExif(const QString& FileName) { return FindApp1(FileName) > 0; }

// Searches the main collection only; ThmTagExists searches the thumbnail collection.
bool TExifInfo::TagExists(std::uint16_t ATag, TExifIFD AIFD) const { return FEntrys->IndexOfTag(ATag, AIFD) >= 0; }

bool TExifInfo::ThmTagExists(std::uint16_t ATag, TExifIFD AIFD) const {
    return FThmEntrys->IndexOfTag(ATag, AIFD) >= 0;
}

}  // namespace nocturo
