// nocturo-cli exif [--json] FILE...: what the EXIF component reads from each file.

#include "commands.h"
#include "console.h"

#include "exif/exif_info.h"
#include "exif/exif_tags.h"
#include "exif/shot_data.h"
#include "formats/format_shot_data.h"
#include "formats/picture_decoder.h"
#include "formats/picture_format.h"
#include "input/picture_loader.h"

#include <QCommandLineParser>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <cstdio>
#include <memory>
#include <vector>

using namespace nocturo;
using nocturo::cli::printErr;
using nocturo::cli::Words;
using nocturo::cli::writeText;

namespace {

// Gives the directory name used in both the JSON "ifd" field and the listing; any value outside
// the four listed cases falls through to "?".
const char* ifdName(TExifIFD ifd) {
    switch (ifd) {
    case eiTIFF: return "TIFF";
    case eiExif: return "Exif";
    case eiGPS: return "GPS";
    case eiInteroperability: return "Interoperability";
    }
    return "?";
}

// kNames is indexed by the TIFF field type code, with a blank slot 0, so code 3 gives "SHORT" and
// 12 gives "DOUBLE"; a code such as 0 or 13 becomes the translated "type 13" instead.
QString typeName(std::uint8_t format) {
    static const char* const kNames[] = {"",          "BYTE",   "ASCII", "SHORT",     "LONG",  "RATIONAL", "SBYTE",
                                         "UNDEFINED", "SSHORT", "SLONG", "SRATIONAL", "FLOAT", "DOUBLE"};
    return format >= 1 && format <= 12 ? QString::fromLatin1(kNames[format]) : Words::tr("type %1").arg(format);
}

// One value block as JSON: a number, a [numerator, denominator] pair or the stream's hex.
QJsonValue blockJson(const TExifData& block) {
    // std::visit runs the branch for whichever alternative the block holds: both rational kinds
    // become a two-element array (1/250 gives [1, 250]), byte arrays and memory streams become
    // lowercase hex, floating values a double, and every other integer is widened to qint64.
    return std::visit(
        [](const auto& v) -> QJsonValue {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, TExifURational> || std::is_same_v<T, TExifSRational>)
                return QJsonArray{static_cast<qint64>(v.Numerator), static_cast<qint64>(v.Denominator)};
            else if constexpr (std::is_same_v<T, std::unique_ptr<QByteArray>>)
                return QString::fromLatin1(v->toHex());
            else if constexpr (std::is_same_v<T, std::unique_ptr<MemoryStream>>)
                return QString::fromLatin1(v->bytes().toHex());
            else if constexpr (std::is_floating_point_v<T>)
                return static_cast<double>(v);
            else
                return static_cast<qint64>(v);
        },
        block);
}

// ASCII entries become one string, UNDEFINED entries the hex of their first block only (an empty
// string when they hold none), and every other known type an array with one element per block,
// even when there is a single value.
QJsonValue entryValue(const TEntryItem& e) {
    if (e.Format() == efAscii) return e.GetStringData();
    if (e.Format() == efUndefined) return e.DataCount() > 0 ? blockJson(e.Data(0)) : QJsonValue(QString());
    // Unknown types still report their declared count and offset in entriesJson; only the value is
    // null.
    if (ExifTypeSize(e.Format()) == 0) return QJsonValue::Null;  // unknown type: no values kept
    QJsonArray values;
    for (int i = 0; i < e.DataCount(); ++i) values.append(blockJson(e.Data(i)));
    return values;
}

// One object per entry, in the component's own order; "tag" and "type" stay numeric, and "count"
// is the declared ExifDataCount rather than the number of blocks walked in entryValue.
QJsonArray entriesJson(const TEntryItems& items) {
    QJsonArray out;
    for (int i = 0; i < items.Count(); ++i) {
        const TEntryItem& e = *items[i];
        out.append(QJsonObject{{"ifd", ifdName(e.IFDNumber())},
                               {"tag", e.Tag()},
                               {"type", e.Format()},
                               {"count", static_cast<qint64>(e.ExifDataCount())},
                               {"offset", static_cast<qint64>(e.Offset())},
                               {"value", entryValue(e)}});
    }
    return out;
}

// The component after reading one file, with the codes it reported in order.
struct Reading {
    TExifInfo info;
    std::vector<int> errors;
    Wording failure;  // the message of an error that ended the read, if any
    // Pictures beyond JPEG: their format ("PNG", "TIFF", ...); empty for what the JPEG reader read.
    QString format;
};

// The Reading sits on the heap, so the vector whose address the error callback captures stays put
// when the pointer is returned.
std::unique_ptr<Reading> readFile(const QString& path) {
    auto r = std::make_unique<Reading>();
    // Each code the component reports during this read is appended in order; the bool argument is
    // left as it is.
    r->info.setOnError([errors = &r->errors](TExifInfo*, int code, bool&) { errors->push_back(code); });
    try {
        // Non-JPEG pictures go through the formats reader and also record their format name, which
        // later switches the listing's header line.
        if (decodedByFormats(path)) {
            // The entries the shooting data come from: a HEIF's EXIF, a TIFF's own directories...
            r->format = formats::formatName(formats::detectFileFormat(path));
            formats::readAnyShotData(r->info, path);
        } else {
            r->info.setImageFileName(path);
        }
    } catch (const WordedError& e) {
        r->failure = e.wording();
    } catch (const std::exception& e) {
        r->failure = Wording(QString::fromUtf8(e.what()));
    }
    // Getters called later report their own misses: those are not the file's errors.
    r->info.setOnError(nullptr);
    return r;
}

// Null when no byte order was read; otherwise the low byte, then the high byte, each becomes one
// character of a two-character string.
QJsonValue byteOrderJson(const TExifInfo& info) {
    if (!info.ByteOrderRead()) return QJsonValue::Null;
    const QChar order[2] = {QChar(info.ByteOrder() & 0xFF), QChar(info.ByteOrder() >> 8)};
    return QString(order, 2);
}

// Everything the component read from one file, as one JSON object: for programs, so its texts are the
// source words whatever the interface language.
QJsonObject exifFileObject(const QString& path, const Reading& r) {
    // Codes are written as raw numbers; only the listing turns them into text.
    QJsonArray errors;
    for (int code : r.errors) errors.append(code);
    QJsonObject obj{{"file", path},
                    {"jpeg_width", r.info.JpegWidth()},
                    {"jpeg_height", r.info.JpegHeight()},
                    {"app1_position", static_cast<qint64>(r.info.App1Position())},
                    {"byte_order", byteOrderJson(r.info)},
                    {"errors", errors},
                    {"main", entriesJson(r.info.Entrys())},
                    {"thumbnail", entriesJson(r.info.ThmEntrys())}};
    // Both keys are present only when set, so a JPEG read without failure has neither "format" nor
    // "failure".
    if (!r.format.isEmpty()) obj["format"] = r.format;
    // The source wording is used so that the JSON stays in the untranslated words whatever the
    // interface language.
    if (!r.failure.source().isEmpty()) obj["failure"] = r.failure.source();
    // The shooting-data texts the program builds from it (null when the file cannot be read).
    try {
        // A fresh TExifInfo keeps this second read from adding to r.info, whose entries and errors
        // are already in the object.
        TExifInfo shotInfo;
        obj["shot"] = nocturo::ShotDataToJson(readPictureShotData(shotInfo, path, ShotWords::Source));
    } catch (const std::exception&) {
        obj["shot"] = QJsonValue::Null;
    }
    return obj;
}

// ---- The readable listing ----

QString valueText(const TEntryItem& e) {
    // Quoted so that leading or trailing spaces in the text stay visible.
    if (e.Format() == efAscii) return '"' + e.GetStringData() + '"';
    if (e.Format() == efUndefined) {
        if (e.DataCount() == 0) return QString();
        // The first block is read as a memory stream; its first 32 bytes are shown as
        // space-separated hex, so a 40-byte block prints 32 pairs followed by "… (40 bytes)".
        const QByteArray& bytes = std::get<std::unique_ptr<MemoryStream>>(e.Data(0))->bytes();
        QString hex = QString::fromLatin1(bytes.left(32).toHex(' '));
        return bytes.size() > 32 ? hex + u' ' + Words::tr("… (%1 bytes)").arg(bytes.size()) : hex;
    }
    // Only the first 16 blocks are shown; rationals appear as n/d, and other values go through the
    // JSON value with up to 10 significant digits, so 20 values print 16 and then "… (20 values)".
    QStringList parts;
    for (int i = 0; i < e.DataCount() && i < 16; ++i) {
        const QJsonValue v = blockJson(e.Data(i));
        parts << (v.isArray() ? QStringLiteral("%1/%2").arg(v[0].toInteger()).arg(v[1].toInteger())
                              : QString::number(v.toDouble(), 'g', 10));
    }
    if (e.DataCount() > 16) parts << Words::tr("… (%1 values)").arg(e.DataCount());
    return parts.join(' ');
}

// A header with the entry count, then one line per entry: the IFD name left-aligned in 16 columns
// (the negative width), the tag in decimal in 5 columns and as 4-digit zero-padded hex, the type
// name, the declared count, the offset only when it is not zero, and the value.
void listEntries(QString& out, const char* title, const TEntryItems& items) {
    out += Words::tr("[%1] %2 entries").arg(QLatin1String(title)).arg(items.Count()) + u'\n';
    for (int i = 0; i < items.Count(); ++i) {
        const TEntryItem& e = *items[i];
        out += QStringLiteral("  %1 %2 (0x%3) %4 x%5%6: %7\n")
                   .arg(QLatin1String(ifdName(e.IFDNumber())), -16)
                   .arg(e.Tag(), 5)
                   .arg(e.Tag(), 4, 16, QChar('0'))
                   .arg(typeName(e.Format()))
                   .arg(e.ExifDataCount())
                   .arg(e.Offset() ? QStringLiteral(" @%1").arg(e.Offset()) : QString())
                   .arg(valueText(e));
    }
}

// The typed properties with their display texts, for the tags the file has.
void listProperties(QString& out, TExifInfo& i) {
    // Every property line is indented two spaces under the "[properties]" heading.
    const auto line = [&out](const char* name, const QString& value) {
        out += QStringLiteral("  %1: %2\n").arg(QLatin1String(name), value);
    };
    // Each getter is called only when its tag exists in its own IFD, so absent tags leave no line
    // at all rather than a default value.
    const auto has = [&i](const ExifTagFact& tag) { return i.TagExists(tag.tag, tag.ifd); };
    out += QStringLiteral("[properties]\n");
    if (has(exifTag("Make"))) line("Make", i.Make());
    if (has(exifTag("Model"))) line("Model", i.Model());
    if (has(exifTag("Orientation"))) line("Orientation", QString::number(i.Orientation()));
    if (has(exifTag("ResolutionUnit"))) line("ResolutionUnitText", i.ResolutionUnitText());
    if (has(exifTag("DateTime"))) line("DateTimeText", i.DateTimeText());
    if (has(exifTag("DateTimeOriginal"))) line("DateTimeOriginalText", i.DateTimeOriginalText());
    if (has(exifTag("ExposureTime"))) line("ExposureTime", i.ExposureTime()->Text());
    if (has(exifTag("FNumber"))) line("FNumber", i.FNumber()->Text());
    if (has(exifTag("ExposureProgram"))) line("ExposureProgramText", i.ExposureProgramText());
    if (has(exifTag("ISOSpeedRatings"))) {
        QStringList iso;
        for (int k = 0; k < i.ISOSpeedRatingCount(); ++k) iso << QString::number(i.ISOSpeedRatings(k));
        line("ISOSpeedRatings", iso.join(' '));
    }
    if (has(exifTag("ExifVersion"))) line("ExifVersion", i.ExifVersion());
    if (has(exifTag("ComponentsConfiguration")))
        line("ComponentsConfigurationText", '"' + i.ComponentsConfigurationText() + '"');
    if (has(exifTag("MeteringMode"))) line("MeteringModeText", i.MeteringModeText());
    if (has(exifTag("LightSource"))) line("LightSourceText", i.LightSourceText());
    if (has(exifTag("Flash"))) line("Flash", i.Flash() ? QStringLiteral("true") : QStringLiteral("false"));
    if (has(exifTag("FocalLength"))) line("FocalLength", i.FocalLength()->Text());
    if (has(exifTag("UserComment"))) {
        // The style value indexes this list directly, so its order must follow the values
        // UserCommentStyle returns, from 0 to 4.
        static const char* const kStyles[] = {"ucAscii", "ucJIS", "ucUnicode", "ucUndefined", "ucUnknown"};
        QString comment = i.UserComment();
        // NUL characters, often used as padding in the comment field, are removed before the text
        // is quoted.
        comment.replace(QChar(0), QString());
        line("UserComment", QStringLiteral("%1 \"%2\"").arg(QLatin1String(kStyles[i.UserCommentStyle()]), comment));
    }
    if (has(exifTag("ColorSpace"))) line("ColorSpaceText", i.ColorSpaceText());
    if (has(exifTag("PixelXDimension"))) line("PixelXDimension", QString::number(i.PixelXDimension()));
    if (has(exifTag("PixelYDimension"))) line("PixelYDimension", QString::number(i.PixelYDimension()));
    if (has(exifTag("FocalPlaneResolutionUnit")))
        line("FocalPlaneResolutionUnitText", i.FocalPlaneResolutionUnitText());
    if (has(exifTag("SensingMethod"))) line("SensingMethodText", i.SensingMethodText());
    // The compression tag is looked up among the thumbnail's entries, not the main ones.
    if (i.ThmTagExists(kTagCompression, eiTIFF)) line("ThmCompressionText", i.ThmCompressionText());
}

// The header shows the format and byte order for non-JPEG pictures, or the JPEG size and APP1
// position otherwise, with "-" standing for an unread byte order.
QString listing(const QString& path, Reading& r) {
    QString out = QStringLiteral("== %1 ==\n").arg(path);
    const QJsonValue order = byteOrderJson(r.info);
    if (!r.format.isEmpty())
        out += Words::tr("%1 picture, byte order %2")
                   .arg(r.format, order.isNull() ? QStringLiteral("-") : order.toString()) +
               u'\n';
    else
        out += Words::tr("JPEG %1 x %2, APP1 at %3, byte order %4")
                   .arg(r.info.JpegWidth())
                   .arg(r.info.JpegHeight())
                   .arg(r.info.App1Position())
                   .arg(order.isNull() ? QStringLiteral("-") : order.toString()) +
               u'\n';
    // Unlike the JSON, the listing shows the failure in the interface language and turns each
    // error code into its text.
    if (!r.failure.source().isEmpty()) out += Words::tr("failure: %1").arg(r.failure.shown()) + u'\n';
    for (int code : r.errors) out += Words::tr("error %1: %2").arg(code).arg(ExifErrorText(code)) + u'\n';
    listEntries(out, "main", r.info.Entrys());
    listEntries(out, "thumbnail", r.info.ThmEntrys());
    listProperties(out, r.info);
    return out;
}

}  // namespace

// Exit status is 2 for a usage error or no FILE, 1 when any file's read ended in a failure, and 0
// otherwise, including files that only reported error codes.
int runExif(int argc, char** argv) {
    QStringList args;
    // The parser takes the full argument list, so argv[0], the sub-command's name, is passed on as
    // its first element.
    for (int k = 0; k < argc; ++k) args << QString::fromLocal8Bit(argv[k]);

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Prints the EXIF entries of pictures as the reader sees them: a JPEG's APP1 block, or the entries that\n"
        "the shooting data of a PNG, TIFF, camera RAW, HEIF or FITS file are read from."));
    const QCommandLineOption helpOption({QStringLiteral("h"), QStringLiteral("help")},
                                        QStringLiteral("Show this help."));
    const QCommandLineOption jsonOption(QStringLiteral("json"),
                                        QStringLiteral("One JSON object per file (an array for several)."));
    parser.addOption(helpOption);
    parser.addOption(jsonOption);
    parser.addPositionalArgument(QStringLiteral("FILE"),
                                 QStringLiteral("Pictures to read (JPEG, PNG, TIFF, RAW, HEIF, FITS)."),
                                 QStringLiteral("FILE..."));
    if (!parser.parse(args)) {
        printErr(QStringLiteral("nocturo-cli exif: %1").arg(parser.errorText()));
        return 2;
    }
    if (parser.isSet(helpOption)) {
        // Qt's first line names the executable; ours names the sub-command.
        QString help = parser.helpText();
        // Everything up to the first newline of Qt's help is replaced, and the rest of the text is
        // kept as it is.
        help = QStringLiteral("Usage: nocturo-cli exif [--json] FILE...") + help.mid(help.indexOf(u'\n'));
        writeText(stdout, help.endsWith(u'\n') ? help : help + u'\n');
        return 0;
    }
    const QStringList files = parser.positionalArguments();
    if (files.isEmpty()) {
        printErr(QStringLiteral("nocturo-cli exif: %1").arg(Words::tr("no FILE given (see --help)")));
        return 2;
    }

    int status = 0;
    QJsonArray objects;
    for (const QString& path : files) {
        const std::unique_ptr<Reading> r = readFile(path);
        // Once set, the status stays 1 for the remaining files, which are still read and printed.
        if (!r->failure.source().isEmpty()) status = 1;
        if (parser.isSet(jsonOption))
            objects.append(exifFileObject(path, *r));
        else
            writeText(stdout, listing(path, *r) + (path == files.back() ? QString() : QStringLiteral("\n")));
    }
    if (parser.isSet(jsonOption)) {
        // A single file gives a bare object; several give an array of objects in command-line
        // order.
        const QJsonDocument doc = objects.size() == 1 ? QJsonDocument(objects[0].toObject()) : QJsonDocument(objects);
        writeText(stdout, QString::fromUtf8(doc.toJson(QJsonDocument::Indented)));
    }
    return status;
}
