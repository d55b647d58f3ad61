// The shooting data of a picture of any format, as the list and the strip show it: the EXIF
// component is filled from the file (a JPEG's APP1 block, a HEIF's EXIF item, a TIFF or
// TIFF-based RAW's own directories, LibRaw's reading of other RAWs, a FITS header's keys) and
// the usual texts and facts are built from it.
#pragma once

#include "exif/exif_info.h"
#include "exif/shot_data.h"

#include <QByteArray>
#include <QString>

namespace nocturo::formats {

// Fills ExifInfo1 from the bytes of a whole file and returns the texts, with the pixel size of
// the picture where the entries do not give it. A file without shooting data gives empty texts;
// a broken one gives what could be read. Never throws for what a file holds (std::bad_alloc
// passes on).
ShotData shotDataFromBytes(TExifInfo& ExifInfo1, const QByteArray& bytes, ShotWords words = ShotWords::Shown);

// The same for a file: JPEG goes through ReadShotData as always; other formats are read through
// input_file. Throws InputFileError for a file that cannot be read, and for JPEG what
// ReadShotData throws.
ShotData readAnyShotData(TExifInfo& ExifInfo1, const QString& path, ShotWords words = ShotWords::Shown);

}  // namespace nocturo::formats
