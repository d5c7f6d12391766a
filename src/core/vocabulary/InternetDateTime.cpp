/*
 * Parses a strict RFC 3339 date-time that carries a fraction of a second into a UTC time in
 * microseconds. Small readers step a shared position through the text and leave it unmoved when
 * they fail to match. The parser chains these readers field by field, then checks the ranges and
 * applies the offset.
 */
#include "core/vocabulary/InternetDateTime.h"

namespace ovrin::InternetDateTime {

namespace {

// Reads exactly `count` ASCII digits at `position`, advancing it.
std::optional<int> digits(std::string_view text, std::size_t& position, std::size_t count) {
    // Checking the length first makes short text fail instead of reading past its end.
    if (position + count > text.size()) return std::nullopt;
    int value = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[position + i];
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
    }
    position += count;
    return value;
}

bool literal(std::string_view text, std::size_t& position, char expected) {
    if (position >= text.size() || text[position] != expected) return false;
    ++position;
    return true;
}

// RFC 3339 allows "t" and "z" in lower case as well.
bool literalAnyCase(std::string_view text, std::size_t& position, char upper) {
    if (position >= text.size()) return false;
    const char c = text[position];
    // For an ASCII capital letter, upper - 'A' + 'a' gives its lower-case form.
    if (c != upper && c != upper - 'A' + 'a') return false;
    ++position;
    return true;
}

}  // namespace

std::optional<Microseconds> parseWithFractionalSeconds(std::string_view text) {
    using namespace std::chrono;
    std::size_t at = 0;
    const auto year = digits(text, at, 4);
    if (!year || !literal(text, at, '-')) return std::nullopt;
    const auto month = digits(text, at, 2);
    if (!month || !literal(text, at, '-')) return std::nullopt;
    const auto day = digits(text, at, 2);
    if (!day || !literalAnyCase(text, at, 'T')) return std::nullopt;
    const auto hour = digits(text, at, 2);
    if (!hour || !literal(text, at, ':')) return std::nullopt;
    const auto minute = digits(text, at, 2);
    if (!minute || !literal(text, at, ':')) return std::nullopt;
    const auto second = digits(text, at, 2);
    // The fraction is required, so "12:00:00Z" fails here on the missing dot.
    if (!second || !literal(text, at, '.')) return std::nullopt;

    std::int64_t fraction = 0;
    std::size_t fractionDigits = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
        // Only the first six digits are kept, but every digit is consumed.
        if (fractionDigits < 6) fraction = fraction * 10 + (text[at] - '0');
        ++fractionDigits;
        ++at;
    }
    if (fractionDigits == 0) return std::nullopt;
    // Pads the fraction to six digits: ".5" reads as 5, which becomes 500000 microseconds.
    for (std::size_t i = fractionDigits; i < 6; ++i) fraction *= 10;

    int offsetMinutes = 0;
    if (!literalAnyCase(text, at, 'Z')) {
        if (at >= text.size() || (text[at] != '+' && text[at] != '-')) return std::nullopt;
        const int sign = text[at] == '-' ? -1 : 1;
        ++at;
        const auto offsetHour = digits(text, at, 2);
        if (!offsetHour || !literal(text, at, ':')) return std::nullopt;
        const auto offsetMinute = digits(text, at, 2);
        // Offsets beyond 23:59 are rejected. The sign applies to the hours and minutes together.
        if (!offsetMinute || *offsetHour > 23 || *offsetMinute > 59) return std::nullopt;
        offsetMinutes = sign * (*offsetHour * 60 + *offsetMinute);
    }
    // Any trailing text, such as a second offset, rejects the whole string.
    if (at != text.size()) return std::nullopt;

    // The ok() check below rejects months outside 1–12 and days past the end of the month, such as
    // February 30.
    const year_month_day date{std::chrono::year(*year), std::chrono::month(static_cast<unsigned>(*month)),
                              std::chrono::day(static_cast<unsigned>(*day))};
    // A leap second (60) is allowed by the format and lands on the next minute's first second.
    if (!date.ok() || *hour > 23 || *minute > 59 || *second > 60) return std::nullopt;

    const auto local = sys_days(date) + hours(*hour) + minutes(*minute) + seconds(*second);
    // The offset is subtracted to reach UTC: "13:30:00.5+01:30" gives 12:00:00 plus 500000
    // microseconds.
    return Microseconds(duration_cast<microseconds>(local.time_since_epoch()) - minutes(offsetMinutes) +
                        microseconds(fraction));
}

}  // namespace ovrin::InternetDateTime
