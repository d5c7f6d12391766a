/*
 * Splits a URI reference into RFC 3986 components without decoding or normalising them. parse
 * peels the text from the outside in: a scheme up to the first ':', then the fragment after the
 * first '#', then the query after the first '?', then an authority introduced by "//", and what
 * remains is the path; each piece is checked against the characters its component allows, and any
 * failure yields nothing. appendingPath rebuilds scheme, authority and path from the stored pieces
 * to address an operation.
 */
#include "core/service/Url.h"

namespace ovrin {

namespace {

bool isAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isUnreserved(char c) { return isAlpha(c) || isDigit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }
bool isSubDelimiter(char c) { return std::string_view("!$&'()*+,;=").find(c) != std::string_view::npos; }

// True when every character is unreserved, a sub-delimiter, one of `extra`, or part of a
// well-formed percent-encoding.
bool consistsOf(std::string_view text, std::string_view extra) {
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // A '%' needs two hex digits after it: "%4" or "%G1" fails, while "%41" passes and its
            // digits are skipped.
            if (i + 2 >= text.size() || !isHexDigit(text[i + 1]) || !isHexDigit(text[i + 2])) return false;
            i += 2;
            continue;
        }
        if (!isUnreserved(c) && !isSubDelimiter(c) && extra.find(c) == std::string_view::npos) return false;
    }
    return true;
}

std::optional<std::size_t> schemeLength(std::string_view text) {
    if (text.empty() || !isAlpha(text.front())) return std::nullopt;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (c == ':') return i;
        if (!isAlpha(c) && !isDigit(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
    }
    return std::nullopt;
}

// Only the characters between the brackets are checked, not the shape of the address.
bool isValidIpLiteral(std::string_view inner) {
    if (inner.empty()) return false;
    for (char c : inner) {
        if (!isHexDigit(c) && c != ':' && c != '.' && c != 'v' && c != 'V' && !isUnreserved(c) && !isSubDelimiter(c))
            return false;
    }
    return true;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
    Url url;
    url.text_ = std::string(text);
    std::string_view rest = text;

    if (const auto length = schemeLength(rest)) {
        url.scheme_ = std::string(rest.substr(0, *length));
        rest.remove_prefix(*length + 1);
    }

    // The fragment is split off first because it may itself contain '?'; the query goes before the
    // authority so that "//host?x" ends its authority at the '?'.
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        const auto fragment = rest.substr(hash + 1);
        if (!consistsOf(fragment, ":@/?")) return std::nullopt;
        url.fragment_ = std::string(fragment);
        rest = rest.substr(0, hash);
    }
    if (const auto question = rest.find('?'); question != std::string_view::npos) {
        const auto query = rest.substr(question + 1);
        if (!consistsOf(query, ":@/?")) return std::nullopt;
        url.query_ = std::string(query);
        rest = rest.substr(0, question);
    }

    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const auto slash = rest.find('/');
        std::string_view authority = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
        url.authority_ = std::string(authority);

        // The user is everything before the first ':'; "u@h" has no password while "u:@h" has an
        // empty one.
        if (const auto at = authority.find('@'); at != std::string_view::npos) {
            const auto userInfo = authority.substr(0, at);
            if (!consistsOf(userInfo, ":")) return std::nullopt;
            const auto colon = userInfo.find(':');
            url.user_ = std::string(userInfo.substr(0, colon));
            if (colon != std::string_view::npos) url.password_ = std::string(userInfo.substr(colon + 1));
            authority.remove_prefix(at + 1);
        }

        std::string_view host;
        std::string_view port;
        if (authority.starts_with('[')) {
            const auto close = authority.find(']');
            if (close == std::string_view::npos || !isValidIpLiteral(authority.substr(1, close - 1)))
                return std::nullopt;
            host = authority.substr(0, close + 1);
            const auto after = authority.substr(close + 1);
            if (!after.empty()) {
                if (after.front() != ':') return std::nullopt;
                port = after.substr(1);
            }
        } else {
            const auto colon = authority.find(':');
            host = authority.substr(0, colon);
            if (colon != std::string_view::npos) port = authority.substr(colon + 1);
            if (!consistsOf(host, "")) return std::nullopt;
        }
        // An empty port, as in "host:", leaves the port absent.
        if (!port.empty()) {
            unsigned value = 0;
            for (char c : port) {
                if (!isDigit(c)) return std::nullopt;
                value = value * 10 + static_cast<unsigned>(c - '0');
                // Checked after each digit, so the value never exceeds 655359 and cannot wrap;
                // "65536" fails and "080" reads as 80.
                if (value > 65535) return std::nullopt;
            }
            url.port_ = static_cast<std::uint16_t>(value);
        }
        url.host_ = std::string(host);
    }

    // Without an authority the whole remainder is the path: "mailto:x@y" gives the path "x@y".
    if (!consistsOf(rest, ":@/")) return std::nullopt;
    url.path_ = std::string(rest);
    return url;
}

std::string Url::appendingPath(std::string_view operationPath) const {
    std::string out;
    if (!scheme_.empty()) out += scheme_ + ":";
    // The authority is kept as written, so user info and port are carried over unchanged.
    if (authority_) out += "//" + *authority_;
    std::string_view ownPath = path_;
    // Only one trailing '/' is dropped: a path "/api/" with "/v1/vocabulary" gives
    // "/api/v1/vocabulary".
    if (ownPath.ends_with('/')) ownPath.remove_suffix(1);
    out += ownPath;
    out += operationPath;
    return out;
}

}  // namespace ovrin
