// The argument template of a star-chart program: words split as a shell splits them (quotes keep
// blanks together), with placeholders for the shooting time, the place and the picture file. The
// arguments go to the program directly, never through a shell.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>

#include <optional>

namespace nocturo {

// Words of text: blanks separate them; '...' keeps everything literally; "..." keeps everything
// but lets a backslash escape " \ $ and `; a backslash outside quotes takes the next character
// literally. An unclosed quote gives nothing, with the reason in error.
std::optional<QStringList> splitWords(const QString& text, QString* error = nullptr);

// What the placeholders stand for; a value that is absent leaves out every argument using it.
struct TemplateValues {
    std::optional<QDate> date;  // {date} YYYY-MM-DD, {yyyymmdd}; the shooting date
    std::optional<QTime> time;  // {time} HH:MM:SS
    std::optional<double> julianDay;  // {jd}, six decimals
    std::optional<double> latitude, longitude;  // {lat} {lon}, signed degrees, six decimals;
                                                // {lat_dms} {lon_dms} as +DDdMM'SS.SS" (Stellarium's form)
    std::optional<QDateTime> utc;  // {utc_date} {utc_time} {utc_yyyymmdd}; the shooting time in UT
    // The photographed field once the sky is identified: {ra} {dec} its centre in degrees (J2000, six
    // decimals, ra within 0..360), {fov} its larger side in degrees.
    std::optional<double> raDeg, decDeg, fovDeg;
    QString file;  // {file}; empty counts as absent
};

struct LaunchArguments {
    bool ok = false;       // false: the template cannot be split (error says why)
    QString error;
    QStringList arguments;
    QStringList omitted;   // the placeholders without a value, "{lat}" etc., in the order met
};

// The longest template accepted, in characters: a longer one is refused (ok false), never cut.
// Every word of one this long fits in one argument of a command line (128 KiB on Linux).
constexpr qsizetype kMaxTemplateLength = 32767;

// Splits the template, then replaces the placeholders inside each word in one pass (a value that
// itself contains "{date}" stays as it is). Unknown names in braces stay literally.
LaunchArguments expandTemplate(const QString& templateText, const TemplateValues& values);

// The notice for arguments left out, or an empty text when none were. utcReason says why the UT
// placeholders had no value (ShotUtc::problem); without one they count as lacking the date.
QString omittedArgumentsMessage(const QStringList& omitted, const QString& utcReason = {});

// Signed degrees, minutes and seconds with two decimals, the sign always written: +19d49'33.60".
QString degreesMinutesSeconds(double degrees);

}  // namespace nocturo
