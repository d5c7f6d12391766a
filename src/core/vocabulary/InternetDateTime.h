#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace ovrin::InternetDateTime {

using Microseconds = std::chrono::sys_time<std::chrono::microseconds>;

// Reads an RFC 3339 date-time that carries a fraction of a second, such as
// "2025-01-31T12:00:00.000Z" or "2025-01-31T13:30:00.5+01:30": full date, "T", time with
// seconds, a fraction of one or more digits, and "Z" or an offset with a colon. Anything else,
// including the same time without a fraction, reads as nothing. Digits beyond microseconds are
// dropped. The result is in microseconds so that any four-digit year fits.
std::optional<Microseconds> parseWithFractionalSeconds(std::string_view text);

}  // namespace ovrin::InternetDateTime
