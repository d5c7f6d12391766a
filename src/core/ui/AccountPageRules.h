#pragma once

#include "core/async/Executor.h"

#include <optional>
#include <string>
#include <string_view>

namespace ovrin {

// What the account page shows, decided without a window.
namespace account_page {

inline constexpr std::string_view addressInvitation = "Sign in or create an account with a code sent to your email.";
inline constexpr std::string_view emailLabel = "Email address";
inline constexpr std::string_view emailPlaceholder = "you@example.com";
inline constexpr std::string_view continueWithEmail = "Continue with email";
inline constexpr std::string_view sendingCode = "Sending code…";
inline constexpr std::string_view codeLabel = "Verification code";
inline constexpr std::string_view codePlaceholder = "6-digit code";
inline constexpr std::string_view verifyAndContinue = "Verify and continue";
inline constexpr std::string_view pleaseWait = "Please wait…";
inline constexpr std::string_view changeEmail = "Change email";
inline constexpr std::string_view signOut = "Sign out";
inline constexpr std::string_view signingOut = "Signing out…";
inline constexpr std::string_view signOutFailed = "Couldn’t sign out. Check your connection and try again.";

// "Enter the six-digit code sent to jo@example.com."
std::string codeInvitation(std::string_view sentTo);

// The signed-in user's address, or "Your account" when the service gave none.
std::string identity(const std::optional<std::string>& email);
// What assistive technologies read for the identity: "Signed in as " and the identity.
std::string identityAccessibleName(const std::optional<std::string>& email);

// The resend button at `now`: "Resend code in 12s" while the cool-down runs, the seconds left
// rounded up, then "Resend code". It is usable once the cool-down is over and nothing runs.
struct Resend {
    std::string title;
    bool enabled = false;
};
Resend resend(async::MonotonicTime resendAt, async::MonotonicTime now, bool working);

// "Continue with email" waits for an address that is more than white space.
bool continueEnabled(std::string_view email, bool working);

}  // namespace account_page

}  // namespace ovrin
