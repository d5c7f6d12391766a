#pragma once

#include "core/async/Task.h"

#include <optional>
#include <string>
#include <string_view>

namespace ovrin {

// The status the account service gives an attempt that needs nothing more.
inline constexpr std::string_view completeAttemptStatus = "complete";

// A sign-in in progress on the account service, as the service last described it.
struct SignInAttempt {
    std::string id;
    std::string status;

    bool isComplete() const { return status == completeAttemptStatus; }
    friend bool operator==(const SignInAttempt&, const SignInAttempt&) = default;
};

// A sign-up (a new account) in progress on the account service, as the service last described it.
struct SignUpAttempt {
    std::string id;
    std::string status;

    bool isComplete() const { return status == completeAttemptStatus; }
    friend bool operator==(const SignUpAttempt&, const SignUpAttempt&) = default;
};

// The account service's sign-in and sign-up calls that an email code needs. Every call returns
// the attempt as the service now describes it, and may fail with an AccountServiceError (the
// service refused) or a transport error. The two session queries are named as on
// AuthenticationClient, so that one platform client can serve both. Main executor only.
class AccountSignInClient {
public:
    virtual ~AccountSignInClient() = default;

    // Creates a sign-in for `address` and has the service email it a code. Fails with the code
    // "form_identifier_not_found" when no account has this address.
    virtual async::Task<SignInAttempt> startEmailCodeSignIn(std::string address) = 0;
    // Creates a sign-up for `address`, with no password and no names.
    virtual async::Task<SignUpAttempt> createSignUp(std::string address) = 0;
    // Has the service email the sign-up's address a verification code.
    virtual async::Task<SignUpAttempt> sendSignUpEmailCode(SignUpAttempt signUp) = 0;
    // Has the service email a new code to the address the sign-in was started with.
    virtual async::Task<SignInAttempt> resendSignInEmailCode(SignInAttempt signIn) = 0;
    // Checks `code` as the sign-in's first factor.
    virtual async::Task<SignInAttempt> verifySignInCode(SignInAttempt signIn, std::string code) = 0;
    // Checks `code` as the sign-up's email verification.
    virtual async::Task<SignUpAttempt> verifySignUpEmailCode(SignUpAttempt signUp, std::string code) = 0;

    // Whether the current sign-in flow has finished.
    virtual bool signInComplete() const = 0;
    // The current session's identifier; none when nobody is signed in.
    virtual std::optional<std::string> currentSessionID() const = 0;

protected:
    AccountSignInClient() = default;
    AccountSignInClient(const AccountSignInClient&) = delete;
    AccountSignInClient& operator=(const AccountSignInClient&) = delete;
};

}  // namespace ovrin
