#pragma once

#include "core/account/AccountSessionClient.h"
#include "core/service/HttpTransport.h"
#include "core/service/Url.h"
#include "platform/account/SessionStore.h"

#include <chrono>
#include <functional>
#include <memory>

namespace ovrin::platform {

// The desktop's client of ovrin-server's account service: the email-code sign-in and sign-up
// calls, the session they open, its short-lived tokens, sign-out, and the session kept in a
// SessionStore between runs.
//
// A verification that completes opens a session: the client holds it, keeps it in the store and
// tells both events() and observe(). Tokens are kept until shortly before they expire. When the
// service no longer knows the session (401: signed out elsewhere, expired), the client forgets
// it, here and in the store, and says so the same way. Store calls run on a thread of their own.
//
// Made and used on the main executor (a Qt event loop, for QtHttpTransport); calls may be made
// from tasks of that executor only. Ends the event stream when destroyed.
class AccountServiceClient final : public AccountSessionClient {
public:
    using WallClock = std::function<std::chrono::system_clock::time_point()>;

    // A token this close to its expiry is asked for again rather than handed out.
    static constexpr std::chrono::seconds tokenRenewalMargin{30};

    // `service` is the account service's base URL (account_service::baseURLForKey).
    AccountServiceClient(
        std::shared_ptr<HttpTransport> transport, Url service, std::shared_ptr<SessionStore> store,
        WallClock clock = [] { return std::chrono::system_clock::now(); });
    ~AccountServiceClient() override;

    // Takes up the session kept from an earlier run, once, at start-up: at once from the store
    // (signed in even without a network), then checked with the service, which may sign it out
    // (401) or update its email. Never fails; a session signed in meanwhile wins over the kept one.
    async::Task<void> restore();

    // AuthenticationClient
    std::optional<std::string> currentSessionID() const override;
    bool signInComplete() const override;
    // None when signed out, or when the service revoked the session (which signs the client out).
    // Fails with the transport's error, or an AccountServiceError for any other refusal.
    async::Task<std::optional<std::string>> sessionToken() override;
    std::shared_ptr<async::Channel<AuthenticationEvent>> events() override;

    // AccountSignInClient
    async::Task<SignInAttempt> startEmailCodeSignIn(std::string address) override;
    async::Task<SignUpAttempt> createSignUp(std::string address) override;
    async::Task<SignUpAttempt> sendSignUpEmailCode(SignUpAttempt signUp) override;
    async::Task<SignInAttempt> resendSignInEmailCode(SignInAttempt signIn) override;
    async::Task<SignInAttempt> verifySignInCode(SignInAttempt signIn, std::string code) override;
    async::Task<SignUpAttempt> verifySignUpEmailCode(SignUpAttempt signUp, std::string code) override;

    // AccountSessionClient
    std::optional<std::string> currentEmail() const override;
    // Revokes the session at the service and forgets it here. A service that no longer knows it
    // (401) counts as signed out too. Fails, keeping the session, when the service cannot be
    // reached or refuses otherwise.
    async::Task<void> signOut() override;
    [[nodiscard]] Changes::Subscription observe(Changes::Observer observer) override;

    struct State;

private:
    std::shared_ptr<State> state_;
};

}  // namespace ovrin::platform
