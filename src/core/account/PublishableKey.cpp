/*
 * Gets a host from a publishable key: after a known prefix comes base64, with padding optional,
 * that must decode to a host of printable ASCII without spaces followed by '$'.
 */
#include "core/account/PublishableKey.h"

#include <algorithm>
#include <cstdint>

namespace ovrin::publishable_key {

namespace {

int sextet(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Standard base64; the padding may be left out, as keys are often written without it.
std::optional<std::string> decodeBase64(std::string_view text) {
    while (!text.empty() && text.back() == '=') text.remove_suffix(1);
    // Each character carries 6 bits, so a single leftover character cannot make a byte; two
    // leftover characters give one byte, and three give two.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string decoded;
    std::uint32_t bits = 0;
    int count = 0;
    for (const char c : text) {
        const int value = sextet(c);
        if (value < 0) return std::nullopt;
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            // A byte is emitted whenever 8 bits are pending; at most 14 low bits are ever read, so
            // older high bits falling off the 32-bit value do no harm.
            decoded.push_back(static_cast<char>((bits >> count) & 0xFF));
        }
    }
    return decoded;
}

}  // namespace

bool hasKnownPrefix(std::string_view key) { return key.starts_with(testPrefix) || key.starts_with(livePrefix); }

std::optional<std::string> accountServiceHost(std::string_view key) {
    if (!hasKnownPrefix(key)) return std::nullopt;
    // Both prefixes have the same length, so testPrefix's size strips either one.
    auto decoded = decodeBase64(key.substr(testPrefix.size()));
    if (!decoded || decoded->size() < 2 || decoded->back() != '$') return std::nullopt;
    decoded->pop_back();
    const bool printable = std::all_of(decoded->begin(), decoded->end(), [](char c) { return c > ' ' && c < 0x7F; });
    if (!printable) return std::nullopt;
    return decoded;
}

}  // namespace ovrin::publishable_key
