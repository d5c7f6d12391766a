/*
 * Stands in for the account service client, holding all state in memory. Tests change that state
 * directly through signIn and forget. The overridden sign-in and sign-up calls append a line to
 * calls and return attempts marked needs_code until a code is verified. Each change is sent on the
 * events channel first and then to observers of changes_. The coroutines keep only a pointer to
 * this fake, so it must outlive every task it hands out.
 */
#pragma once

// An account service client held in memory: sign-ins succeed with any code but "000000",
// sign-outs wait for the test when it holds them, and every change is announced as the real
// client announces it.
#include "core/account/AccountServiceError.h"
#include "core/account/AccountSessionClient.h"
#include "core/async/Channel.h"
#include "core/async/Completion.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ovrin::testing {

class FakeAccountSession final : public AccountSessionClient {
public:
    // The code is checked before any state changes, so a wrong code leaves session, email and
    // flowComplete untouched.
    static constexpr auto wrongCode = "000000";

    bool flowComplete = false;
    std::optional<std::string> session;
    std::optional<std::string> email;
    std::vector<std::string> calls;
    // signOut waits for this when it is set; a failure it carries is the sign-out's.
    std::shared_ptr<async::Completion<void>> signOutGate;
    std::shared_ptr<async::Channel<AuthenticationEvent>> stream = async::Channel<AuthenticationEvent>::make(16);

    void signIn(std::string address, std::string sessionID = "ses_1") {
        flowComplete = true;
        session = std::move(sessionID);
        email = std::move(address);
        announce("signedIn");
    }
    // Clears session and email but not flowComplete, so signInComplete stays true after a
    // sign-out.
    void forget() {
        session.reset();
        email.reset();
        announce("signedOut");
    }

    bool signInComplete() const override { return flowComplete; }
    std::optional<std::string> currentSessionID() const override { return session; }
    std::optional<std::string> currentEmail() const override { return email; }
    async::Task<std::optional<std::string>> sessionToken() override { return token(this); }
    std::shared_ptr<async::Channel<AuthenticationEvent>> events() override { return stream; }
    Changes::Subscription observe(Changes::Observer observer) override { return changes_.subscribe(std::move(observer)); }
    async::Task<void> signOut() override { return signingOut(this); }

    async::Task<SignInAttempt> startEmailCodeSignIn(std::string address) override {
        return attempt<SignInAttempt>(this, "sign in " + address, address);
    }
    async::Task<SignUpAttempt> createSignUp(std::string address) override {
        return attempt<SignUpAttempt>(this, "sign up " + address, address);
    }
    async::Task<SignUpAttempt> sendSignUpEmailCode(SignUpAttempt signUp) override {
        return attempt<SignUpAttempt>(this, "send sign-up code", signUp.id);
    }
    async::Task<SignInAttempt> resendSignInEmailCode(SignInAttempt signIn) override {
        return attempt<SignInAttempt>(this, "resend", signIn.id);
    }
    async::Task<SignInAttempt> verifySignInCode(SignInAttempt signIn, std::string code) override {
        return verified(this, std::move(signIn), std::move(code));
    }
    async::Task<SignUpAttempt> verifySignUpEmailCode(SignUpAttempt signUp, std::string code) override {
        return verifiedSignUp(this, std::move(signUp), std::move(code));
    }

private:
    void announce(std::string what) {
        stream->send(AuthenticationEvent{std::move(what)});
        changes_.notify(StateChanged{});
    }

    // A token exists only while a session is set, and it is the same fixed string whatever the
    // session's id.
    static async::Task<std::optional<std::string>> token(FakeAccountSession* self) {
        co_return self->session ? std::optional<std::string>("session-token") : std::nullopt;
    }
    static async::Task<void> signingOut(FakeAccountSession* self) {
        self->calls.push_back("sign out");
        // Held here until the test settles signOutGate, and the session is forgotten only after
        // the wait, so while held the fake still reports a signed-in user.
        if (auto gate = self->signOutGate) co_await gate->wait();
        self->forget();
    }
    template <typename Attempt>
    static async::Task<Attempt> attempt(FakeAccountSession* self, std::string call, std::string id) {
        self->calls.push_back(std::move(call));
        // The id passed in becomes the attempt's id; for startEmailCodeSignIn that is the address
        // itself.
        co_return Attempt{std::move(id), "needs_code"};
    }
    static async::Task<SignInAttempt> verified(FakeAccountSession* self, SignInAttempt signIn, std::string code) {
        self->calls.push_back("verify " + code);
        if (code == wrongCode) throw AccountServiceError("form_code_incorrect");
        self->signIn(signIn.id);
        co_return SignInAttempt{signIn.id, "complete"};
    }

    static async::Task<SignUpAttempt> verifiedSignUp(FakeAccountSession* self, SignUpAttempt signUp, std::string code) {
        // Checked as a sign-in with an empty status, so a sign-up records only "verify <code>" and
        // signs in the same way, returning the sign-in's status, "complete".
        SignInAttempt asSignIn{signUp.id, ""};
        const auto checked = co_await verified(self, std::move(asSignIn), std::move(code));
        co_return SignUpAttempt{signUp.id, checked.status};
    }

    Changes changes_;
};

}  // namespace ovrin::testing
