/*
 * Derives the key a client is rate-limited under. clientAddress picks either the peer's address or
 * a proxy-reported one, and clientGroup folds that address into an IPv4 address or an IPv6 /64.
 */
#include "server/ClientAddress.h"

#include <algorithm>

#include <boost/asio/ip/address.hpp>

namespace ovrin::server {

namespace {

// Strips spaces and tabs from both ends; text made only of blanks gives an empty view.
std::string_view trimmed(std::string_view text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

}  // namespace

std::string clientAddress(std::string_view peer, const std::vector<std::string_view>& forwardedFor,
                          const std::vector<std::string>& trustedProxies) {
    if (forwardedFor.empty() || std::find(trustedProxies.begin(), trustedProxies.end(), peer) == trustedProxies.end()) {
        return std::string(peer);
    }
    const std::string_view field = forwardedFor.back();
    const auto comma = field.rfind(',');
    const std::string_view last = trimmed(comma == std::string_view::npos ? field : field.substr(comma + 1));
    boost::system::error_code error;
    const auto address = boost::asio::ip::make_address(std::string(last), error);
    // The address is returned in canonical text form, so the same address written in different
    // ways still yields one key.
    return error ? std::string(peer) : address.to_string();
}

std::string clientGroup(std::string_view address) {
    boost::system::error_code error;
    const auto parsed = boost::asio::ip::make_address(std::string(address), error);
    if (error) {
        return std::string(address);
    }
    if (parsed.is_v4()) {
        return parsed.to_string();
    }
    const auto v6 = parsed.to_v6();
    if (v6.is_v4_mapped()) {
        return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_string();
    }
    auto bytes = v6.to_bytes();
    // Zeroing the low eight bytes keeps only the prefix: 2001:db8:1:2:3:4:5:6 becomes
    // 2001:db8:1:2::/64.
    std::fill(bytes.begin() + 8, bytes.end(), 0);
    return boost::asio::ip::address_v6(bytes).to_string() + "/64";
}

}  // namespace ovrin::server
