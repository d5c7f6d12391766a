/*
 * Computes the account page's texts and button states from plain values. Callers pass the current
 * monotonic time and whether a request is running, so these rules need no window or clock of their
 * own.
 */
#include "core/ui/AccountPageRules.h"

#include "core/text/Unicode.h"

namespace ovrin::account_page {

std::string codeInvitation(std::string_view sentTo) {
    return "Enter the six-digit code sent to " + std::string(sentTo) + ".";
}

std::string identity(const std::optional<std::string>& email) {
    return email && !email->empty() ? *email : std::string("Your account");
}

std::string identityAccessibleName(const std::optional<std::string>& email) { return "Signed in as " + identity(email); }

Resend resend(async::MonotonicTime resendAt, async::MonotonicTime now, bool working) {
    // Compared before subtracting: "no cool-down" is the clock's earliest instant.
    if (resendAt <= now) return {"Resend code", !working};
    const auto left = std::chrono::duration_cast<std::chrono::nanoseconds>(resendAt - now).count();
    // Rounds up to whole seconds: with 11.2 s left, (11,200,000,000 + 999,999,999) / 1,000,000,000
    // = 12.
    const auto seconds = (left + 999'999'999) / 1'000'000'000;
    if (seconds < 1) return {"Resend code", !working};
    return {"Resend code in " + std::to_string(seconds) + "s", false};
}

bool continueEnabled(std::string_view email, bool working) { return !working && !unicode::trimmed(email).empty(); }

}  // namespace ovrin::account_page
