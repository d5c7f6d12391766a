/*
 * Parses a configured server URL into a LoopbackEndpoint, accepting only http addresses whose host
 * is provably this machine. parse trims the text, checks the scheme without regard to case, splits
 * authority from path, and refuses user info, spaces, controls, non-ASCII bytes, queries,
 * fragments and backslashes anywhere after the scheme. The lower-cased host goes through
 * loopbackHost, which yields a numeric address, and the port through parsePort. The path keeps its
 * prefix, minus trailing slashes and one final /v1.
 */
#include "platform/llm/LoopbackEndpoint.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <algorithm>
#include <cctype>

namespace ovrin::platform {

namespace {

std::string asciiLower(std::string_view text) {
    std::string lower(text);
    std::ranges::transform(lower, lower.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

std::string_view trimmed(std::string_view text) {
    const auto isSpace = [](unsigned char c) { return std::isspace(c) != 0; };
    while (!text.empty() && isSpace(static_cast<unsigned char>(text.front()))) text.remove_prefix(1);
    while (!text.empty() && isSpace(static_cast<unsigned char>(text.back()))) text.remove_suffix(1);
    return text;
}

std::optional<int> parsePort(std::string_view digits) {
    // More than five digits is refused before the loop, so the int cannot overflow; 0 and values
    // above 65535 are refused after it, and "08080" gives 8080.
    if (digits.empty() || digits.size() > 5) return std::nullopt;
    int port = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') return std::nullopt;
        port = port * 10 + (c - '0');
    }
    if (port < 1 || port > 65535) return std::nullopt;
    return port;
}

// The address to connect to when `host` (without brackets) is a loopback host.
std::optional<std::string> loopbackHost(const std::string& host, bool bracketed) {
    if (bracketed) {
        in6_addr address{};
        // Any spelling of the IPv6 loopback, such as 0:0:0:0:0:0:0:1, collapses to "::1".
        if (inet_pton(AF_INET6, host.c_str(), &address) != 1 || !IN6_IS_ADDR_LOOPBACK(&address)) return std::nullopt;
        return "::1";
    }
    if (host == "localhost") return "127.0.0.1";
    in_addr address{};
    if (inet_pton(AF_INET, host.c_str(), &address) != 1) return std::nullopt;
    if ((ntohl(address.s_addr) >> 24) != 127) return std::nullopt;
    return host;
}

}  // namespace

std::optional<LoopbackEndpoint> LoopbackEndpoint::parse(std::string_view url) {
    url = trimmed(url);
    constexpr std::string_view scheme = "http://";
    if (url.size() < scheme.size() || asciiLower(url.substr(0, scheme.size())) != scheme) return std::nullopt;
    url.remove_prefix(scheme.size());

    // Without a slash, find gives npos, min clamps it to the size, and the path is empty.
    const auto authorityEnd = std::min(url.find('/'), url.size());
    const std::string_view authority = url.substr(0, authorityEnd);
    std::string_view path = url.substr(authorityEnd);
    if (authority.empty() || authority.find('@') != std::string_view::npos) return std::nullopt;
    const auto unsafe = [](unsigned char c) { return c <= ' ' || c == '?' || c == '#' || c == '\\' || c >= 0x7f; };
    // The check covers the whole text after the scheme, authority and path alike.
    if (std::ranges::any_of(url, unsafe)) return std::nullopt;

    std::string host;
    std::string_view portText;
    bool hasPort = false;
    bool bracketed = false;
    if (authority.front() == '[') {
        const auto close = authority.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        // For "[::1]:8080", close is 4, the host becomes "::1" and rest becomes ":8080".
        host = authority.substr(1, close - 1);
        const auto rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return std::nullopt;
            portText = rest.substr(1);
            hasPort = true;
        }
        bracketed = true;
    } else {
        // An unbracketed host cannot hold a colon, so the first one starts the port; a bare "::1"
        // leaves an empty host that loopbackHost refuses.
        const auto colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string_view::npos) {
            portText = authority.substr(colon + 1);
            hasPort = true;
        }
    }

    auto address = loopbackHost(asciiLower(host), bracketed);
    if (!address) return std::nullopt;
    LoopbackEndpoint endpoint;
    endpoint.host = std::move(*address);
    // Without a port the field keeps its default, 80.
    if (hasPort) {
        const auto port = parsePort(portText);
        if (!port) return std::nullopt;
        endpoint.port = *port;
    }

    while (path.ends_with('/')) path.remove_suffix(1);
    // "/llm/v1/" becomes "/llm/v1" and then "/llm"; a lone "/v1" becomes "".
    if (path.ends_with("/v1")) path.remove_suffix(3);
    while (path.ends_with('/')) path.remove_suffix(1);
    endpoint.basePath = path;
    return endpoint;
}

}  // namespace ovrin::platform
