/*
 * Checks the pure rules behind the account page: the resend-code button's title and enablement,
 * the identity line and its accessible name, and when Continue is enabled. Each rule is a free
 * function of plain values such as times, strings and a working flag, so the tests call them
 * directly with fixed inputs and compare the exact text.
 */
#include "core/ui/AccountPageRules.h"

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

using namespace ovrin;
using namespace ovrin::account_page;
using namespace std::chrono_literals;

namespace {

TEST(AccountPageRules, ResendCountsDownInWholeSecondsRoundedUp) {
    const async::MonotonicTime now{std::chrono::hours(5)};
    const struct {
        async::MonotonicTime resendAt;
        bool working;
        std::string title;
        bool enabled;
    } cases[] = {
        {now + 30s, false, "Resend code in 30s", false},
        {now + 29001ms, false, "Resend code in 30s", false},
        {now + 29s, false, "Resend code in 29s", false},
        {now + 1ns, false, "Resend code in 1s", false},
        {now, false, "Resend code", true},
        {now - 1s, false, "Resend code", true},
        {async::MonotonicTime::min(), false, "Resend code", true},
        {async::MonotonicTime::min(), true, "Resend code", false},
        {now + 5s, true, "Resend code in 5s", false},
    };
    // Time left is rounded up to whole seconds, so 29.001 s shows 30s and 1 ns shows 1s. The
    // button turns on only once resendAt is at or before now and nothing is working, and working
    // alone keeps it off even when the code is due.
    for (const auto& c : cases) {
        const auto shown = resend(c.resendAt, now, c.working);
        EXPECT_EQ(shown.title, c.title);
        EXPECT_EQ(shown.enabled, c.enabled) << c.title;
    }
}

TEST(AccountPageRules, AnAccountWithoutAnAddressIsYourAccount) {
    EXPECT_EQ(identity(std::string("jo@example.com")), "jo@example.com");
    EXPECT_EQ(identityAccessibleName(std::string("jo@example.com")), "Signed in as jo@example.com");
    // A missing address and an empty one both fall back to the same label, and the accessible name
    // wraps whichever label is shown.
    for (const auto& none : {std::optional<std::string>(), std::optional<std::string>("")}) {
        EXPECT_EQ(identity(none), "Your account");
        EXPECT_EQ(identityAccessibleName(none), "Signed in as Your account");
    }
}

TEST(AccountPageRules, ContinueWaitsForMoreThanWhiteSpaceAndForNothingRunning) {
    EXPECT_FALSE(continueEnabled("", false));
    // Whitespace alone, including a non-breaking space, does not count as input, while text with
    // leading spaces does.
    EXPECT_FALSE(continueEnabled("   \n\t\u00A0", false));
    EXPECT_TRUE(continueEnabled(" jo", false));
    EXPECT_FALSE(continueEnabled("jo@example.com", true));
    EXPECT_EQ(codeInvitation("jo@example.com"), "Enter the six-digit code sent to jo@example.com.");
}

}  // namespace
