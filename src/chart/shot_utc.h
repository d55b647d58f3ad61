// The shooting time in UT: the camera writes its local clock time, and the offset to UT comes
// from the picture (OffsetTimeOriginal, OffsetTime, or its GPS clock) or from a zone the user set.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringView>
#include <QTime>

#include <array>
#include <optional>

namespace nocturo {

// What a picture says about its clock, as its EXIF entries hold it; empty texts are absent.
struct ClockFacts {
    QString offsetTimeOriginal;                    // OffsetTimeOriginal, "+09:00": the offset of DateTimeOriginal
    QString offsetTime;                            // OffsetTime, the offset of DateTime (same camera clock)
    QString gpsDate;                               // GPSDateStamp, "YYYY:MM:DD" in UT
    std::optional<std::array<double, 3>> gpsTime;  // GPSTimeStamp hours, minutes, seconds in UT
};

// "+HH:MM" or "-HH:MM" (the form of the EXIF offset tags) as minutes east of UT; nothing for any
// other text or beyond -12:00 ... +14:00, the zones there are.
std::optional<int> parseUtcOffset(QStringView text);

// The offset as "+HH:MM" / "-HH:MM".
QString utcOffsetText(int minutes);

enum class ClockSource { None, OffsetTimeOriginal, OffsetTime, GpsClock, UserZone };

struct ShotUtc {
    std::optional<QDateTime> utc;  // in UT (Qt::UTC); absent when no offset is known
    int offsetMinutes = 0;         // the offset applied, minutes east of UT
    ClockSource source = ClockSource::None;
    QString problem;  // when utc is absent: why, as a sentence for the user
};

// The local shooting time taken back to UT with the first offset known, in this order: the
// picture's OffsetTimeOriginal, its OffsetTime, the offset between its clock and its GPS clock
// (rounded to the quarter hour, as zones are), the user's zone ("+09:00"; empty for none). A
// malformed value counts as absent and the next source is tried; when none is left, problem
// names what was malformed.
ShotUtc shootingUtc(QDate localDate, QTime localTime, const ClockFacts& facts, const QString& userZone);

}  // namespace nocturo
