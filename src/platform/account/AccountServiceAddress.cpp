/*
 * Turns the host a publishable key names into the account service's base URL, and uses plain HTTP
 * only for a host on this computer. isLoopbackHost strips an optional port with withoutPort, then
 * reads a bracketed host as an IPv6 address, and anything else as "localhost" or as a dotted IPv4
 * address whose first octet is 127.
 */
#include "platform/account/AccountServiceAddress.h"

#include "core/account/PublishableKey.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cctype>
#include <netinet/in.h>

namespace ovrin::platform::account_service {

namespace {

bool isPort(std::string_view text) {
    // Only the length and the digits are checked, so any text of one to five digits counts as a
    // port.
    return !text.empty() && text.size() <= 5 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The host without its port; none when what follows the host is not a port.
std::optional<std::string> withoutPort(std::string_view host) {
    // A bracketed host keeps its colons inside the brackets: "[::1]:8787" gives "::1", while
    // "[::1]x" or "[::1" give none.
    if (host.starts_with('[')) {
        const auto close = host.find(']');
        if (close == std::string_view::npos) return std::nullopt;
        const auto rest = host.substr(close + 1);
        if (!rest.empty() && !(rest.starts_with(':') && isPort(rest.substr(1)))) return std::nullopt;
        return std::string(host.substr(1, close - 1));
    }
    // An unbracketed host splits at its first colon, so a bare "::1" leaves ":1", which is not a
    // port, and yields none.
    const auto colon = host.find(':');
    if (colon == std::string_view::npos) return std::string(host);
    if (!isPort(host.substr(colon + 1))) return std::nullopt;
    return std::string(host.substr(0, colon));
}

bool isLocalhost(std::string_view name) {
    constexpr std::string_view localhost = "localhost";
    // Only `name` is lowercased before it is compared with the lowercase literal, so "LocalHost"
    // matches.
    return name.size() == localhost.size() &&
        std::equal(name.begin(), name.end(), localhost.begin(),
                   [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

}  // namespace

bool isLoopbackHost(std::string_view host) {
    // This is read from the raw host because withoutPort returns the name without its brackets.
    const bool bracketed = host.starts_with('[');
    const auto name = withoutPort(host);
    if (!name) return false;
    if (bracketed) {
        in6_addr address{};
        return inet_pton(AF_INET6, name->c_str(), &address) == 1 && IN6_IS_ADDR_LOOPBACK(&address);
    }
    if (isLocalhost(*name)) return true;
    in_addr address{};
    // inet_pton takes only the four decimal parts, so "127.1" or "0x7f.0.0.1" are not loopback here.
    return inet_pton(AF_INET, name->c_str(), &address) == 1 && (ntohl(address.s_addr) >> 24) == 127;
}

std::string baseURLForHost(std::string_view host) {
    return (isLoopbackHost(host) ? "http://" : "https://") + std::string(host);
}

std::optional<std::string> baseURLForKey(std::string_view publishableKey) {
    const auto host = publishable_key::accountServiceHost(publishableKey);
    if (!host) return std::nullopt;
    return baseURLForHost(*host);
}

}  // namespace ovrin::platform::account_service
