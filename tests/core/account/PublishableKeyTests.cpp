/*
 * Checks accountServiceHost, which turns a publishable key into the host it names or nothing, and
 * hasKnownPrefix, which accepts only the two exact prefixes. Each table row pairs a key with its
 * expected host or nullopt, so well-formed and rejected keys go through one loop.
 */
#include "core/account/PublishableKey.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace ovrin::publishable_key;

namespace {

TEST(PublishableKey, NamesTheHostOfAWellFormedKey) {
    struct Case {
        const char* key;
        std::optional<std::string> host;
    };
    const Case cases[] = {
        // "accounts.example.com$"
        {"pk_test_YWNjb3VudHMuZXhhbXBsZS5jb20k", "accounts.example.com"},
        {"pk_live_YWNjb3VudHMuZXhhbXBsZS5jb20k", "accounts.example.com"},
        // "127.0.0.1:8787$", with and without its padding
        {"pk_test_MTI3LjAuMC4xOjg3ODck", "127.0.0.1:8787"},
        {"pk_test_bG9jYWxob3N0JA==", "localhost"},
        {"pk_test_bG9jYWxob3N0JA", "localhost"},
        // "localhost" without the "$", "$" alone, a host with a space, not base64, wrong prefixes
        {"pk_test_bG9jYWxob3N0", std::nullopt},
        {"pk_test_JA==", std::nullopt},
        {"pk_test_bG9jYWwgaG9zdCQ=", std::nullopt},
        {"pk_test_!!!!", std::nullopt},
        {"pk_dev_bG9jYWxob3N0JA==", std::nullopt},
        {"sk_test_bG9jYWxob3N0JA==", std::nullopt},
        {"", std::nullopt},
    };
    // Every row shares this one assertion, so streaming the key into it is what names the failing
    // row.
    for (const auto& c : cases) EXPECT_EQ(accountServiceHost(c.key), c.host) << c.key;
}

TEST(PublishableKey, OnlyTheTwoPrefixesCount) {
    EXPECT_TRUE(hasKnownPrefix("pk_test_"));
    EXPECT_TRUE(hasKnownPrefix("pk_live_anything"));
    // The match is exact and starts at the first character: a missing underscore, upper case or a
    // leading space each fails.
    EXPECT_FALSE(hasKnownPrefix("pk_test"));
    EXPECT_FALSE(hasKnownPrefix("PK_TEST_x"));
    EXPECT_FALSE(hasKnownPrefix(" pk_live_x"));
}

}  // namespace
