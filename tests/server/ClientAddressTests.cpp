// Which address a request's per-client limits count it under, behind a load balancer or not.
#include <gtest/gtest.h>

#include "server/ClientAddress.h"

namespace ovrin::server {
namespace {

struct Case {
    const char* what;
    std::string peer;
    // Each element is one forwarded-for header as received, which may hold several comma-separated
    // entries.
    std::vector<std::string_view> forwardedFor;
    std::string expected;
};

// From the cases: only a peer in the trusted list is believed; the last entry across all headers,
// trimmed, names the client. An entry that is not a bare address (unknown, empty, or with a port)
// falls back to the peer.
TEST(ClientAddressTest, OnlyATrustedBalancersOwnEntryNamesTheClient) {
    const std::vector<std::string> trusted{"10.0.0.5", "::1"};
    const std::vector<Case> cases{
        {"no header", "10.0.0.5", {}, "10.0.0.5"},
        {"the balancer's entry", "10.0.0.5", {"203.0.113.7"}, "203.0.113.7"},
        {"entries the client wrote come first", "10.0.0.5", {"198.51.100.1, 203.0.113.7"}, "203.0.113.7"},
        {"a header the client wrote comes first", "10.0.0.5", {"198.51.100.1", " 203.0.113.7 "}, "203.0.113.7"},
        {"IPv6", "::1", {"2001:db8::1"}, "2001:db8::1"},
        {"a peer that is not trusted", "203.0.113.9", {"198.51.100.1"}, "203.0.113.9"},
        {"not an address", "10.0.0.5", {"unknown"}, "10.0.0.5"},
        {"an empty last entry", "10.0.0.5", {"198.51.100.1,"}, "10.0.0.5"},
        {"a port", "10.0.0.5", {"203.0.113.7:4711"}, "10.0.0.5"},
    };
    for (const auto& [what, peer, forwardedFor, expected] : cases) {
        EXPECT_EQ(clientAddress(peer, forwardedFor, trusted), expected) << what;
    }
    // With no trusted balancer the header is ignored and the peer is returned.
    EXPECT_EQ(clientAddress("10.0.0.5", {"203.0.113.7"}, {}), "10.0.0.5") << "no balancer trusted";
}

// IPv4 addresses stay whole and IPv4-mapped ones lose their prefix. IPv6 is cut to its /64, so
// 2001:db8:1:2::1 and 2001:db8:1:2:aaaa:bbbb:cccc:dddd count as one client. Text that is not an
// address passes through.
TEST(ClientAddressTest, OneClientIsAnIPv4AddressOrAnIPv6Slash64) {
    const std::vector<std::pair<std::string, std::string>> cases{
        {"203.0.113.7", "203.0.113.7"},
        {"::ffff:203.0.113.7", "203.0.113.7"},
        {"2001:db8:1:2:aaaa:bbbb:cccc:dddd", "2001:db8:1:2::/64"},
        {"2001:db8:1:2::1", "2001:db8:1:2::/64"},
        {"2001:db8:1:3::1", "2001:db8:1:3::/64"},
        {"::1", "::/64"},
        {"unknown", "unknown"},
    };
    for (const auto& [address, group] : cases) {
        EXPECT_EQ(clientGroup(address), group) << address;
    }
}

}  // namespace
}  // namespace ovrin::server
