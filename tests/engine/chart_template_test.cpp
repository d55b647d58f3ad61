// The star-chart argument template: shell-like word splitting and the placeholders.
#include "chart/julian_day.h"
#include "chart/launch_template.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <ostream>

using namespace nocturo;

// Gives gtest a readable form for QString in failure output: the text as UTF-8 between double
// quotes, so an empty string shows as "" instead of nothing.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
// Each word is quoted and followed by a space inside brackets, so a list holding one empty word
// prints differently from an empty list, as the '' case needs.
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[';
    for (const QString& s : l) *os << '"' << s.toStdString() << "\" ";
    *os << ']';
}

// Each text in the table must split into exactly the listed words with the error left empty; each
// text in the second loop leaves a quote open and must give no words and an error.
TEST(ChartTemplate, WordsSplitLikeAShell) {
    struct Case {
        const char* text;
        QStringList words;
    } cases[] = {
        {"", {}},
        {"   \t ", {}},
        {"-a  b\tc", {"-a", "b", "c"}},
        {"'two words' \"and three words\"", {"two words", "and three words"}},
        {"pre'quoted part'post", {"prequoted partpost"}},
        {"''", {""}},                                  // an empty quoted word is a word
        {"\"a \\\"q\\\" \\\\ \\n\"", {"a \"q\" \\ \\n"}},  // only \" \\ \$ \` escape inside "..."
        {"'it''s' 'no \\escape'", {"its", "no \\escape"}},
        {"a\\ b c\\'d", {"a b", "c'd"}},
        {"end\\", {"end\\"}},
        {"--lat={lat} \"{file}\"", {"--lat={lat}", "{file}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Primed with a non-empty value so that the isEmpty check below proves splitWords clears
        // the error on success, not merely that it left an empty string alone.
        QString error = "stale";
        const std::optional<QStringList> words = splitWords(QString::fromUtf8(c.text), &error);
        // ASSERT rather than EXPECT: dereferencing an empty optional on the next line would be
        // undefined.
        ASSERT_TRUE(words.has_value());
        EXPECT_EQ(*words, c.words);
        EXPECT_TRUE(error.isEmpty());
    }
    // Every one leaves a quote unclosed: in the third the backslash escapes the only closing
    // double quote, and in the last the final single quote opens a word that never ends.
    for (const char* bad : {"'open", "a \"open", "\"a\\\"", "ok 'x' '"}) {
        SCOPED_TRACE(bad);
        QString error;
        EXPECT_FALSE(splitWords(QString::fromUtf8(bad), &error).has_value());
        // Only a fixed phrase of the message is checked, not its whole text, and the message is
        // printed when it is missing.
        EXPECT_TRUE(error.contains(QStringLiteral("閉じていません"))) << error.toStdString();
    }
}

// Expands templates against two value sets: all, with every field filled, and none,
// default-constructed, whose placeholders make their whole word drop out and be listed in omitted
// instead of failing.
TEST(ChartTemplate, PlaceholdersAreReplacedInsideWords) {
    // 2015/08/12 21:30:05 taken as Japanese time, the worked example of the Julian day.
    const ShotDateTime shot = readShotDateTime(QStringLiteral("2015/08/12 21:30:05"));
    TemplateValues all;
    all.date = shot.date;
    all.time = shot.time;
    // The {jd} value comes from the day count readShotDateTime returns, so the expected
    // 2457247.020891 depends on that parse as well.
    all.julianDay = julianDay(shot.days);
    all.latitude = -33.8586667;
    all.longitude = 151.2;
    // The file name holds a placeholder of its own, for the case showing that values are inserted
    // literally and not expanded a second time.
    all.file = QStringLiteral("/photos/night sky {date}.jpg");
    all.raDeg = 83.8220833;  // M42
    all.decDeg = -5.3911111;
    all.fovDeg = 12.5;
    TemplateValues none;

    struct Case {
        const char* name;
        const char* text;
        const TemplateValues* values;
        QStringList arguments, omitted;
    } cases[] = {
        {"every placeholder", "{date} {time} {yyyymmdd} {jd} {lat} {lon}", &all,
         {"2015-08-12", "21:30:05", "20150812", "2457247.020891", "-33.858667", "151.200000"}, {}},
        {"inside options and quotes", "--sky-date={yyyymmdd} '--at {time}' \"{file}\"", &all,
         {"--sky-date=20150812", "--at 21:30:05", "/photos/night sky {date}.jpg"}, {}},
        {"a value is not expanded again", "{file}", &all, {"/photos/night sky {date}.jpg"}, {}},
        {"two in one word", "{date}T{time}", &all, {"2015-08-12T21:30:05"}, {}},
        {"unknown names and lone braces stay", "{x} {date {} {{date}} }", &all,
         {"{x}", "{date", "{}", "{2015-08-12}", "}"}, {}},
        {"no position: those arguments go", "--date={date} --lat={lat} --lon={lon} -v", &none,
         {"-v"}, {"{date}", "{lat}", "{lon}"}},
        {"no picture file", "--open {file} x", &none, {"--open", "x"}, {"{file}"}},
        {"only the missing word goes", "--lat {lat} --jd {jd}", &none, {"--lat", "--jd"}, {"{lat}", "{jd}"}},
        {"empty template", "", &all, {}, {}},
        {"the field", "--ra={ra} --dec={dec} --fov {fov}", &all,
         {"--ra=83.822083", "--dec=-5.391111", "--fov", "12.500000"}, {}},
        {"no field yet: only its words go", "--date={date} --ra={ra} --dec={dec} --fov={fov} -v", &none,
         {"-v"}, {"{date}", "{ra}", "{dec}", "{fov}"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const LaunchArguments a = expandTemplate(QString::fromUtf8(c.text), *c.values);
        // Missing values never make ok false; only the open quote checked below does.
        ASSERT_TRUE(a.ok) << a.error.toStdString();
        EXPECT_EQ(a.arguments, c.arguments);
        EXPECT_EQ(a.omitted, c.omitted);
    }
    // The quote opened before {time} never closes: expansion fails as a whole and hands back no
    // partial arguments.
    const LaunchArguments bad = expandTemplate(QStringLiteral("--at '{time}"), all);
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.arguments.isEmpty());
}

TEST(ChartTemplate, SignsOfSmallCoordinatesAndTheNotice) {
    TemplateValues v;
    v.latitude = -0.0000001;  // rounds to zero: no "-0.000000"
    v.longitude = -0.5;
    // Coordinates are written with six decimals; a latitude that rounds to zero loses its minus
    // sign, while -0.5 keeps it.
    const LaunchArguments a = expandTemplate(QStringLiteral("{lat},{lon}"), v);
    EXPECT_EQ(a.arguments, QStringList{"0.000000,-0.500000"});

    // No omitted words gives an empty notice, so a caller can show nothing.
    EXPECT_TRUE(omittedArgumentsMessage({}).isEmpty());
    // Position placeholders get the GPS wording and are listed space-separated in the order given,
    // without the shooting-time wording that {jd} gets.
    const QString gps = omittedArgumentsMessage({"{lat}", "{lon}"});
    EXPECT_TRUE(gps.contains(QStringLiteral("GPS"))) << gps.toStdString();
    EXPECT_TRUE(gps.contains(QStringLiteral("{lat} {lon}"))) << gps.toStdString();
    EXPECT_FALSE(gps.contains(QStringLiteral("撮影日時")));
    EXPECT_TRUE(omittedArgumentsMessage({"{jd}"}).contains(QStringLiteral("撮影日時")));
    // Field placeholders get a wording of their own, sharing neither the GPS nor the shooting-time
    // phrase.
    const QString sky = omittedArgumentsMessage({"{ra}", "{fov}"});
    EXPECT_TRUE(sky.contains(QStringLiteral("赤経")) && sky.contains(QStringLiteral("{ra} {fov}"))) << sky.toStdString();
    EXPECT_FALSE(sky.contains(QStringLiteral("GPS")) || sky.contains(QStringLiteral("撮影日時")));
}

// Right ascension is wrapped into one turn before printing: -10.5 becomes 349.5 and 370.25 becomes
// 10.25, while 359.9999999 rounds to 360.000000 at six places and is written as 0. Declination is
// not wrapped, only kept from showing a negative zero.
TEST(ChartTemplate, RightAscensionIsWrittenWithinAFullTurn) {
    struct Case {
        double ra, dec;
        const char* text;
    } cases[] = {
        {0.0, 0.0, "0.000000,0.000000"},
        {359.9999999, 89.99999999, "0.000000,90.000000"},  // rounds up to a full turn: 0
        {359.999999, -90.0, "359.999999,-90.000000"},
        {-10.5, -0.0000001, "349.500000,0.000000"},  // no "-0.000000"
        {370.25, 45.0, "10.250000,45.000000"},
    };
    for (const Case& c : cases) {
        TemplateValues v;
        v.raDeg = c.ra;
        v.decDeg = c.dec;
        EXPECT_EQ(expandTemplate(QStringLiteral("{ra},{dec}"), v).arguments, QStringList{c.text}) << c.ra;
    }
}

// 32767 characters is the longest template taken; from 32768 on it is refused with no arguments
// and an error naming the length it was given.
TEST(ChartTemplate, ATemplateBeyondTheLongestIsRefusedWhole) {
    const TemplateValues values;
    struct Case {
        qsizetype length;
        bool ok;
    } cases[] = {{32766, true}, {32767, true}, {32768, false}, {100000, false}};
    for (const Case& c : cases) {
        // One word, so that what is accepted comes back whole as its one argument.
        const QString text(c.length, u'x');
        const LaunchArguments a = expandTemplate(text, values);
        EXPECT_EQ(a.ok, c.ok) << c.length;
        if (c.ok) {
            EXPECT_EQ(a.arguments, QStringList({text})) << c.length;
        } else {
            EXPECT_TRUE(a.arguments.isEmpty()) << c.length;
            EXPECT_TRUE(a.error.contains(QStringLiteral("長すぎます")) && a.error.contains(QString::number(c.length)))
                << a.error.toStdString();
        }
    }
}
