// The shooting time in UT: where the offset comes from, in which order, and the calendar it
// crosses on the way.
#include "chart/launch_template.h"
#include "chart/shot_utc.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace nocturo;

// The same quoted UTF-8 printer as in the template test, for QString comparisons in this file.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// Parses a zone-less ISO text; only its date() and time() are passed on, so whatever zone Qt gives
// it plays no part.
QDateTime local(const char* text) { return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODate); }

// The GPS time-stamp as hours, minutes and seconds, the form the last member of ClockFacts takes
// in the cases below; seconds may be fractional.
std::array<double, 3> hms(double h, double m, double s) { return {h, m, s}; }

}  // namespace

// Only a sign, two-digit hours, a colon and two-digit minutes are read, with surrounding spaces
// trimmed. Minutes stop at 59, and the range runs from -12:00 to +14:00 with both ends exact, so
// +14:15 and -12:30 fail; full-width digits, Z and a missing sign are refused.
TEST(ChartUtc, OffsetTextsOfTheExifFormOnly) {
    struct Case {
        const char* text;
        std::optional<int> minutes;
    } cases[] = {
        {"+09:00", 540},
        {"-05:00", -300},
        {"+05:30", 330},
        {"-03:30", -210},
        {"+05:45", 345},
        {"+00:00", 0},
        {"-00:00", 0},
        {"+14:00", 840},
        {"-12:00", -720},
        {" +09:00 ", 540},
        {"", std::nullopt},
        {"   :  ", std::nullopt},
        {"+9:00", std::nullopt},
        {"0900", std::nullopt},
        {"+0900", std::nullopt},
        {"+09", std::nullopt},
        {"09:00", std::nullopt},
        {"+09:60", std::nullopt},
        {"+14:15", std::nullopt},
        {"-12:30", std::nullopt},
        {"+24:00", std::nullopt},
        {"UTC", std::nullopt},
        {"Z", std::nullopt},
        {"+09:00x", std::nullopt},
        {"+０９:００", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parseUtcOffset(QString::fromUtf8(c.text)), c.minutes);
        if (c.minutes) {
            // utcOffsetText must write text that parseUtcOffset reads back to the same minutes,
            // including the zero of -00:00.
            EXPECT_EQ(parseUtcOffset(utcOffsetText(*c.minutes)), c.minutes);  // and back
        }
    }
    // The sign covers hours and minutes together: -210 minutes is -03:30, not -04:30.
    EXPECT_EQ(utcOffsetText(-210), QStringLiteral("-03:30"));
    EXPECT_EQ(utcOffsetText(345), QStringLiteral("+05:45"));
}

// Each case gives the camera's local time, then the clock facts as OffsetTimeOriginal, OffsetTime,
// GPS date and GPS time, then the user's zone text. The first readable source wins in that order,
// blank or malformed values being passed over, and UTC is the local time minus the offset,
// crossing day, month and year ends as needed.
TEST(ChartUtc, SourcesInTheirOrderAndTheCalendarCrossed) {
    struct Case {
        const char* name;
        const char* local;
        ClockFacts facts;
        const char* userZone;
        const char* utc;  // nullptr: none known
        ClockSource source;
        int offset;
    } cases[] = {
        {"OffsetTimeOriginal",
         "2024-08-10T22:48:30",
         {"+09:00", "", "", {}},
         "",
         "2024-08-10T13:48:30Z",
         ClockSource::OffsetTimeOriginal,
         540},
        {"OffsetTimeOriginal before every other source",
         "2024-08-10T22:48:30",
         {"+09:00", "+01:00", "2024:08:10", hms(20, 48, 30)},
         "-05:00",
         "2024-08-10T13:48:30Z",
         ClockSource::OffsetTimeOriginal,
         540},
        {"OffsetTime when the original has none",
         "2024-08-10T22:48:30",
         {"", "-05:00", "", {}},
         "+09:00",
         "2024-08-11T03:48:30Z",
         ClockSource::OffsetTime,
         -300},
        {"a malformed original gives way to OffsetTime",
         "2024-08-10T22:48:30",
         {"+9:00", "+02:00", "", {}},
         "",
         "2024-08-10T20:48:30Z",
         ClockSource::OffsetTime,
         120},
        {"blank offsets count as absent",
         "2024-08-10T22:48:30",
         {"   :  ", "      ", "", {}},
         "+01:00",
         "2024-08-10T21:48:30Z",
         ClockSource::UserZone,
         60},
        {"+05:30 back over New Year",
         "2024-01-01T03:00:00",
         {"+05:30", "", "", {}},
         "",
         "2023-12-31T21:30:00Z",
         ClockSource::OffsetTimeOriginal,
         330},
        {"-03:30 forward over a leap day's month end",
         "2024-02-29T22:45:00",
         {"-03:30", "", "", {}},
         "",
         "2024-03-01T02:15:00Z",
         ClockSource::OffsetTimeOriginal,
         -210},
        {"-03:30 forward over New Year's Eve",
         "2023-12-31T23:59:59",
         {"-03:30", "", "", {}},
         "",
         "2024-01-01T03:29:59Z",
         ClockSource::OffsetTimeOriginal,
         -210},
        {"+14:00 back over a month end",
         "2023-03-01T05:00:00",
         {"+14:00", "", "", {}},
         "",
         "2023-02-28T15:00:00Z",
         ClockSource::OffsetTimeOriginal,
         840},
        // The GPS clock gives the zone; the time stays the camera's (its fix lags 32 s here).
        {"zone from the GPS clock",
         "2024-08-10T22:48:30",
         {"", "", "2024:08:10", hms(13, 47, 58)},
         "-05:00",
         "2024-08-10T13:48:30Z",
         ClockSource::GpsClock,
         540},
        {"GPS clock on the day before",
         "2024-08-10T00:30:00",
         {"", "", "2024:08:09", hms(15, 30, 0)},
         "",
         "2024-08-09T15:30:00Z",
         ClockSource::GpsClock,
         540},
        {"GPS clock, a quarter-hour zone",
         "2024-05-01T10:00:00",
         {"", "", "2024:05:01", hms(4, 15, 7.5)},
         "",
         "2024-05-01T04:15:00Z",
         ClockSource::GpsClock,
         345},
        {"GPS clock, west of Greenwich over the year",
         "2023-12-31T21:00:00",
         {"", "", "2024:01:01", hms(0, 30, 0)},
         "",
         "2024-01-01T00:30:00Z",
         ClockSource::GpsClock,
         -210},
        {"GPS time without its date is no clock",
         "2024-08-10T22:48:30",
         {"", "", "", hms(13, 48, 30)},
         "+09:00",
         "2024-08-10T13:48:30Z",
         ClockSource::UserZone,
         540},
        {"a GPS clock a day off is no zone",
         "2024-08-10T22:48:30",
         {"", "", "2024:08:09", hms(2, 0, 0)},
         "+09:00",
         "2024-08-10T13:48:30Z",
         ClockSource::UserZone,
         540},
        {"GPS time out of range",
         "2024-08-10T22:48:30",
         {"", "", "2024:08:10", hms(25, 0, 0)},
         "",
         nullptr,
         ClockSource::None,
         0},
        {"the user's zone last",
         "2024-08-10T01:15:00",
         {"", "", "", {}},
         "+09:00",
         "2024-08-09T16:15:00Z",
         ClockSource::UserZone,
         540},
        {"nothing known", "2024-08-10T22:48:30", {"", "", "", {}}, "", nullptr, ClockSource::None, 0},
        {"only malformed values", "2024-08-10T22:48:30", {"+0900", "", "", {}}, "9", nullptr, ClockSource::None, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QDateTime l = local(c.local);
        // ASSERT: an unreadable time in the table would otherwise reach shootingUtc as an invalid
        // date and time.
        ASSERT_TRUE(l.isValid());
        // For the GPS clock the offset is the local time less the GPS time, rounded to a zone:
        // 22:48:30 against 13:47:58 is 9 h 0 min 32 s and gives 540, and a 7.5 s lag in the
        // quarter-hour case still gives 345. A difference of 44 h 48 min 30 s is no zone, so the
        // user's zone is used.
        const ShotUtc u = shootingUtc(l.date(), l.time(), c.facts, QString::fromUtf8(c.userZone));
        EXPECT_EQ(u.source, c.source);
        // No expected UTC means no result at all, with a problem text that carries the fixed
        // offset word those messages share.
        if (!c.utc) {
            EXPECT_FALSE(u.utc.has_value());
            EXPECT_TRUE(u.problem.contains(QStringLiteral("時差"))) << u.problem.toStdString();
            continue;
        }
        ASSERT_TRUE(u.utc.has_value()) << u.problem.toStdString();
        // The result must carry Qt::UTC, so its ISO text ends in Z as the expected strings do.
        EXPECT_EQ(u.utc->timeSpec(), Qt::UTC);
        EXPECT_EQ(u.utc->toString(Qt::ISODate), QString::fromLatin1(c.utc));
        EXPECT_EQ(u.offsetMinutes, c.offset);
        EXPECT_TRUE(u.problem.isEmpty());
    }
}

// A malformed value is quoted back with its tag name and a bad user zone is quoted too; with
// nothing given there is nothing unread to name; with no date or time no UTC comes even from a
// good offset, and the problem uses the shooting-time wording the {jd} notice uses.
TEST(ChartUtc, TheProblemNamesWhatCouldNotBeRead) {
    const ShotUtc bad = shootingUtc(QDate(2024, 8, 10), QTime(22, 0), {"+9:00", "", "", {}}, QStringLiteral("x9"));
    EXPECT_TRUE(bad.problem.contains(QStringLiteral("OffsetTimeOriginal '+9:00'"))) << bad.problem.toStdString();
    EXPECT_TRUE(bad.problem.contains(QStringLiteral("'x9'"))) << bad.problem.toStdString();
    const ShotUtc none = shootingUtc(QDate(2024, 8, 10), QTime(22, 0), {}, QString());
    EXPECT_FALSE(none.problem.contains(QStringLiteral("読めない"))) << none.problem.toStdString();
    const ShotUtc undated = shootingUtc(QDate(), QTime(), {"+09:00", "", "", {}}, QString());
    EXPECT_FALSE(undated.utc.has_value());
    EXPECT_TRUE(undated.problem.contains(QStringLiteral("撮影日時"))) << undated.problem.toStdString();
}

// UT placeholders take the given UTC as it stands; {lat_dms} and {lon_dms} always carry a sign:
// 19.826 has 0.826 × 60 = 49.56 minutes and 0.56 × 60 = 33.60 seconds, giving +19d49'33.60", and
// -155.47 gives 28 minutes and 12.00 seconds.
TEST(ChartUtc, UtPlaceholdersAndTheStellariumPlace) {
    TemplateValues v;
    v.utc = QDateTime(QDate(2023, 12, 31), QTime(21, 30, 0), Qt::UTC);
    v.latitude = 19.826;
    v.longitude = -155.47;
    const LaunchArguments a =
        expandTemplate(QStringLiteral("--sky-date={utc_yyyymmdd} --sky-time={utc_time} {utc_date} --latitude={lat_dms} "
                                      "--longitude={lon_dms}"),
                       v);
    ASSERT_TRUE(a.ok);
    EXPECT_EQ(a.arguments, QStringList({"--sky-date=20231231", "--sky-time=21:30:00", "2023-12-31",
                                        "--latitude=+19d49'33.60\"", "--longitude=-155d28'12.00\""}));
    // Minutes are unpadded but seconds have two digits and two decimals; seconds that round to 60
    // carry upward, so 10.99999999 is +11d0'00.00" and -89.9999999 is -90d0'00.00", and a value
    // rounding to zero is written with a plus sign.
    struct Case {
        double degrees;
        const char* text;
    } cases[] = {
        {0.0, "+0d0'00.00\""},          {-0.0000001, "+0d0'00.00\""},
        {-0.5, "-0d30'00.00\""},        {10.99999999, "+11d0'00.00\""},
        {-89.9999999, "-90d0'00.00\""}, {35.0 + 1.0 / 60 + 2.345 / 3600, "+35d1'02.35\""},
        {180.0, "+180d0'00.00\""},
    };
    for (const Case& c : cases) EXPECT_EQ(degreesMinutesSeconds(c.degrees), QString::fromUtf8(c.text)) << c.degrees;

    // Without a UT time those words go, and the notice gives the reason it was handed.
    const LaunchArguments none = expandTemplate(QStringLiteral("--sky-time={utc_time} --fov=60"), TemplateValues{});
    // Without a UT time the {utc_time} word goes and is listed, while the word with no placeholder
    // stays.
    EXPECT_EQ(none.arguments, QStringList{"--fov=60"});
    EXPECT_EQ(none.omitted, QStringList{"{utc_time}"});
    const QString why = QStringLiteral("時差が分かりません。");
    // A reason handed in appears in the notice beside the omitted names; without one, the
    // shooting-time wording stands in.
    const QString notice = omittedArgumentsMessage(none.omitted, why);
    EXPECT_TRUE(notice.contains(why) && notice.contains(QStringLiteral("{utc_time}"))) << notice.toStdString();
    EXPECT_TRUE(omittedArgumentsMessage(none.omitted).contains(QStringLiteral("撮影日時")));
    // The date's own reason once, when both kinds went for the same cause.
    const QString both = omittedArgumentsMessage({"{date}", "{utc_date}"});
    EXPECT_EQ(both.count(QStringLiteral("撮影日時がありません")), 1) << both.toStdString();
}
