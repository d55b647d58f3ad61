/*
 * Converts text to a 32-bit int by hand: spaces or tabs, an optional sign, decimal digits, then
 * spaces or tabs. parseIntOrThrow turns a refusal into a ConversionError naming the text.
 */
#include "common/int_parse.h"

#include <cstdint>

namespace nocturo {

namespace {
Wording conversionMessage(const QString& text) {
    return Wording::translate("nocturo::numbers", "'%1' は整数ではありません").arg(text);
}
}  // namespace

ConversionError::ConversionError(const QString& text) : WordedError(conversionMessage(text)), text_(text) {}

QString ConversionError::message() const { return QString::fromUtf8(what()); }

std::optional<int> tryParseInt(const QString& text) {
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto isBlank = [](QChar c) { return c == u' ' || c == u'\t'; };
    while (i < n && isBlank(text[i])) ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    const qsizetype digitsStart = i;
    std::int64_t value = 0;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        value = value * 10 + (text[i].unicode() - u'0');
        // Stopping as soon as the magnitude passes 2^31 keeps the int64 from overflowing and still
        // lets "-2147483648" through; "2147483648" is refused later.
        if (value > 2147483648LL) return std::nullopt;
        ++i;
    }
    // No digits at all, as in "", "-" or " + ".
    if (i == digitsStart) return std::nullopt;
    while (i < n && isBlank(text[i])) ++i;
    // Anything else left over, such as "12a" or "1 2", refuses the whole text.
    if (i != n) return std::nullopt;
    if (negative) value = -value;
    if (value > 2147483647LL) return std::nullopt;
    return static_cast<int>(value);
}

int parseIntOrThrow(const QString& text) {
    if (auto v = tryParseInt(text)) return *v;
    throw ConversionError(text);
}

}  // namespace nocturo
