// The settings file: line splitting, reading (defaults, keys, encodings, malformed values) and
// writing (exact bytes, atomic replacement, round trip of every control).
#include "settings/settings_file.h"
#include "support/special_files.h"

#include "test_files.h"

#include "engine/output_fault.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

using namespace nocturo;

namespace {

// Prepares a file with exact bytes before the code under test runs; opening write-only truncates
// any file already at the path.
void writeAll(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Only the first ChartProgramCount entries are taken, so slots past the count never enter a
// comparison; with a count of 0 the list is empty.
QStringList chartList(const SettingsRead& r) {
    QStringList out;
    for (int i = 0; i < r.ChartProgramCount; ++i) out << r.ChartPrograms[i];
    return out;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// SplitLine

struct SplitCase {
    const char* name;
    // Given to SplitLine with a comma as separator.
    QString line;
    QStringList expected;  // fields 1.. ; the rest must be empty
};

// The cases pin SplitLine's rules. Each field is trimmed of blanks, tabs and control characters,
// but the ideographic space is not trimmed. A field that is empty between separators reads "0",
// while one that only trimming empties reads "", so ",5" gives key "0" and " ,5" gives key "". An
// empty line therefore yields a first field of "0".
TEST(SplitLine, FieldsTrimmedAndEmptyFieldsReadZero) {
    const SplitCase cases[] = {
        {"plain", "SH,10", {"SH", "10"}},
        {"blanks around comma", "  sh , 25 ", {"sh", "25"}},
        {"tabs and control characters", "\tBIG\x01,\x02 1\t\r", {"BIG", "1"}},
        {"empty value", "USE,", {"USE", "0"}},
        {"empty key", ",5", {"0", "5"}},
        {"blank key is empty, not zero", " ,5", {"", "5"}},
        {"two commas", "a,,b", {"a", "0", "b"}},
        {"comma inside a value", "SOFT,/opt/a,b/prog", {"SOFT", "/opt/a", "b/prog"}},
        {"no comma", "  PIC  ", {"PIC"}},
        {"empty line", "", {"0"}},
        {"ideographic space is not a blank", QStringLiteral("PIC,\u3000星.jpg\u3000"),
         {"PIC", QStringLiteral("\u3000星.jpg\u3000")}},
        {"inner blanks kept", "PIC, /a b/c d.jpg ", {"PIC", "/a b/c d.jpg"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.name);
        const LineFields f = SplitLine(c.line, QStringLiteral(","));
        // All kMaxLineFields slots are checked, counting from 1, so a field that should be absent
        // must come back as an empty string.
        for (int i = 1; i <= kMaxLineFields; ++i) {
            // For "SH,10", slot 1 wants "SH", slot 2 wants "10" and every later slot wants an
            // empty QString.
            const QString want = i <= c.expected.size() ? c.expected[i - 1] : QString();
            EXPECT_EQ(f[i], want) << "field " << i;
        }
    }
}

// Only the text after the first separator is cut: "PIC," plus 6000 x keeps "PIC" whole in field 1
// and 5000 x in field 2.
TEST(SplitLine, RestAfterSeparatorIsCutTo5000Characters) {
    const QString longValue = QString(6000, u'x');
    const LineFields f = SplitLine(QStringLiteral("PIC,") + longValue, QStringLiteral(","));
    EXPECT_EQ(f[1], QStringLiteral("PIC"));
    EXPECT_EQ(f[2].size(), 5000);
    // A separator beyond the cut is never seen.
    const QString beyond = QStringLiteral("K,") + QString(5000, u'y') + QStringLiteral(",z");
    const LineFields g = SplitLine(beyond, QStringLiteral(","));
    EXPECT_EQ(g[2].size(), 5000);
    EXPECT_TRUE(g[3].isEmpty());
}

TEST(SplitLine, AtMostTwentyFieldsTheExcessIgnored) {
    QStringList parts;
    for (int i = 1; i <= 30; ++i) parts << QString::number(i);
    // Thirty fields "1" to "30": slots 1 to kMaxLineFields each hold their own number, so the
    // excess is dropped rather than joined onto the last slot.
    const LineFields f = SplitLine(parts.join(u','), QStringLiteral(","));
    for (int i = 1; i <= kMaxLineFields; ++i) EXPECT_EQ(f[i], QString::number(i));

    parts = parts.mid(0, 20);  // exactly twenty: the last one is a field of its own
    const LineFields g = SplitLine(parts.join(u','), QStringLiteral(","));
    EXPECT_EQ(g[20], QStringLiteral("20"));
}

// ---------------------------------------------------------------------------------------------
// Reading

TEST(ReadSettings, MissingFileGivesDefaults) {
    QTemporaryDir dir;
    // No file of this name is created in the fresh folder, so this is the missing-file path; these
    // values are the defaults later tests fall back on, such as SH 10.
    const SettingsRead r = ReadSettings(dir.filePath("ctrl.txt"));
    EXPECT_EQ(r.SettingThreshold, 10);
    EXPECT_EQ(r.SettingBrightness, 30);
    EXPECT_EQ(r.SettingSaturation, 0);
    EXPECT_EQ(r.SettingQuality, 50);
    EXPECT_EQ(r.SettingLongSide, 1280);
    EXPECT_EQ(r.SettingBackColor, 0);
    EXPECT_EQ(r.SettingEnlarge, 1);
    EXPECT_EQ(r.SettingShotData, 1);
    EXPECT_EQ(r.SettingResize, 0);
    EXPECT_EQ(r.SettingDateFormat, 0);
    EXPECT_TRUE(r.SettingPicture.isEmpty());
    EXPECT_EQ(r.ChartProgramCount, 0);
    EXPECT_TRUE(r.ChartProgram.isEmpty());
    EXPECT_TRUE(r.Problems.isEmpty());
}

// Keys match in any case and with blanks around them ("sh , 25", "pSiZe"). The second pass turns
// every LF into CRLF, so the CR left at a line's end must be trimmed as a control character for
// the values to match.
TEST(ReadSettings, EveryKeyIsReadInAnyCaseWithLfOrCrLf) {
    const QByteArray body =
        "sh , 25\nLt,12\ns,-40\nQ,90\npSiZe,960\nBKCOL,-16777216\nbig,0\nData,0\ncomp,1\ndt,1\n"
        "pic,/home/u/a.jpg\n";
    for (const QByteArray& bytes : {body, QByteArray(body).replace("\n", "\r\n")}) {
        const SettingsRead r = ParseSettings(bytes);
        EXPECT_EQ(r.SettingThreshold, 25);
        EXPECT_EQ(r.SettingBrightness, 12);
        EXPECT_EQ(r.SettingSaturation, -40);
        EXPECT_EQ(r.SettingQuality, 90);
        EXPECT_EQ(r.SettingLongSide, 960);
        // BKCOL is read as a signed integer: -16777216 comes back negative.
        EXPECT_EQ(r.SettingBackColor, -16777216);
        EXPECT_EQ(r.SettingEnlarge, 0);
        EXPECT_EQ(r.SettingShotData, 0);
        EXPECT_EQ(r.SettingResize, 1);
        EXPECT_EQ(r.SettingDateFormat, 1);
        EXPECT_EQ(r.SettingPicture, QStringLiteral("/home/u/a.jpg"));
        EXPECT_TRUE(r.Problems.isEmpty());
    }
}

// programs holds the SOFT lines' paths expected in order, and inUse holds the expected
// ChartProgram.
struct ChartCase {
    const char* name;
    QByteArray file;
    QStringList programs;
    QString inUse;
};

// With exactly one SOFT entry, that entry is the program in use, whatever any USE line says and
// wherever it stands. With two or more entries the last USE line counts, even one naming no entry,
// and an empty USE value reads "0" by the splitting rule. In the first case field 2 of
// "SOFT,/opt/a,b/chart" is "/opt/a", and that single entry overrides "/x".
TEST(ReadSettings, StarChartListAndProgramInUse) {
    const ChartCase cases[] = {
        {"comma in a SOFT path keeps the part before it", "SOFT,/opt/a,b/chart\nUSE,/x\n",
         {"/opt/a"}, "/opt/a"},
        {"one SOFT wins over another USE", "SOFT,/opt/one\nUSE,/opt/other\n", {"/opt/one"}, "/opt/one"},
        {"USE before the only SOFT is overridden too", "USE,/opt/other\nSOFT,/opt/one\n", {"/opt/one"},
         "/opt/one"},
        {"two SOFT and no USE", "SOFT,/a\nSOFT,/b\n", {"/a", "/b"}, ""},
        {"two SOFT and a USE", "SOFT,/a\nSOFT,/b\nUSE,/b\n", {"/a", "/b"}, "/b"},
        {"USE with an empty value reads 0", "SOFT,/a\nSOFT,/b\nUSE,\n", {"/a", "/b"}, "0"},
        {"USE without SOFT is kept", "USE,/c\n", {}, "/c"},
        {"repeated USE: the last line counts", "SOFT,/a\nSOFT,/b\nUSE,/a\nUSE,/b\n", {"/a", "/b"}, "/b"},
    };
    for (const ChartCase& c : cases) {
        SCOPED_TRACE(c.name);
        const SettingsRead r = ParseSettings(c.file);
        EXPECT_EQ(chartList(r), c.programs);
        EXPECT_EQ(r.ChartProgram, c.inUse);
    }
}

TEST(ReadSettings, MoreThanHundredSoftLinesKeepsTheFirstHundred) {
    QByteArray bytes;
    // 150 SOFT lines, /p0 to /p149, with CRLF endings, followed by one more setting.
    for (int i = 0; i < 150; ++i) bytes += "SOFT,/p" + QByteArray::number(i) + "\r\n";
    bytes += "SH,7\r\n";
    const SettingsRead r = ParseSettings(bytes);
    ASSERT_EQ(r.ChartProgramCount, 100);
    EXPECT_EQ(r.ChartPrograms[0], QStringLiteral("/p0"));
    EXPECT_EQ(r.ChartPrograms[99], QStringLiteral("/p99"));
    // With no USE line and more than one entry, nothing is in use even though the list is full.
    EXPECT_TRUE(r.ChartProgram.isEmpty());
    EXPECT_EQ(r.SettingThreshold, 7);  // reading went on past the excess
}

// Each value that is not a 32-bit integer leaves its setting as it was and adds one problem. That
// covers letters, a trailing "x", and 99999999999, which is above 2147483647. "Q,60" followed by
// "Q,7x" keeps 60. "BIG," is no problem, since its empty field reads "0".
TEST(ReadSettings, MalformedNumberKeepsItsValueAndReadingGoesOn) {
    const SettingsRead r = ParseSettings("SH,abc\r\nLT,12\r\nQ,60\r\nQ,7x\r\nBIG,\r\nPSIZE,99999999999\r\nS,-5\r\n");
    EXPECT_EQ(r.SettingThreshold, 10);   // default kept
    EXPECT_EQ(r.SettingBrightness, 12);  // later lines still read
    EXPECT_EQ(r.SettingQuality, 60);     // an earlier good line is not undone by a bad one
    EXPECT_EQ(r.SettingEnlarge, 0);      // "BIG," reads the value 0
    EXPECT_EQ(r.SettingLongSide, 1280);  // outside the 32-bit range
    EXPECT_EQ(r.SettingSaturation, -5);
    // Problems come in file order, one per bad line, each naming the key and the value as written.
    ASSERT_EQ(r.Problems.size(), 3);
    EXPECT_EQ(r.Problems[0], QStringLiteral("SH: 'abc' は整数ではありません"));
    EXPECT_EQ(r.Problems[1], QStringLiteral("Q: '7x' は整数ではありません"));
    EXPECT_EQ(r.Problems[2], QStringLiteral("PSIZE: '99999999999' は整数ではありません"));
}

TEST(ReadSettings, UnknownKeysBlankLinesAndExtraFieldsIgnored) {
    // Blank lines split to a key of "0" and a blank-only line to "", neither a known key, so both
    // are passed over. "SHX" is not taken for "SH", and "SH,20,30,40" uses field 2 only. "LT"
    // without a comma has no field 2 at all, an empty string rather than "0", so it counts as
    // malformed.
    const SettingsRead r = ParseSettings("\n\nFOO,1\nSHX,3\nSH,20,30,40\n   \nLT\n");
    EXPECT_EQ(r.SettingThreshold, 20);
    EXPECT_EQ(r.SettingBrightness, 30);  // "LT" without a comma has an empty value
    ASSERT_EQ(r.Problems.size(), 1);
    // The message quotes the empty value as ''.
    EXPECT_EQ(r.Problems[0], QStringLiteral("LT: '' は整数ではありません"));
}

TEST(ReadSettings, Utf8WithOrWithoutByteOrderMark) {
    // A non-ASCII path in UTF-8, read once as it is and once after the three bytes EF BB BF of the
    // byte order mark.
    const QByteArray body = QStringLiteral("SH,11\r\nPIC,/home/ユーザー/星空.jpg\r\n").toUtf8();
    for (const QByteArray& bytes : {body, QByteArray("\xEF\xBB\xBF") + body}) {
        const SettingsRead r = ParseSettings(bytes);
        // With the mark, the first key must still be SH, so the mark is not left in front of it as
        // a character.
        EXPECT_EQ(r.SettingThreshold, 11);
        EXPECT_EQ(r.SettingPicture, QStringLiteral("/home/ユーザー/星空.jpg"));
    }
}

TEST(ReadSettings, Cp932FileFromWindows) {
    // Written by iconv from UTF-8; 表 (95 5C) and ソ (83 5C) carry a backslash byte as their second byte.
    const SettingsRead r = ReadSettings(QStringLiteral(NOCTURO_FIXTURES "/settings/ctrl_cp932.txt"));
    ASSERT_EQ(r.ChartProgramCount, 1);
    EXPECT_EQ(r.ChartPrograms[0], QStringLiteral("/opt/星図表示/starchart"));
    // With a single SOFT entry, the program in use is that entry.
    EXPECT_EQ(r.ChartProgram, QStringLiteral("/opt/星図表示/starchart"));
    EXPECT_EQ(r.SettingThreshold, 15);
    EXPECT_EQ(r.SettingPicture, QStringLiteral("/home/user/写真/天の川 ソ.jpg"));
    EXPECT_TRUE(r.Problems.isEmpty());
}

TEST(ReadSettings, FolderInPlaceOfTheFileGivesDefaults) {
    QTemporaryDir dir;
    // A folder where the file should be is treated as no file.
    ASSERT_TRUE(QDir(dir.path()).mkdir("ctrl.txt"));
    const SettingsRead r = ReadSettings(dir.filePath("ctrl.txt"));
    EXPECT_EQ(r.SettingThreshold, 10);
    // Unlike the FIFO or device cases below, a folder reports no problem.
    EXPECT_TRUE(r.Problems.isEmpty());
}

TEST(ReadSettings, OnlyARegularFileUpToTheLimitIsRead) {
    // A FIFO would hold up the start-up for ever and a device would be read without end: each
    // is refused unread, the defaults hold and the problem says why.
    struct Case {
        const char* name;
        // Builds the thing to test at the given path and reports whether that worked.
        std::function<bool(const QString&)> make;
        const char* reason;  // empty: read
    };
    const QByteArray line = "SH,25\r\n";
    // Makes a regular file of a given size: the one line "SH,25\r\n" is written and the file is
    // then resized, so only that line carries a setting. `line` is captured by reference and lives
    // to the end of the test, past every call of these makers.
    const auto sized = [&](qint64 size) {
        return [&line, size](const QString& path) {
            QFile f(path);
            return f.open(QIODevice::WriteOnly) && f.write(line) == line.size() && f.resize(size);
        };
    };
    const Case cases[] = {
        {"FIFO", [](const QString& p) { return nocturo::testing::makeFifo(p); }, "not a regular file: FIFO"},
        {"link to a device", [](const QString& p) { return nocturo::testing::makeLink("/dev/null", p); },
         "not a regular file: character device"},
        {"one byte over the limit", sized(kMaxSettingsFileBytes + 1),
         "file too large: 1048577 bytes, at most 1048576 are read"},
        {"a file of 64 MiB", sized(qint64{64} << 20), "file too large: 67108864 bytes, at most 1048576 are read"},
        {"the limit itself", sized(kMaxSettingsFileBytes), ""},
    };
    for (const Case& c : cases) {
        // A fresh folder per case, so one case's leftovers cannot change another.
        QTemporaryDir dir;
        const QString path = dir.filePath("ctrl.txt");
        ASSERT_TRUE(c.make(path)) << c.name;
        SettingsRead r;
        EXPECT_TRUE(nocturo::testing::returnsWithoutWaiting([&] { r = ReadSettings(path); }, {path})) << c.name;
        // An empty reason marks the one case that must be read.
        if (*c.reason == '\0') {
            EXPECT_EQ(r.SettingThreshold, 25) << c.name;
            EXPECT_TRUE(r.Problems.isEmpty()) << c.name << ": " << r.Problems.join(' ').toStdString();
            continue;
        }
        EXPECT_EQ(r.SettingThreshold, 10) << c.name;
        // A refused file gives exactly one problem: the fixed text, the path in native separators,
        // and the reason in parentheses. The default SH of 10 stays.
        EXPECT_EQ(r.Problems, QStringList{QStringLiteral("設定ファイルを読み込めません: %1 (%2)")
                                              .arg(QDir::toNativeSeparators(path), QString::fromUtf8(c.reason))})
            << c.name;
    }
}

// ---------------------------------------------------------------------------------------------
// Writing

namespace {

// Baseline for the writer tests: one program that is also in use, a quality of 80 and a picture
// path with non-ASCII characters; tests change single fields of it. The numeric controls are given
// as text, so the writer receives the controls' text rather than numbers.
SettingsToWrite standardWithOneProgram() {
    SettingsToWrite v;
    v.ChartPrograms[0] = QStringLiteral("/usr/bin/stellarium");
    v.ChartProgramCount = 1;
    v.ChartProgram = QStringLiteral("/usr/bin/stellarium");
    v.ThresholdText = QStringLiteral("10");
    v.BrightnessText = QStringLiteral("30");
    v.SaturationText = QStringLiteral("0");
    v.QualityText = QStringLiteral("80");
    v.LongSideText = QStringLiteral("1280");
    v.BackColor = 0;
    v.Enlarge = true;
    v.ShotData = true;
    v.ResizeFirst = false;
    v.PicturePath = QStringLiteral("/home/u/星空.jpg");
    v.ClipDateFormat = 0;
    return v;
}

}  // namespace

// SOFT entries come first, then USE, then SH, LT, S, Q, PSIZE, BKCOL, BIG, DATA, COMP, PIC and DT.
// Each line ends in CRLF and is encoded as UTF-8, and flags are written as 1 or 0.
TEST(WriteSettings, BytesInTheWritersOrderWithCrLf) {
    const QByteArray expected = QStringLiteral(
                                    "SOFT,/usr/bin/stellarium\r\nUSE,/usr/bin/stellarium\r\nSH,10\r\nLT,30\r\n"
                                    "S,0\r\nQ,80\r\nPSIZE,1280\r\nBKCOL,0\r\nBIG,1\r\nDATA,1\r\nCOMP,0\r\n"
                                    "PIC,/home/u/星空.jpg\r\nDT,0\r\n")
                                    .toUtf8();
    EXPECT_EQ(FormatSettings(standardWithOneProgram()), expected);
}

// With no SOFT entries no USE line is written either, even though ChartProgram is still set. An
// empty picture drops the PIC line, and the threshold text goes out as given.
TEST(WriteSettings, OptionalLinesAndFlags) {
    SettingsToWrite v = standardWithOneProgram();
    v.ChartProgramCount = 0;
    v.PicturePath.clear();
    v.ThresholdText = QStringLiteral("abc");  // written as the user left it
    // 0x00FF8040 is 255*65536 + 128*256 + 64, that is 16744512 in decimal.
    v.BackColor = 0x00FF8040;
    v.Enlarge = false;
    v.ShotData = false;
    v.ResizeFirst = true;
    v.ClipDateFormat = 1;
    EXPECT_EQ(FormatSettings(v), QByteArray("SH,abc\r\nLT,30\r\nS,0\r\nQ,80\r\nPSIZE,1280\r\nBKCOL,16744512\r\n"
                                            "BIG,0\r\nDATA,0\r\nCOMP,1\r\nDT,1\r\n"));
    v.ClipDateFormat = 2;  // only 1 means the Julian day
    EXPECT_TRUE(FormatSettings(v).endsWith("DT,0\r\n"));
    // A count of 500 still gives only the 100 SOFT lines the list holds.
    v.ChartProgramCount = 500;  // never read past the list
    EXPECT_EQ(FormatSettings(v).count("SOFT,"), 100);
}

// Each value is cut at its first CR or LF before writing, so the planted "SOFT", "USE" and "SH"
// lines never appear. The picture reads back as "/tmp/a" and the program as "/opt/chart".
TEST(WriteSettings, LineBreakInAValueCannotStartALineOfItsOwn) {
    SettingsToWrite v = standardWithOneProgram();
    v.PicturePath = QStringLiteral("/tmp/a\nSOFT,/tmp/evil\r\nSH,1.jpg");
    v.ChartPrograms[0] = QStringLiteral("/opt/chart\rUSE,/tmp/evil");
    const SettingsRead r = ParseSettings(FormatSettings(v));
    EXPECT_EQ(chartList(r), QStringList{QStringLiteral("/opt/chart")});
    // As the only entry, "/opt/chart" is also the program in use, overriding the
    // "/usr/bin/stellarium" named by USE.
    EXPECT_EQ(r.ChartProgram, QStringLiteral("/opt/chart"));
    EXPECT_EQ(r.SettingPicture, QStringLiteral("/tmp/a"));
    EXPECT_EQ(r.SettingThreshold, 10);
    // A value that starts with a break is cut to nothing, and an empty picture writes no PIC line.
    v.PicturePath = QStringLiteral("\n/x");
    EXPECT_FALSE(FormatSettings(v).contains("PIC,"));
}

// The star marks' toggle: a MARK line after DT only when on, so that the default file and files
// of older versions (no MARK line: off) stay as they were.
TEST(WriteSettings, StarMarksLineOnlyWhenOn) {
    // MARK,1 goes right after DT. The reader trims " mark , 1 " and matches it in any case.
    // "MARK,on" leaves the marks off and counts as one problem.
    SettingsToWrite v = standardWithOneProgram();
    EXPECT_FALSE(FormatSettings(v).contains("MARK"));
    EXPECT_EQ(ParseSettings(FormatSettings(v)).SettingStarMarks, 0);
    v.StarMarks = true;
    EXPECT_TRUE(FormatSettings(v).endsWith("DT,0\r\nMARK,1\r\n"));
    EXPECT_EQ(ParseSettings(FormatSettings(v)).SettingStarMarks, 1);
    EXPECT_EQ(ParseSettings(" mark , 1 \nSH,12\n").SettingStarMarks, 1);
    const SettingsRead bad = ParseSettings("MARK,on\n");
    EXPECT_EQ(bad.SettingStarMarks, 0);
    EXPECT_EQ(bad.Problems.size(), 1);
}

// The stretch of linear pictures: a STRETCH,0 line only when it was turned off, so that the
// default file stays as it was and files without the line read as the automatic stretch.
TEST(WriteSettings, StretchLineOnlyWhenOff) {
    // With both changed, the order after DT is MARK then STRETCH. A malformed STRETCH value keeps
    // the automatic stretch (1) and adds a problem.
    SettingsToWrite v = standardWithOneProgram();
    EXPECT_FALSE(FormatSettings(v).contains("STRETCH"));
    EXPECT_EQ(ParseSettings(FormatSettings(v)).SettingAutoStretch, 1);
    v.AutoStretch = false;
    v.StarMarks = true;
    EXPECT_TRUE(FormatSettings(v).endsWith("DT,0\r\nMARK,1\r\nSTRETCH,0\r\n"));
    EXPECT_EQ(ParseSettings(FormatSettings(v)).SettingAutoStretch, 0);
    EXPECT_EQ(ParseSettings("SH,12\n").SettingAutoStretch, 1);
    const SettingsRead bad = ParseSettings("STRETCH,off\n");
    EXPECT_EQ(bad.SettingAutoStretch, 1);
    EXPECT_EQ(bad.Problems.size(), 1);
}

// The interface language: a LANG line only when the file had one, so that the default file stays
// as it was; the value is kept as written (an unknown one is the locale's business, not an error).
TEST(WriteSettings, LanguageLineOnlyWhenSetAndReadBack) {
    // The language is trimmed on writing, so " en " becomes "en", and it is written after STRETCH.
    // The reader takes any value, so "fr" reads back with no problem.
    SettingsToWrite v = standardWithOneProgram();
    EXPECT_FALSE(FormatSettings(v).contains("LANG"));
    EXPECT_EQ(ParseSettings(FormatSettings(v)).SettingLanguage, QString());
    v.AutoStretch = false;
    v.Language = QStringLiteral(" en ");
    EXPECT_TRUE(FormatSettings(v).endsWith("STRETCH,0\r\nLANG,en\r\n"));
    EXPECT_EQ(ParseSettings(FormatSettings(v)).SettingLanguage, QStringLiteral("en"));
    const SettingsRead other = ParseSettings("lang, fr \n");
    EXPECT_EQ(other.SettingLanguage, QStringLiteral("fr"));
    EXPECT_TRUE(other.Problems.isEmpty());
}

// The sky overlay's toggle: a SKY,0 line only when it was switched off, so that the default file
// stays as it was and files without the line show the overlay.
TEST(WriteSettings, SkyOverlayLineOnlyWhenOff) {
    // SKY,0 comes after STRETCH when both are off. An unreadable value keeps the overlay on (1)
    // and adds one problem.
    SettingsToWrite v = standardWithOneProgram();
    EXPECT_FALSE(FormatSettings(v).contains("SKY"));
    EXPECT_EQ(ParseSettings(FormatSettings(v)).SettingSkyOverlay, 1);
    v.SkyOverlay = false;
    v.AutoStretch = false;
    EXPECT_TRUE(FormatSettings(v).endsWith("DT,0\r\nSTRETCH,0\r\nSKY,0\r\n"));
    EXPECT_EQ(ParseSettings(FormatSettings(v)).SettingSkyOverlay, 0);
    const SettingsRead bad = ParseSettings("SKY,hidden\n");
    EXPECT_EQ(bad.SettingSkyOverlay, 1);
    EXPECT_EQ(bad.Problems.size(), 1);
}

// Each case writes a full file to the same path, replacing the last one, and reads it back. The
// texts are the plain decimal forms of their numbers ("33", "-7"), so comparing QString::number of
// the value read with the text written checks the exact value.
TEST(WriteSettings, WriteThenReadGivesBackEveryControl) {
    QTemporaryDir dir;
    const QString path = dir.filePath("ctrl.txt");
    struct Case {
        const char* threshold;
        const char* brightness;
        const char* saturation;
        const char* quality;
        const char* longSide;
        int color;
        bool enlarge, shotData, resize;
        int clip;
    };
    const Case cases[] = {
        {"33", "0", "-100", "20", "320", 0x0000FF, false, true, true, 1},
        {"1", "100", "100", "100", "1600", 0xFFFFFF, true, false, false, 0},
        {"-7", "45", "0", "50", "4000", 0x123456, false, false, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.threshold);
        SettingsToWrite v;
        v.ChartPrograms[0] = QStringLiteral("/opt/星図/a");
        v.ChartPrograms[1] = QStringLiteral("/opt/b c/b");
        v.ChartProgramCount = 2;
        // With two entries the USE line is kept as written; with one it would be overridden by
        // that entry.
        v.ChartProgram = QStringLiteral("/opt/b c/b");
        v.ThresholdText = c.threshold;
        v.BrightnessText = c.brightness;
        v.SaturationText = c.saturation;
        v.QualityText = c.quality;
        v.LongSideText = c.longSide;
        v.BackColor = c.color;
        v.Enlarge = c.enlarge;
        v.ShotData = c.shotData;
        v.ResizeFirst = c.resize;
        v.PicturePath = QStringLiteral("/home/ユーザー/天の川.jpg");
        v.ClipDateFormat = c.clip;
        QString error;
        ASSERT_TRUE(WriteSettingsFile(path, v, &error)) << error.toStdString();

        const SettingsRead r = ReadSettings(path);
        EXPECT_EQ(QString::number(r.SettingThreshold), v.ThresholdText);
        EXPECT_EQ(QString::number(r.SettingBrightness), v.BrightnessText);
        EXPECT_EQ(QString::number(r.SettingSaturation), v.SaturationText);
        EXPECT_EQ(QString::number(r.SettingQuality), v.QualityText);
        EXPECT_EQ(QString::number(r.SettingLongSide), v.LongSideText);
        EXPECT_EQ(r.SettingBackColor, c.color);
        // Flags come back as integers and count as on when above 0.
        EXPECT_EQ(r.SettingEnlarge > 0, c.enlarge);
        EXPECT_EQ(r.SettingShotData > 0, c.shotData);
        EXPECT_EQ(r.SettingResize > 0, c.resize);
        EXPECT_EQ(r.SettingDateFormat, c.clip);
        EXPECT_EQ(r.SettingPicture, v.PicturePath);
        EXPECT_EQ(chartList(r), (QStringList{v.ChartPrograms[0], v.ChartPrograms[1]}));
        EXPECT_EQ(r.ChartProgram, v.ChartProgram);
        EXPECT_TRUE(r.Problems.isEmpty());
    }
}

// The folder in the path does not exist, so the save fails. The message begins with the fixed
// prefix and names the path, and no file is created.
TEST(WriteSettings, MissingFolderFailsWithPathInTheMessage) {
    QTemporaryDir dir;
    const QString path = dir.filePath("no-such-folder/ctrl.txt");
    QString error;
    EXPECT_FALSE(WriteSettingsFile(path, standardWithOneProgram(), &error));
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_TRUE(error.startsWith(QStringLiteral("設定ファイルを保存できません: "))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(path));
}

// A write failure after the target was opened must leave the old bytes in place and no temporary
// file behind.
TEST(WriteSettings, FailedWriteLeavesTheOldFileIntact) {
    QTemporaryDir dir;
    const QString path = dir.filePath("ctrl.txt");
    const QByteArray old = "SH,42\r\n";
    writeAll(path, old);

    // A file-size limit makes the write fail even for root, after the target was opened.
    struct rlimit saved {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Ignoring SIGXFSZ turns going past the size limit into a failed write instead of the signal's
    // default action, which ends the process. The previous handler is kept so it can be put back.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tiny = saved;
    // 16 bytes is less than the formatted file, whose first line "SOFT,/usr/bin/stellarium\r\n"
    // alone is 26 bytes.
    tiny.rlim_cur = 16;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
    QString error;
    const bool ok = WriteSettingsFile(path, standardWithOneProgram(), &error);
    // Limit and handler are restored right after the call and before any check, so a failing check
    // cannot leave the rest of the run limited.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(ok);
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    EXPECT_EQ(readAll(path), old);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("ctrl.txt")});
}

// The same guarantee with a full disk, made through the engine's write hook instead of a real
// limit.
TEST(WriteSettings, AFullDiskLeavesTheOldFileAndNamesTheCause) {
    QTemporaryDir dir;
    const QString path = dir.filePath("ctrl.txt");
    const QByteArray old = "SH,42\r\n";
    writeAll(path, old);
    QString error;
    {
        // failAt 1 makes the very first write call fail with ENOSPC. The block ends before the
        // file is read back, so the destructor has removed the hook by then.
        const nocturo::testing::FailingWrites full(1, ENOSPC);
        EXPECT_FALSE(WriteSettingsFile(path, standardWithOneProgram(), &error));
    }
    EXPECT_TRUE(error.contains(path)) << error.toStdString();
    // The message carries the system's text for ENOSPC as well as the path.
    EXPECT_TRUE(error.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << error.toStdString();
    EXPECT_EQ(readAll(path), old);
    // Hidden entries are listed too, so a leftover temporary with a leading dot would be caught.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("ctrl.txt")});
}

// The old 10000 bytes are longer than the new content, so reading back exactly the formatted bytes
// shows that no tail of the old file remains.
TEST(WriteSettings, ReplacesAnExistingFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("ctrl.txt");
    writeAll(path, QByteArray(10000, 'x'));
    ASSERT_TRUE(WriteSettingsFile(path, standardWithOneProgram()));
    EXPECT_EQ(readAll(path), FormatSettings(standardWithOneProgram()));
}

// ---------------------------------------------------------------------------------------------
// The star-chart programs' argument templates in the SOFT lines' third field

TEST(ChartTemplates, ThirdFieldOfSoftLinesReadWithItsCommas) {
    // The third field of a SOFT line is all the text after the second separator, trimmed, so the
    // template keeps the comma inside "{lat},{lon}". An empty third field gives an empty template,
    // not the "0" an empty field gives elsewhere.
    const QByteArray file = "SOFT,/usr/bin/a\r\n"
                            "soft , /usr/bin/b , --date={date} --at=\"{lat},{lon}\"  \r\n"
                            "SOFT,/usr/bin/c,\r\n"
                            "USE,/usr/bin/b\r\n";
    const SettingsRead r = ParseSettings(file);
    EXPECT_EQ(chartList(r), (QStringList{"/usr/bin/a", "/usr/bin/b", "/usr/bin/c"}));
    EXPECT_EQ(r.ChartTemplates[0], QString());
    EXPECT_EQ(r.ChartTemplates[1], QStringLiteral("--date={date} --at=\"{lat},{lon}\""));
    EXPECT_EQ(r.ChartTemplates[2], QString());
    // With three entries, USE decides the program in use.
    EXPECT_EQ(r.ChartProgram, QStringLiteral("/usr/bin/b"));
}

// A template is written as a third field only when set, and it is cut at its first line break, so
// "one\r\ntwo" becomes "one". The USE line follows all the SOFT lines.
TEST(ChartTemplates, WrittenOnlyWhenSetAndReadBackByBothFieldRules) {
    SettingsToWrite w;
    w.ChartProgramCount = 3;
    w.ChartPrograms[0] = "/opt/plain";
    w.ChartPrograms[1] = "/opt/with options";
    w.ChartTemplates[1] = "--sky-date={yyyymmdd} --latitude={lat},x";
    w.ChartPrograms[2] = "/opt/broken";
    w.ChartTemplates[2] = "one\r\ntwo";  // a break would start a line of its own
    w.ChartProgram = "/opt/plain";
    const QByteArray bytes = FormatSettings(w);
    EXPECT_TRUE(bytes.startsWith("SOFT,/opt/plain\r\nSOFT,/opt/with options,--sky-date={yyyymmdd} --latitude={lat},x\r\n"
                                 "SOFT,/opt/broken,one\r\nUSE,/opt/plain\r\n"))
        << bytes.toStdString();
    // Without templates the lines are the ones the writer always wrote.
    SettingsToWrite old = w;
    // Clears every template, which gives plain two-field SOFT lines.
    old.ChartTemplates = {};
    EXPECT_TRUE(FormatSettings(old).startsWith("SOFT,/opt/plain\r\nSOFT,/opt/with options\r\nSOFT,/opt/broken\r\n"));

    const SettingsRead r = ParseSettings(bytes);
    EXPECT_EQ(chartList(r), (QStringList{"/opt/plain", "/opt/with options", "/opt/broken"}));
    EXPECT_EQ(r.ChartTemplates[0], QString());
    EXPECT_EQ(r.ChartTemplates[1], w.ChartTemplates[1]);
    EXPECT_EQ(r.ChartTemplates[2], QStringLiteral("one"));
    // A reader that takes fields 1 and 2 only still finds each path.
    const QStringList lines = QString::fromUtf8(bytes).split(QStringLiteral("\r\n"));
    // Splitting each written line by the common rule still gives the path in field 2. The comma
    // inside a template goes to later fields, and the blank inside "/opt/with options" is kept.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(SplitLine(lines[i], ",")[2], w.ChartPrograms[i]) << i;
}

// A zone is written as its own SOFTZONE line right after its SOFT line, trimmed and cut at its
// first break. Entry 1 has no zone and gets no line.
TEST(ChartZones, ALineOfTheirOwnAfterTheirSoftLine) {
    SettingsToWrite w;
    w.ChartProgramCount = 3;
    w.ChartPrograms = {"/opt/a", "/opt/b", "/opt/c"};
    w.ChartTemplates[0] = "--t={utc_time}";
    w.ChartZones[0] = " +09:00 ";
    w.ChartZones[2] = "-03:30\r\nSOFT,/opt/planted";  // a break cannot add an entry
    w.ChartProgram = "/opt/a";
    const QByteArray bytes = FormatSettings(w);
    EXPECT_TRUE(bytes.startsWith("SOFT,/opt/a,--t={utc_time}\r\nSOFTZONE,+09:00\r\nSOFT,/opt/b\r\nSOFT,/opt/c\r\n"
                                 "SOFTZONE,-03:30\r\nUSE,/opt/a\r\n"))
        << bytes.toStdString();
    const SettingsRead r = ParseSettings(bytes);
    EXPECT_EQ(chartList(r), (QStringList{"/opt/a", "/opt/b", "/opt/c"}));
    EXPECT_EQ(r.ChartTemplates[0], w.ChartTemplates[0]);
    EXPECT_EQ(r.ChartZones[0], QStringLiteral("+09:00"));
    EXPECT_EQ(r.ChartZones[1], QString());
    EXPECT_EQ(r.ChartZones[2], QStringLiteral("-03:30"));

    // A zone belongs to the SOFT line just above it: none before the first, none for a line past
    // the last entry kept, and an empty one is no zone.
    QByteArray file = "SOFTZONE,+01:00\r\nSOFT,/opt/x\r\nsoftzone , +05:30 \r\nSOFT,/opt/y\r\nSOFTZONE,\r\n";
    // The two SOFT lines above plus kMaxChartPrograms - 1 here make one more than the list holds.
    // The last SOFT line is therefore dropped, and the SOFTZONE after it gives a zone to no entry,
    // not even the last one kept.
    for (int i = 2; i <= kMaxChartPrograms; ++i) file += "SOFT,/opt/more\r\n";
    file += "SOFTZONE,+02:00\r\n";
    const SettingsRead many = ParseSettings(file);
    EXPECT_EQ(many.ChartProgramCount, kMaxChartPrograms);
    // "+01:00" stood before any SOFT line and is dropped; entry 0 gets the trimmed "+05:30" from
    // the lower-case line.
    EXPECT_EQ(many.ChartZones[0], QStringLiteral("+05:30"));
    // "SOFTZONE," is empty; unlike other keys, its empty value does not read "0".
    EXPECT_EQ(many.ChartZones[1], QString());
    for (int i = 2; i < kMaxChartPrograms; ++i) EXPECT_EQ(many.ChartZones[static_cast<std::size_t>(i)], QString()) << i;
}

// The window options beside the original keys: an older file (without them) reads them off, a
// file with both off is the file it always was, and the lines come back through the reader.
TEST(WindowOptions, OffUnlessWrittenAndRoundTripped) {
    // A file with neither key reads both options as 0 without problems.
    const SettingsRead old = ParseSettings("SH,12\r\nDT,1\r\n");
    EXPECT_EQ(old.SettingDarkSurround, 0);
    EXPECT_EQ(old.SettingAskBeforeClose, 0);
    EXPECT_TRUE(old.Problems.isEmpty());

    SettingsToWrite v = standardWithOneProgram();
    const QByteArray plain = FormatSettings(v);
    // With both options off, neither DARK nor ASKCLOSE appears, so the default file is unchanged.
    EXPECT_FALSE(plain.contains("DARK")) << plain.constData();
    EXPECT_FALSE(plain.contains("ASKCLOSE")) << plain.constData();

    struct Case {
        bool dark, ask;
    } cases[] = {{true, false}, {false, true}, {true, true}};
    for (const Case& c : cases) {
        v.DarkSurround = c.dark;
        v.AskBeforeClose = c.ask;
        const QByteArray bytes = FormatSettings(v);
        // Added after the original lines: a reader that knows only those finds them unchanged.
        EXPECT_TRUE(bytes.startsWith(plain)) << bytes.constData();
        const SettingsRead r = ParseSettings(bytes);
        EXPECT_EQ(r.SettingDarkSurround, c.dark ? 1 : 0);
        EXPECT_EQ(r.SettingAskBeforeClose, c.ask ? 1 : 0);
        // The other settings still read as written, here SH 10.
        EXPECT_EQ(r.SettingThreshold, 10);
        EXPECT_TRUE(r.Problems.isEmpty());
    }
    // A malformed value is reported like any other and leaves the option off.
    const SettingsRead bad = ParseSettings("DARK,yes\r\n");
    EXPECT_EQ(bad.SettingDarkSurround, 0);
    EXPECT_EQ(bad.Problems.size(), 1);
}
