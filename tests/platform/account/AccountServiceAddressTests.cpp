/*
 * Checks how the account service's base URL is chosen from a host. Plain http is used only for
 * loopback hosts, optionally with a port: 127.x addresses, `localhost` in any letter case, and
 * `[::1]` in either spelling. Every other host gets https. Base URLs are also read from a key,
 * where the key's prefix decides whether a URL is produced at all.
 */
#include "platform/account/AccountServiceAddress.h"

#include <gtest/gtest.h>

#include <string>

using namespace ovrin::platform;

namespace {

// Pairs each host given to `baseURLForHost` with the exact base URL it must yield.
struct HostCase {
    const char* host;
    const char* baseURL;
};

class BaseURLForHost : public ::testing::TestWithParam<HostCase> {};

TEST_P(BaseURLForHost, SpeaksPlainHttpOnlyToThisComputer) {
    EXPECT_EQ(account_service::baseURLForHost(GetParam().host), GetParam().baseURL);
}

// Malformed loopback forms all fall to https: a bare trailing colon, two ports, text after the
// bracket, the short form 127.1, and the IPv4-mapped IPv6 address.
INSTANTIATE_TEST_SUITE_P(
    Hosts, BaseURLForHost,
    ::testing::Values(
        HostCase{"127.0.0.1", "http://127.0.0.1"}, HostCase{"127.0.0.1:8787", "http://127.0.0.1:8787"},
        HostCase{"127.255.3.4:1", "http://127.255.3.4:1"}, HostCase{"localhost", "http://localhost"},
        HostCase{"LocalHost:8787", "http://LocalHost:8787"}, HostCase{"[::1]", "http://[::1]"},
        HostCase{"[::1]:8787", "http://[::1]:8787"}, HostCase{"[0:0:0:0:0:0:0:1]:80", "http://[0:0:0:0:0:0:0:1]:80"},
        // Look-alikes of loopback reach the network, so they get TLS.
        HostCase{"accounts.example.com", "https://accounts.example.com"},
        HostCase{"accounts.example.com:8443", "https://accounts.example.com:8443"},
        HostCase{"128.0.0.1", "https://128.0.0.1"}, HostCase{"127.0.0.1.evil.com", "https://127.0.0.1.evil.com"},
        HostCase{"localhost.evil.com", "https://localhost.evil.com"}, HostCase{"127.1", "https://127.1"},
        HostCase{"[::2]:8787", "https://[::2]:8787"}, HostCase{"[::1]x", "https://[::1]x"},
        HostCase{"127.0.0.1:", "https://127.0.0.1:"}, HostCase{"127.0.0.1:80:80", "https://127.0.0.1:80:80"},
        HostCase{"[::ffff:127.0.0.1]", "https://[::ffff:127.0.0.1]"}));

// Both pk_test_ and pk_live_ keys give a base URL, and the scheme follows the host rather than the
// kind of key. An sk_ prefix gives none.
TEST(BaseURLForKey, ReadsTheHostFromThePublishableKey) {
    // base64 of "127.0.0.1:8787$" and of "accounts.example.com$".
    EXPECT_EQ(account_service::baseURLForKey("pk_test_MTI3LjAuMC4xOjg3ODck"), "http://127.0.0.1:8787");
    EXPECT_EQ(account_service::baseURLForKey("pk_live_YWNjb3VudHMuZXhhbXBsZS5jb20k"), "https://accounts.example.com");
    EXPECT_EQ(account_service::baseURLForKey("sk_test_MTI3LjAuMC4xOjg3ODck"), std::nullopt);
}

}  // namespace
