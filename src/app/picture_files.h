// Which files the program takes as pictures, in one place: the open dialog's filters, the test a
// dropped file passes, and the pictures of a folder that the next / previous keys step through.
// A format added later is added here.
#pragma once

#include <QString>
#include <QStringList>

namespace nocturo {

// The open dialog's filters: all pictures the program opens first, then one per format (JPEG
// first, as it has always been offered), each matching its suffixes in any letter case (the
// patterns spell the cases out, as a desktop's own dialog may match them case by case).
QStringList pictureFileFilters();

// The JPEG filter alone, as the dialog has always offered it.
QString pictureFileFilter();

// A name the program takes for a JPEG: the last three characters are JPG in any case (so a name
// without a dot before them counts too), or the name ends in .jpeg.
bool hasJpegSuffix(const QString& path);

// A name the program opens: a JPEG name, or the suffix of another format it decodes (PNG,
// TIFF, camera RAW, HEIF, FITS) in any letter case.
bool hasPictureSuffix(const QString& path);

// Whether a file with another format's name holds a picture the program decodes, told from its
// content; when not, reason receives why (a file that cannot be read, or of no known kind).
bool holdsSupportedPicture(const QString& path, QString* reason);

// The pictures in a folder (regular files with a picture name, hidden ones included as a file
// manager lists them when asked), as absolute paths in natural file-name order. Empty for a
// folder that cannot be read.
QStringList picturesInFolder(const QString& folder);

}  // namespace nocturo
