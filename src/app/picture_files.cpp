#include "app/picture_files.h"

#include "common/natural_order.h"

#include <QDir>
#include <QFileInfo>

namespace nocturo {

QString pictureFileFilter() { return QStringLiteral("JPG (*.[jJ][pP][gG] *.[jJ][pP][eE][gG])"); }

bool hasPictureSuffix(const QString& path) {
    return path.right(3).toUpper() == QStringLiteral("JPG") ||
           path.endsWith(QStringLiteral(".jpeg"), Qt::CaseInsensitive);
}

QStringList picturesInFolder(const QString& folder) {
    const QDir dir(folder);
    // Symbolic links to files count as the files they name, as the open dialog shows them.
    QStringList names = dir.entryList(QDir::Files | QDir::Hidden | QDir::Readable, QDir::NoSort);
    names.removeIf([](const QString& name) { return !hasPictureSuffix(name); });
    sortNaturally(names);
    QStringList paths;
    paths.reserve(names.size());
    for (const QString& name : names) paths << dir.absoluteFilePath(name);
    return paths;
}

}  // namespace nocturo
