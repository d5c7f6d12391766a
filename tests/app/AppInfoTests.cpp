/*
 * Tests AppInfo::parse, which reads settings from a JSON document, and app::accountMode, which
 * picks the account mode from the test flag and the publishable key. Each case builds its AppInfo
 * directly, so only the key and the flag decide the outcome.
 */
#include "app/AppInfo.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace ovrin::testing {
namespace {

using app::AccountMode;
using app::AppInfo;

// A value that is not a string leaves its field empty, as the numeric version does, and text that
// is not JSON yields no key at all.
TEST(AppInfoTest, ReadsTheDeploymentsKeysAndIgnoresWhatIsNotText) {
    const auto info = AppInfo::parse(R"({"ClerkPublishableKey": "pk_test_Y2xlcmsuZXhhbXBsZSQ=",
        "DictationAPIURL": "https://api.example", "CFBundleShortVersionString": 7})");
    EXPECT_EQ(info.publishableKey, "pk_test_Y2xlcmsuZXhhbXBsZSQ=");
    EXPECT_EQ(info.dictationAPIURL, "https://api.example");
    EXPECT_EQ(info.version, std::nullopt);
    EXPECT_EQ(AppInfo::parse("not json").publishableKey, std::nullopt);
}

// The test flag wins over any key. Otherwise a key with another prefix, an unreadable payload or
// no key at all falls back to onThisComputer.
TEST(AppInfoTest, TheAccountModeFollowsTheTestTokenThenAKeyThatNamesAHost) {
    const struct {
        bool testMode;
        std::optional<std::string> key;
        AccountMode expected;
    } cases[] = {
        {true, "pk_live_Y2xlcmsuZXhhbXBsZSQ=", AccountMode::testAccount},
        {false, "pk_live_Y2xlcmsuZXhhbXBsZSQ=", AccountMode::accountService},  // clerk.example$
        {false, "pk_test_MTI3LjAuMC4xOjg3ODck", AccountMode::accountService},  // 127.0.0.1:8787$
        {false, "pk_test_bm90LWJhc2U2NA", AccountMode::onThisComputer},        // no "$" at the end
        {false, "pk_test_!!!", AccountMode::onThisComputer},
        {false, "sk_live_Y2xlcmsuZXhhbXBsZSQ=", AccountMode::onThisComputer},
        {false, std::nullopt, AccountMode::onThisComputer},
    };
    for (const auto& c : cases) {
        AppInfo info;
        info.publishableKey = c.key;
        // The key, or "(none)", in the failure message names the failing row.
        EXPECT_EQ(app::accountMode(c.testMode, info), c.expected) << c.key.value_or("(none)");
    }
}

}  // namespace
}  // namespace ovrin::testing
