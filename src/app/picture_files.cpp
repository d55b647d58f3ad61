/*
 * Keeps the program's picture suffixes in one table and builds the open dialog's filters, the name
 * tests and a folder's picture list from it. The filters and hasPictureSuffix both read
 * otherFormats(), so a format added there is offered in the dialog, accepted by name and stepped
 * through in a folder alike. JPEG stays outside the table and is matched by hasJpegSuffix.
 * holdsSupportedPicture judges a file by its content through the format detector, not by its name.
 */
#include "app/picture_files.h"

#include "common/input_file.h"
#include "common/natural_order.h"
#include "formats/picture_decoder.h"
#include "formats/picture_format.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <array>

namespace nocturo {

namespace {

struct FormatSuffixes {
    const char* caption;
    QStringList suffixes;  // lower case, without the dot
};

// The formats beyond JPEG and the suffixes their files carry. Camera RAW covers the makers'
// own formats that LibRaw develops, DNG first.
const std::array<FormatSuffixes, 5>& otherFormats() {
    // Built once on first use; the order of the entries is the order of the per-format filters
    // after JPEG.
    static const std::array<FormatSuffixes, 5> formats{{
        {"PNG", {"png"}},
        {"TIFF", {"tif", "tiff"}},
        {"RAW", {"dng", "cr2", "cr3", "crw", "nef", "nrw", "arw", "srf", "sr2", "raf", "orf",
                 "rw2", "pef", "srw", "x3f", "3fr", "iiq", "erf", "kdc", "mrw", "mos", "rwl"}},
        {"HEIF", {"heic", "heif", "hif"}},
        {"FITS", {"fits", "fit", "fts"}},
    }};
    return formats;
}

// "*.[pP][nN][gG]": the suffix in any letter case for a dialog that matches case by case.
QString anyCasePattern(const QString& suffix) {
    QString pattern = QStringLiteral("*.");
    // Only letters get a bracket pair; a digit stays as it is: "tif" gives "*.[tT][iI][fF]" and
    // "3fr" gives "*.3[fF][rR]".
    for (const QChar c : suffix) {
        if (c.isLetter())
            pattern += u'[' + QString(c.toLower()) + QString(c.toUpper()) + u']';
        else
            pattern += c;
    }
    return pattern;
}

QString patternsOf(const QStringList& suffixes) {
    // Space-separated, as inside a dialog filter's parentheses: {"tif", "tiff"} gives
    // "*.[tT][iI][fF] *.[tT][iI][fF][fF]".
    QStringList patterns;
    for (const QString& s : suffixes) patterns << anyCasePattern(s);
    return patterns.join(u' ');
}

}  // namespace

QString pictureFileFilter() { return QStringLiteral("JPG (*.[jJ][pP][gG] *.[jJ][pP][eE][gG])"); }

QStringList pictureFileFilters() {
    QStringList all{QStringLiteral("jpg"), QStringLiteral("jpeg")};
    QStringList perFormat{pictureFileFilter()};
    for (const FormatSuffixes& f : otherFormats()) {
        all << f.suffixes;
        perFormat << QStringLiteral("%1 (%2)").arg(QString::fromLatin1(f.caption), patternsOf(f.suffixes));
    }
    // The first filter gathers jpg, jpeg and every suffix of the table, so the dialog opens on all
    // formats at once; the JPEG filter and one filter per format follow it.
    return QStringList{QCoreApplication::translate("nocturo::pictureFiles", "対応する画像 (%1)").arg(patternsOf(all))} +
           perFormat;
}

bool hasJpegSuffix(const QString& path) {
    // right(3) needs no dot, so "photojpg" counts as a JPEG name, while ".jpeg" is checked with
    // its dot.
    return path.right(3).toUpper() == QStringLiteral("JPG") ||
           path.endsWith(QStringLiteral(".jpeg"), Qt::CaseInsensitive);
}

bool hasPictureSuffix(const QString& path) {
    if (hasJpegSuffix(path)) return true;
    const qsizetype dot = path.lastIndexOf(u'.');
    // A dot before the last slash belongs to a folder, not to the file: "dir.v2/file" has no
    // suffix.
    if (dot < 0 || path.indexOf(u'/', dot) >= 0) return false;
    const QString suffix = path.mid(dot + 1).toLower();
    for (const FormatSuffixes& f : otherFormats())
        if (f.suffixes.contains(suffix)) return true;
    return false;
}

bool holdsSupportedPicture(const QString& path, QString* reason) {
    try {
        // An unreadable file throws InputFileError instead of returning Unknown; its text becomes
        // the reason.
        if (formats::detectFileFormat(path) != formats::PictureFormat::Unknown) return true;
        if (reason)
            *reason = QCoreApplication::translate("nocturo::pictureFiles",
                                                  "対応する画像ではありません (not a picture of a supported format)");
    } catch (const InputFileError& e) {
        if (reason) *reason = QString::fromUtf8(e.what());
    }
    return false;
}

QStringList picturesInFolder(const QString& folder) {
    const QDir dir(folder);
    // Symbolic links to files count as the files they name, as the open dialog shows them.
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::Readable, QDir::NoSort);
    // Only the name's suffix decides here; no file is opened to test its content.
    names.removeIf([](const QString& name) { return !hasPictureSuffix(name); });
    sortNaturally(names);
    QStringList paths;
    paths.reserve(names.size());
    for (const QString& name : names) paths << dir.absoluteFilePath(name);
    return paths;
}

}  // namespace nocturo
