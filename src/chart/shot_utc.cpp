/*
 * Turns a camera's local clock reading into UT. shootingUtc tries the offset sources in a fixed
 * order, parsing the EXIF offset tags with parseUtcOffset; failing those, it derives a zone from
 * the gap between the camera clock and the GPS moment built by gpsMoment. The lambdas take and
 * tryTag share out and unreadable, so every value that failed to parse is collected and named in
 * the problem text when no source succeeds.
 */
#include "chart/shot_utc.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QStringList>

#include <cmath>

namespace nocturo {

namespace {

// Zone limits in minutes east of UT, -720 to +840, shared by the tag parser and the GPS-derived
// offset.
constexpr int kWestmostZone = -12 * 60, kEastmostZone = 14 * 60;

// The picture's GPS clock as a UT moment; nothing when either part is missing or no time.
std::optional<QDateTime> gpsMoment(const ClockFacts& f) {
    static const QRegularExpression dateForm(QStringLiteral("^(\\d{4}):(\\d{2}):(\\d{2})$"));
    const QRegularExpressionMatch m = dateForm.match(f.gpsDate.trimmed());
    if (!m.hasMatch() || !f.gpsTime) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const auto& [h, min, s] = *f.gpsTime;
    // Seconds may reach 60.999, which lets a leap second through. For that reason the time is
    // added as milliseconds to midnight UT rather than built as a QTime.
    if (!date.isValid() || !(h >= 0 && h < 24 && min >= 0 && min < 60 && s >= 0 && s < 61)) return std::nullopt;
    const double seconds = h * 3600.0 + min * 60.0 + s;
    return QDateTime(date, QTime(0, 0), Qt::UTC).addMSecs(std::llround(seconds * 1000.0));
}

}  // namespace

std::optional<int> parseUtcOffset(QStringView text) {
    static const QRegularExpression form(QStringLiteral("^([+-])(\\d{2}):(\\d{2})$"));
    const QRegularExpressionMatch m = form.match(text.trimmed().toString());
    if (!m.hasMatch()) return std::nullopt;
    const int hours = m.capturedView(2).toInt(), minutes = m.capturedView(3).toInt();
    // The two-digit hours are bounded only by the zone check below, so "+15:00" fails there; for
    // example, "-05:30" gives -330.
    if (minutes >= 60) return std::nullopt;
    const int total = (m.capturedView(1) == u"-" ? -1 : 1) * (hours * 60 + minutes);
    if (total < kWestmostZone || total > kEastmostZone) return std::nullopt;
    return total;
}

QString utcOffsetText(int minutes) {
    const int a = std::abs(minutes);
    return QStringLiteral("%1%2:%3")
        .arg(minutes < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(a / 60, 2, 10, QChar(u'0'))
        .arg(a % 60, 2, 10, QChar(u'0'));
}

ShotUtc shootingUtc(QDate localDate, QTime localTime, const ClockFacts& facts, const QString& userZone) {
    ShotUtc out;
    if (!localDate.isValid() || !localTime.isValid()) {
        out.problem = QCoreApplication::translate("nocturo::chart", "この写真には撮影日時がありません。");
        return out;
    }
    // The camera's clock reading, as if it were UT; the offset is then taken off it.
    const QDateTime local(localDate, localTime, Qt::UTC);
    QStringList unreadable;
    auto take = [&](int minutes, ClockSource source) {
        // A positive offset lies east of UT, so it is subtracted: 21:00 at +540 becomes 12:00 UT.
        out.utc = local.addSecs(-60LL * minutes);
        out.offsetMinutes = minutes;
        out.source = source;
        out.problem.clear();
        return out;
    };
    auto tryTag = [&](const QString& text, const QString& tag) -> std::optional<int> {
        // A blank source is simply absent and stays out of the unreadable list; only text that
        // fails to parse is recorded.
        if (text.trimmed().isEmpty()) return std::nullopt;
        const std::optional<int> minutes = parseUtcOffset(text);
        if (!minutes) unreadable << QStringLiteral("%1 '%2'").arg(tag, text.trimmed());
        return minutes;
    };

    if (const auto m = tryTag(facts.offsetTimeOriginal, QStringLiteral("OffsetTimeOriginal")))
        return take(*m, ClockSource::OffsetTimeOriginal);
    if (const auto m = tryTag(facts.offsetTime, QStringLiteral("OffsetTime"))) return take(*m, ClockSource::OffsetTime);
    if (const std::optional<QDateTime> gps = gpsMoment(facts)) {
        // The GPS fix may lag the shutter by seconds or minutes: only the zone is taken from it,
        // the time itself stays the camera's.
        const double quarters = static_cast<double>(gps->secsTo(local)) / (15 * 60);
        const int minutes = static_cast<int>(std::lround(quarters)) * 15;
        if (minutes >= kWestmostZone && minutes <= kEastmostZone) return take(minutes, ClockSource::GpsClock);
        unreadable << QCoreApplication::translate("nocturo::chart", "GPS 時刻 %1")
                          .arg(gps->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    if (const auto m = tryTag(userZone, QCoreApplication::translate("nocturo::chart", "時差")))
        return take(*m, ClockSource::UserZone);

    QString text;
    if (!unreadable.isEmpty())
        text = QCoreApplication::translate("nocturo::chart", "時差として読めない値があります: %1。\n")
                   .arg(unreadable.join(QCoreApplication::translate("nocturo::chart", "、")));
    out.problem = text + QCoreApplication::translate("nocturo::chart",
                                                     "この写真の撮影時刻の時差（UT との差）が分かりません。"
                                                     "星図ソフトの選択で時差（例: +09:00）を設定してください。");
    return out;
}

}  // namespace nocturo
