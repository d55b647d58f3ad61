#include "common/natural_order.h"

#include <algorithm>

namespace nocturo {

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// The length of the run of ASCII digits at i.
qsizetype digitRun(QStringView s, qsizetype i) {
    qsizetype end = i;
    while (end < s.size() && isDigit(s[end])) ++end;
    return end - i;
}

int sign(qsizetype v) { return v < 0 ? -1 : v > 0 ? 1 : 0; }

}  // namespace

int naturalCompare(QStringView a, QStringView b) {
    qsizetype i = 0, j = 0;
    // Decided only when all else is equal: fewer leading zeros first.
    int zerosTie = 0;
    while (i < a.size() && j < b.size()) {
        if (isDigit(a[i]) && isDigit(b[j])) {
            const qsizetype runA = digitRun(a, i), runB = digitRun(b, j);
            // Numbers of any length: without their leading zeros, the longer is the larger, and
            // equal lengths compare digit by digit.
            qsizetype za = 0, zb = 0;
            while (za + 1 < runA && a[i + za] == u'0') ++za;
            while (zb + 1 < runB && b[j + zb] == u'0') ++zb;
            const qsizetype lenA = runA - za, lenB = runB - zb;
            if (lenA != lenB) return sign(lenA - lenB);
            for (qsizetype k = 0; k < lenA; ++k)
                if (a[i + za + k] != b[j + zb + k]) return a[i + za + k] < b[j + zb + k] ? -1 : 1;
            if (zerosTie == 0) zerosTie = sign(za - zb);
            i += runA;
            j += runB;
            continue;
        }
        const char32_t ca = a[i].toCaseFolded().unicode(), cb = b[j].toCaseFolded().unicode();
        if (ca != cb) return ca < cb ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
    if (zerosTie != 0) return zerosTie;
    return sign(a.compare(b, Qt::CaseSensitive));
}

void sortNaturally(QStringList& names) {
    std::sort(names.begin(), names.end(), [](const QString& x, const QString& y) { return naturalLess(x, y); });
}

qsizetype naturalNeighbour(const QStringList& sorted, QStringView anchor, int step) {
    if (step > 0) {
        // The first name after the anchor.
        const auto it = std::upper_bound(sorted.begin(), sorted.end(), anchor,
                                         [](QStringView x, const QString& y) { return naturalLess(x, y); });
        return it == sorted.end() ? -1 : it - sorted.begin();
    }
    // The last name before the anchor.
    const auto it = std::lower_bound(sorted.begin(), sorted.end(), anchor,
                                     [](const QString& x, QStringView y) { return naturalLess(x, y); });
    return it == sorted.begin() ? -1 : (it - sorted.begin()) - 1;
}

}  // namespace nocturo
