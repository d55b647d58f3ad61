/*
 * Expands a star-chart program's argument template. splitWords breaks the text into words with
 * shell-like quoting, and expandTemplate then replaces each {name} in a word through valueOf,
 * which formats values from TemplateValues. A word whose known placeholder has no value is dropped
 * whole, and the placeholder is recorded in omitted. omittedArgumentsMessage later turns that list
 * into a notice for the user.
 */
#include "chart/launch_template.h"

#include <QCoreApplication>

#include <array>
#include <cmath>
#include <utility>

namespace nocturo {

namespace {

bool isBlank(QChar c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

QString sixDecimals(double v) {
    QString t = QString::number(v, 'f', 6);
    // A small negative value such as -0.0000001 prints as "-0.000000", and the text after the sign
    // then reads as zero, so the sign is dropped.
    if (t.startsWith(u'-') && t.mid(1).toDouble() == 0.0) t.remove(0, 1);  // no "-0.000000"
    return t;
}

// Within 0..360 as written: 359.9999999 rounds to 360.000000, which is 0.
QString rightAscensionText(double degrees) {
    // fmod keeps the sign of its argument, so -10 gives -10, which becomes 350 here, while 720.5
    // gives 0.5.
    double ra = std::fmod(degrees, 360.0);
    if (ra < 0) ra += 360.0;
    const QString t = sixDecimals(ra);
    return t == QLatin1String("360.000000") ? QStringLiteral("0.000000") : t;
}

// The value of a placeholder name, or nothing when it is known but absent; known is false for a
// name that is no placeholder.
std::optional<QString> valueOf(QStringView name, const TemplateValues& v, bool& known) {
    known = true;
    if (name == u"date") {
        if (v.date) return v.date->toString(QStringLiteral("yyyy-MM-dd"));
    } else if (name == u"time") {
        if (v.time) return v.time->toString(QStringLiteral("HH:mm:ss"));
    } else if (name == u"yyyymmdd") {
        if (v.date) return v.date->toString(QStringLiteral("yyyyMMdd"));
    } else if (name == u"jd") {
        if (v.julianDay) return QString::number(*v.julianDay, 'f', 6);
    } else if (name == u"lat") {
        if (v.latitude) return sixDecimals(*v.latitude);
    } else if (name == u"lon") {
        if (v.longitude) return sixDecimals(*v.longitude);
    } else if (name == u"lat_dms") {
        if (v.latitude) return degreesMinutesSeconds(*v.latitude);
    } else if (name == u"lon_dms") {
        if (v.longitude) return degreesMinutesSeconds(*v.longitude);
    } else if (name == u"utc_date") {
        if (v.utc) return v.utc->toString(QStringLiteral("yyyy-MM-dd"));
    } else if (name == u"utc_time") {
        if (v.utc) return v.utc->toString(QStringLiteral("HH:mm:ss"));
    } else if (name == u"utc_yyyymmdd") {
        if (v.utc) return v.utc->toString(QStringLiteral("yyyyMMdd"));
    } else if (name == u"ra") {
        if (v.raDeg) return rightAscensionText(*v.raDeg);
    } else if (name == u"dec") {
        if (v.decDeg) return sixDecimals(*v.decDeg);
    } else if (name == u"fov") {
        if (v.fovDeg) return sixDecimals(*v.fovDeg);
    } else if (name == u"file") {
        if (!v.file.isEmpty()) return v.file;
    } else {
        known = false;
    }
    return std::nullopt;
}

}  // namespace

// Scans once, character by character. inWord marks a word as begun even when it is empty, so '' or
// "" yields an empty argument while runs of blanks yield none.
std::optional<QStringList> splitWords(const QString& text, QString* error) {
    QStringList words;
    QString word;
    bool inWord = false;
    auto unclosed = [&](QChar quote) {
        if (error)
            *error = QCoreApplication::translate("nocturo::chart", "起動オプションの引用符 %1 が閉じていません。")
                         .arg(quote);
        return std::nullopt;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (isBlank(c)) {
            if (inWord) words << word;
            word.clear();
            inWord = false;
        } else if (c == u'\'') {
            inWord = true;
            // Inside single quotes nothing is special: the text up to the next quote is taken as
            // is, and the scan resumes after that quote.
            const qsizetype end = text.indexOf(u'\'', i + 1);
            if (end < 0) return unclosed(c);
            word += text.mid(i + 1, end - i - 1);
            i = end;
        } else if (c == u'"') {
            inWord = true;
            qsizetype j = i + 1;
            for (; j < text.size() && text[j] != u'"'; ++j) {
                // A backslash escapes only these four characters; before any other it is kept as
                // written, so \n inside double quotes stays two characters.
                if (text[j] == u'\\' && j + 1 < text.size() &&
                    (text[j + 1] == u'"' || text[j + 1] == u'\\' || text[j + 1] == u'$' || text[j + 1] == u'`'))
                    ++j;
                word += text[j];
            }
            if (j >= text.size()) return unclosed(c);
            i = j;
        } else if (c == u'\\' && i + 1 < text.size()) {
            inWord = true;
            word += text[++i];
        } else {
            inWord = true;
            word += c;
        }
    }
    if (inWord) words << word;
    if (error) error->clear();
    return words;
}

LaunchArguments expandTemplate(const QString& templateText, const TemplateValues& values) {
    LaunchArguments out;
    if (templateText.size() > kMaxTemplateLength) {
        out.error = QCoreApplication::translate("nocturo::chart", "起動オプションが長すぎます: %1 文字（%2 文字まで）")
                        .arg(templateText.size())
                        .arg(kMaxTemplateLength);
        return out;
    }
    const std::optional<QStringList> words = splitWords(templateText, &out.error);
    if (!words) return out;
    out.ok = true;
    for (const QString& word : *words) {
        QString result;
        bool missing = false;
        qsizetype i = 0;
        while (i < word.size()) {
            const qsizetype open = word.indexOf(u'{', i);
            // A brace with no closing one after it ends the search for names, and the rest of the
            // word is copied as it stands.
            const qsizetype close = open < 0 ? -1 : word.indexOf(u'}', open + 1);
            if (open < 0 || close < 0) {
                result += QStringView(word).mid(i);
                break;
            }
            result += QStringView(word).mid(i, open - i);
            const QStringView name = QStringView(word).mid(open + 1, close - open - 1);
            bool known = false;
            // For "{x{date}}" the first pair found is "{x{date}", an unknown name, so only "{" is
            // kept and the scan restarts at "x". Then "{date}" is replaced and the final "}" is
            // copied as text.
            const std::optional<QString> value = valueOf(name, values, known);
            if (value) {
                result += *value;
                i = close + 1;
            } else if (known) {
                missing = true;
                const QString placeholder = u'{' + name.toString() + u'}';
                if (!out.omitted.contains(placeholder)) out.omitted << placeholder;
                i = close + 1;
            } else {
                // Not a placeholder: the brace is text, and a later one may still open a name.
                result += u'{';
                i = open + 1;
            }
        }
        // A word with any placeholder lacking a value is dropped whole rather than passed with a
        // gap, while the other words still go out.
        if (!missing) out.arguments << result;
    }
    return out;
}

QString degreesMinutesSeconds(double degrees) {
    // In hundredths of an arc second, so that rounding carries into the minutes and degrees.
    const long long h = std::llround(std::abs(degrees) * 360000.0);
    // Example: 19.826 degrees is 7137360 hundredths. Dividing by 360000 gives 19 degrees, by 6000
    // then % 60 gives 49 minutes, by 100 then % 60 gives 33 seconds, and % 100 leaves 60, so the
    // result is +19d49'33.60". A negative value that rounds to zero is written with "+".
    return QStringLiteral("%1%2d%3'%4.%5\"")
        .arg(h != 0 && degrees < 0 ? QLatin1Char('-') : QLatin1Char('+'))
        .arg(h / 360000)
        .arg(h / 6000 % 60)
        .arg(h / 100 % 60, 2, 10, QChar(u'0'))
        .arg(h % 100, 2, 10, QChar(u'0'));
}

QString omittedArgumentsMessage(const QStringList& omitted, const QString& utcReason) {
    // The reasons follow a fixed order (position, date, UT, sky field, file), and each is written
    // at most once.
    if (omitted.isEmpty()) return {};
    QStringList reasons;
    auto has = [&](std::initializer_list<const char*> names) {
        for (const char* n : names)
            if (omitted.contains(QLatin1String(n))) return true;
        return false;
    };
    if (has({"{lat}", "{lon}", "{lat_dms}", "{lon_dms}"}))
        reasons << QCoreApplication::translate("nocturo::chart", "この写真には GPS の位置情報がありません。");
    const QString noDate = QCoreApplication::translate("nocturo::chart", "この写真には撮影日時がありません。");
    if (has({"{date}", "{time}", "{yyyymmdd}", "{jd}"})) reasons << noDate;
    if (has({"{utc_date}", "{utc_time}", "{utc_yyyymmdd}"})) {
        // Without a reason of its own, missing UT falls back to the no-date sentence, and the
        // contains check keeps that sentence from appearing twice.
        const QString why = utcReason.isEmpty() ? noDate : utcReason;
        if (!reasons.contains(why)) reasons << why;
    }
    if (has({"{ra}", "{dec}", "{fov}"}))
        reasons << QCoreApplication::translate(
            "nocturo::chart", "この写真に写っている空の位置（赤経・赤緯・写野）がまだわかっていません。");
    if (has({"{file}"})) reasons << QCoreApplication::translate("nocturo::chart", "写真のファイル名がありません。");
    return reasons.join(u'\n') + u'\n' +
           QCoreApplication::translate("nocturo::chart", "起動オプションのうち %1 を使う引数を省いて起動しました。")
               .arg(omitted.join(u' '));
}

}  // namespace nocturo
