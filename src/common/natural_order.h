// File names in the order a person reads them: runs of digits compare as numbers (IMG_2 before
// IMG_10), letters without regard to case (img_3 between IMG_2 and IMG_10). The same order on
// every machine and in every locale, so that stepping through a folder is predictable.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

namespace nocturo {

// Negative, zero or positive as a sorts before, with or after b. Zero only for equal texts:
// names that differ only in letter case or in leading zeros still have a fixed order (the fewer
// leading zeros first, then code-point order).
int naturalCompare(QStringView a, QStringView b);

inline bool naturalLess(QStringView a, QStringView b) { return naturalCompare(a, b) < 0; }

// Sorts names in natural order.
void sortNaturally(QStringList& names);

// The index in `sorted` (names in natural order) of the neighbour of `anchor` in the direction
// step (+1: the next one, -1: the previous one); -1 when there is none (the ends do not wrap).
// The anchor need not be in the list (a file that has gone): its neighbours are the names that
// would come before and after it.
qsizetype naturalNeighbour(const QStringList& sorted, QStringView anchor, int step);

}  // namespace nocturo
