/*
 * Drives one email-code attempt through AccountSignInClient. send() stores a sign-in, or a sign-up
 * when the address is unknown. resend() and verify() branch on which of the two the stored variant
 * holds. Each call replaces attempt_ with the service's newer description. verify() clears it only
 * once the client reports a finished sign-in with a session.
 */
#include "core/account/AccountEmailCodeAuth.h"

#include "core/account/AccountServiceError.h"
#include "core/account/EmailSignInFailure.h"

namespace ovrin {

AccountEmailCodeAuth::AccountEmailCodeAuth(std::shared_ptr<AccountSignInClient> client) : client_(std::move(client)) {}

async::Task<void> AccountEmailCodeAuth::send(std::string address) {
    // Cleared before any await, so after a failed send both resend and verify fail as expired.
    attempt_.reset();
    std::optional<SignInAttempt> signIn;
    try {
        auto starting = client_->startEmailCodeSignIn(address);
        signIn = co_await std::move(starting);
    } catch (const AccountServiceError& error) {
        // Any other refusal, and any transport error, ends send; only an unknown address falls
        // through to a sign-up.
        if (error.code() != unknownAddressCode) throw;
    }
    if (signIn) {
        attempt_ = std::move(*signIn);
        co_return;
    }

    // The sign-up is stored only after both its creation and the code email succeed.
    auto creating = client_->createSignUp(address);
    auto created = co_await std::move(creating);
    auto sending = client_->sendSignUpEmailCode(std::move(created));
    auto signUp = co_await std::move(sending);
    attempt_ = std::move(signUp);
}

async::Task<void> AccountEmailCodeAuth::resend() {
    if (!attempt_) throw EmailSignInFailure::expired();
    if (const auto* signIn = std::get_if<SignInAttempt>(&*attempt_)) {
        auto sending = client_->resendSignInEmailCode(*signIn);
        auto updated = co_await std::move(sending);
        attempt_ = std::move(updated);
    } else {
        auto sending = client_->sendSignUpEmailCode(std::get<SignUpAttempt>(*attempt_));
        auto updated = co_await std::move(sending);
        attempt_ = std::move(updated);
    }
}

async::Task<void> AccountEmailCodeAuth::verify(std::string code) {
    if (!attempt_) throw EmailSignInFailure::expired();
    bool attemptComplete = false;
    if (const auto* signIn = std::get_if<SignInAttempt>(&*attempt_)) {
        auto checking = client_->verifySignInCode(*signIn, std::move(code));
        auto updated = co_await std::move(checking);
        // Read before `updated` is moved into attempt_.
        attemptComplete = updated.isComplete();
        attempt_ = std::move(updated);
    } else {
        auto checking = client_->verifySignUpEmailCode(std::get<SignUpAttempt>(*attempt_), std::move(code));
        auto updated = co_await std::move(checking);
        attemptComplete = updated.isComplete();
        attempt_ = std::move(updated);
    }
    // A right code is not yet a session: the account may want a second factor or more details,
    // which only the website offers.
    if (!attemptComplete || !client_->signInComplete() || !client_->currentSessionID()) {
        throw EmailSignInFailure::incomplete();
    }
    // Forgetting the finished attempt makes a repeated verify fail as expired.
    attempt_.reset();
}

}  // namespace ovrin
