// The settings file ctrl.txt: lines of key, comma, value, read once at start-up and written once
// at close. Plain data in and out; the windows copy it into and out of their controls.
#pragma once

#include "common/defaults.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>

namespace nocturo {

// Room of the star-chart list and of the fields of one line.
constexpr int kMaxChartPrograms = 100;
constexpr int kMaxLineFields = 20;
// A field after a separator is cut to this many characters before it is split further.
constexpr int kMaxFieldRest = 5000;

// Fields 1..20 of one line; index 0 is unused so that the numbering reads as in the file
// description. Unfilled fields are empty.
using LineFields = std::array<QString, kMaxLineFields + 1>;

// Breaks a line at every occurrence of separator. Each field loses its leading and trailing blanks
// and control characters; an empty field before a separator and an empty last field read "0".
// Fields after the 20th are ignored.
LineFields SplitLine(const QString& line, const QString& separator);

// What the reader hands to start-up. Every member starts at its default, so a default-constructed
// value is what a missing file gives.
struct SettingsRead {
    int SettingThreshold = kDefaultThreshold;           // SH
    int SettingBrightness = kDefaultBrightnessPercent;  // LT
    int SettingSaturation = kDefaultSaturationPercent;  // S
    int SettingQuality = kFirstStartJpegQuality;        // Q
    int SettingLongSide = kDefaultLongSide;             // PSIZE
    int SettingBackColor = 0;    // BKCOL, red in the low byte
    int SettingEnlarge = 1;      // BIG
    int SettingShotData = 1;     // DATA
    int SettingResize = 0;       // COMP
    int SettingDateFormat = 0;   // DT
    // Options beside the original set, written only when on: 0 gives the window as it always was.
    int SettingDarkSurround = 0;    // DARK: a dark surround around the view instead of white
    int SettingAskBeforeClose = 0;  // ASKCLOSE: ask before closing over processing not saved
    QString SettingPicture;      // PIC
    int SettingStarMarks = 0;    // MARK: the star marks over the view
    int SettingAutoStretch = 1;  // STRETCH: linear pictures of other formats stretched (0: a linear scale)
    QString SettingLanguage;     // LANG: "ja" or "en" over the locale; empty (or unknown) leaves it to the locale
    int SettingSkyOverlay = 1;   // SKY: the identified sky's lines and names over the view (0: hidden)

    std::array<QString, kMaxChartPrograms> ChartPrograms;  // SOFT lines, first ChartProgramCount valid
    // The argument template of each entry: the whole text after the SOFT line's second comma
    // (commas included), empty when the line has no third field.
    std::array<QString, kMaxChartPrograms> ChartTemplates;
    // The time zone of each entry ("+09:00"), from a SOFTZONE line that follows its SOFT line;
    // empty when there is none.
    std::array<QString, kMaxChartPrograms> ChartZones;
    int ChartProgramCount = 0;
    QString ChartProgram;  // USE, or the only SOFT entry

    // Readable texts of what could not be taken over (a number that is not an integer, an
    // unreadable file). Reading goes on past them; start-up may show them to the user.
    QStringList Problems;
};

// Parses the bytes of a settings file (UTF-8, or CP932 when they are not valid UTF-8; LF or CR LF).
SettingsRead ParseSettings(const QByteArray& bytes);
// The most a settings file may have; a larger one (or a FIFO, a device) is refused unread.
constexpr qint64 kMaxSettingsFileBytes = 1 << 20;

// Defaults, then the file at path when it exists. Never throws: a file that cannot be read (no
// regular file, larger than kMaxSettingsFileBytes) gives the defaults and a problem naming why.
SettingsRead ReadSettings(const QString& path);

// What the writer saves: the texts of the controls as the user left them, and the variables.
struct SettingsToWrite {
    std::array<QString, kMaxChartPrograms> ChartPrograms;
    // Written as a third field of the SOFT line when not empty; a line without one is the line
    // it always was, and a reader that knows two fields still finds the path in the second.
    std::array<QString, kMaxChartPrograms> ChartTemplates;
    // Written as a SOFTZONE line right after the entry's SOFT line when not empty: a reader that
    // knows no such key passes over it, and the SOFT line stays what it always was.
    std::array<QString, kMaxChartPrograms> ChartZones;
    int ChartProgramCount = 0;
    QString ChartProgram;

    QString ThresholdText;   // ComboBox1
    QString BrightnessText;  // ComboBox2
    QString SaturationText;  // ComboBox3
    QString QualityText;     // ComboBox4
    QString LongSideText;    // Form2's ComboBox1
    int BackColor = 0;       // colour of Panel2
    bool Enlarge = true;     // CheckBox2
    bool ShotData = true;    // Form2's CheckBox1
    bool ResizeFirst = false;  // Form2's RadioButton2 "リサイズしてから処理"
    QString PicturePath;
    int ClipDateFormat = 0;
    // Written as DARK / ASKCLOSE lines only when on, so that with both off the file is byte for
    // byte what it always was.
    bool DarkSurround = false;
    bool AskBeforeClose = false;
    bool StarMarks = false;  // written as MARK,1 after DT only when on: a file without it reads as off
    // Form2's "自動ストレッチ": written as STRETCH,0 only when off, so that a file without it reads
    // as the automatic stretch and the default file stays what it was.
    bool AutoStretch = true;
    // The LANG line as it was read, written back only when there was one: the windows have no
    // control for it, and a file without it stays what it was.
    QString Language;
    // The sky overlay's toggle: written as SKY,0 after the lines above only when off, so that a file
    // without it reads as shown and the default file stays what it was.
    bool SkyOverlay = true;
};

// The file's bytes: UTF-8, CR LF after every line, keys upper-case in the writer's order, values as
// they are except that a value is cut before its first line break (a break would start a new line
// that the reader takes for a key of its own).
QByteArray FormatSettings(const SettingsToWrite& values);

// Replaces the file at path atomically: the old file stays intact when anything fails. On failure
// returns false and, when error is given, a text naming the path and the system's reason.
bool WriteSettingsFile(const QString& path, const SettingsToWrite& values, QString* error = nullptr);

}  // namespace nocturo
