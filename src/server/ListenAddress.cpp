/*
 * Parses HOST:PORT listen addresses, prints them back, and tells whether the host is loopback.
 * text() brackets any host that contains a colon, which is the form parse() requires for IPv6, so
 * its output can be parsed again.
 */
#include "server/ListenAddress.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <charconv>

#include "server/ConfigurationError.h"

namespace ovrin::server {

ListenAddress ListenAddress::parse(std::string_view text) {
    const auto invalid = [&] {
        return ConfigurationError("--listen expects HOST:PORT (an IPv6 address in brackets), not \"" +
                                  std::string(text) + "\"");
    };
    ListenAddress address;
    std::string_view portText;
    if (text.starts_with('[')) {
        const std::size_t close = text.find(']');
        // The bracket must be followed directly by ':'. "[::1]:8787" gives host "::1", while
        // "[::1]" and "[::1]8787" fail. substr is given an index of at most the size here, so it
        // yields an empty view rather than throwing.
        if (close == std::string_view::npos || text.substr(close + 1, 1) != ":") {
            throw invalid();
        }
        address.host = std::string(text.substr(1, close - 1));
        portText = text.substr(close + 2);
    } else {
        const std::size_t colon = text.rfind(':');
        // Without brackets the text may contain only one colon, so "::1:80" fails instead of being
        // split at its last colon.
        if (colon == std::string_view::npos || text.substr(0, colon).find(':') != std::string_view::npos) {
            throw invalid();
        }
        address.host = std::string(text.substr(0, colon));
        portText = text.substr(colon + 1);
    }
    // from_chars must consume the whole port text, so "80x" and "+80" fail. "-1" parses but fails
    // the range check; 0 is accepted.
    const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), address.port);
    if (address.host.empty() || portText.empty() || error != std::errc() || end != portText.data() + portText.size() ||
        address.port < 0 || address.port > 65535) {
        throw invalid();
    }
    return address;
}

bool ListenAddress::isLoopback() const {
    in_addr v4{};
    if (inet_pton(AF_INET, host.c_str(), &v4) == 1) {
        // The first octet of an IPv4 address in host order must be 127. In a v4-mapped IPv6
        // address, byte 12 holds that octet. Any name other than "localhost", in any letter case,
        // is not looked up and counts as not loopback.
        return (ntohl(v4.s_addr) >> 24) == 127;
    }
    in6_addr v6{};
    if (inet_pton(AF_INET6, host.c_str(), &v6) == 1) {
        return IN6_IS_ADDR_LOOPBACK(&v6) || (IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127);
    }
    std::string lower = host;
    for (char& c : lower) {
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    }
    return lower == "localhost";
}

std::string ListenAddress::text(int boundPort) const {
    const bool bracketed = host.find(':') != std::string::npos;
    return (bracketed ? "[" + host + "]" : host) + ":" + std::to_string(boundPort);
}

}  // namespace ovrin::server
