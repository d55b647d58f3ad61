// Which files the program takes as pictures, in one place: the open dialog's filter, the test a
// dropped file passes, and the pictures of a folder that the next / previous keys step through.
// A format added later is added here.
#pragma once

#include <QString>
#include <QStringList>

namespace nocturo {

// The open dialog's filter: JPEG files by their suffix, in any letter case (the patterns spell the
// cases out, as a desktop's own dialog may match them case by case).
QString pictureFileFilter();

// A name the program opens: the last three characters are JPG in any case (so a name without a
// dot before them counts too), or the name ends in .jpeg.
bool hasPictureSuffix(const QString& path);

// The pictures in a folder (regular files with a picture name, hidden ones included as a file
// manager lists them when asked), as absolute paths in natural file-name order. Empty for a
// folder that cannot be read.
QStringList picturesInFolder(const QString& folder);

}  // namespace nocturo
