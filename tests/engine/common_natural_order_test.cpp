// The order of the folder stepping: numbers inside names compare as numbers, letter case does not
// separate names, and the neighbour of a name is found also when that name has gone.

#include "common/natural_order.h"

#include <gtest/gtest.h>

#include <random>

using namespace nocturo;

TEST(NaturalOrder, ComparesPairsAsAPersonReadsThem) {
    struct Case {
        const char* a;
        const char* b;
        int expected;  // sign of naturalCompare(a, b)
    };
    const Case cases[] = {
        {"IMG_2.jpg", "IMG_10.jpg", -1},  // numbers, not characters
        {"img_3.JPG", "IMG_10.jpg", -1},  // case does not count before the numbers
        {"IMG_2.jpg", "img_3.JPG", -1},
        {"a9b", "a10a", -1},  // the number decides before what follows it
        {"a10a", "a10b", -1},
        {"x2y3", "x2y12", -1},             // every run of digits is a number
        {"IMG_007.jpg", "IMG_7.jpg", 1},   // equal numbers: fewer leading zeros first
        {"IMG_007.jpg", "IMG_8.jpg", -1},  // but only when the numbers are equal
        {"IMG_0.jpg", "IMG_00.jpg", -1},
        {"99999999999999999999.jpg", "100000000000000000000.jpg", -1},  // beyond 64 bits
        {"A.jpg", "a.jpg", -1},                                         // the same name in other case: still one order
        {"a.jpg", "a.jpg", 0},
        {"abc", "abcd", -1},  // a prefix first
        {"photo.jpg", "photo1.jpg", -1},
        {"星1.jpg", "星2.jpg", -1},
        {"星10.jpg", "星2.jpg", 1},
        {"", "a", -1},
    };
    for (const Case& c : cases) {
        const QString a = QString::fromUtf8(c.a), b = QString::fromUtf8(c.b);
        const int ab = naturalCompare(a, b), ba = naturalCompare(b, a);
        EXPECT_EQ((ab > 0) - (ab < 0), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ((ba > 0) - (ba < 0), -c.expected) << c.b << " vs " << c.a;
    }
}

TEST(NaturalOrder, SortsAFolderIntoOneOrderWhateverItStartsFrom) {
    const QStringList expected = {"IMG_1.jpg",  "img_2.JPG",   "IMG_02.jpg", "IMG_3.jpg",  "IMG_9.jpg",  "IMG_10.jpg",
                                  "IMG_11.jpg", "IMG_100.jpg", "night.jpg",  "Night2.jpg", "night10.jpg"};
    std::mt19937 random(7);
    for (int round = 0; round < 20; ++round) {
        QStringList names = expected;
        std::shuffle(names.begin(), names.end(), random);
        sortNaturally(names);
        EXPECT_EQ(names, expected) << "round " << round;
    }
}

TEST(NaturalOrder, NeighboursStopAtTheEndsAndSurviveAVanishedAnchor) {
    const QStringList sorted = {"IMG_2.jpg", "img_3.JPG", "IMG_10.jpg"};
    struct Case {
        const char* anchor;
        int step;
        qsizetype expected;
    };
    const Case cases[] = {
        {"IMG_2.jpg", +1, 1},  {"img_3.JPG", +1, 2}, {"IMG_10.jpg", +1, -1},  // stops at the end
        {"IMG_10.jpg", -1, 1}, {"img_3.JPG", -1, 0}, {"IMG_2.jpg", -1, -1},   // and at the start
        {"IMG_5.jpg", +1, 2},  {"IMG_5.jpg", -1, 1},                          // a name that has gone
        {"IMG_1.jpg", -1, -1}, {"IMG_1.jpg", +1, 0}, {"IMG_99.jpg", +1, -1}, {"IMG_99.jpg", -1, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(naturalNeighbour(sorted, QString::fromUtf8(c.anchor), c.step), c.expected)
            << c.anchor << " step " << c.step;
    EXPECT_EQ(naturalNeighbour(QStringList(), u"a.jpg", +1), -1);
    EXPECT_EQ(naturalNeighbour(QStringList(), u"a.jpg", -1), -1);
}
