/*
 * Looks up a header by name, ignoring case for ASCII letters only, and returns the value of the
 * first match.
 */
#include "core/service/HttpTransport.h"

#include <algorithm>

namespace ovrin {

namespace {

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // Sizes are compared first, so std::equal never reads past the end of b.
    return a.size() == b.size() &&
        std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return asciiLower(x) == asciiLower(y); });
}

}  // namespace

std::optional<std::string> headerValue(const HttpHeaders& headers, std::string_view name) {
    for (const auto& [key, value] : headers) {
        if (equalIgnoringAsciiCase(key, name)) return value;
    }
    return std::nullopt;
}

}  // namespace ovrin
