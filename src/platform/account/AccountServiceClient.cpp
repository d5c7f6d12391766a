/*
 * Keeps the account service session in one State, which every operation receives as a shared_ptr,
 * so a running task keeps that state alive after the client is destroyed. Start and resend calls
 * post to the service and decode an attempt. A verification that completes adopts the session,
 * announces it, and saves it in the SessionStore. Tokens are cached per session until
 * tokenRenewalMargin before they expire. A 401 on a token, a sign-out or a restore forgets the
 * session and erases the kept copy. Store calls run one at a time on a SerialThread, and a
 * SessionStoreError from them is ignored or read as no session.
 */
#include "platform/account/AccountServiceClient.h"

#include "core/async/Channel.h"
#include "core/async/Completion.h"
#include "core/service/DecodingError.h"
#include "core/service/HttpError.h"
#include "platform/account/AccountServiceMessages.h"
#include "platform/atspi/SerialThread.h"

namespace ovrin::platform {

namespace messages = AccountServiceMessages;

namespace {

constexpr std::size_t eventCapacity = 64;
constexpr std::string_view sessionPath = "/v1/session";
constexpr std::string_view tokensPath = "/v1/session/tokens";

// The session id ties a cached token to the session it was issued for, so a token from a replaced
// or ended session is never handed out.
struct CachedToken {
    std::string sessionID;
    std::string token;
    std::chrono::system_clock::time_point expiresAt;
};

// Settles its box with the cancellation error if the job holding it is dropped unrun, so that a
// task waiting on a store call of a client that went away is not left waiting for ever.
template <typename T>
struct Settler {
    std::shared_ptr<async::Completion<T>> box;
    ~Settler() { box->finishCancelled(); }
};

}  // namespace

struct AccountServiceClient::State {
    State(std::shared_ptr<HttpTransport> transport, Url service, std::shared_ptr<SessionStore> store, WallClock clock)
        : transport(std::move(transport)), service(std::move(service)), store(std::move(store)),
          clock(std::move(clock)) {}

    std::shared_ptr<HttpTransport> transport;
    Url service;
    std::shared_ptr<SessionStore> store;
    WallClock clock;
    // This is the current session. `token` is only used while its sessionID equals this session's
    // id.
    std::optional<StoredAccountSession> session;
    std::optional<CachedToken> token;
    std::shared_ptr<async::Channel<AuthenticationEvent>> events =
        async::Channel<AuthenticationEvent>::make(eventCapacity);
    Changes changes;
    // The store's calls may block on D-Bus; one at a time, in the order they were made, so a
    // sign-out's erase never overtakes the save of the sign-in before it. Declared last, so it is
    // joined before anything its jobs could reach goes away.
    SerialThread storeThread;

    // Listeners read the session again; a full event queue already has a reading to come.
    void announce(std::string name) {
        // Both the event channel and the change observers hear of every sign-in, replacement and
        // sign-out.
        events->send(AuthenticationEvent{std::move(name)});
        changes.notify(StateChanged{});
    }

    void adopt(StoredAccountSession opened) {
        // A sign-in that completes while a session is already held announces "sessionReplaced"
        // rather than "signedIn".
        const bool replacing = session.has_value();
        session = std::move(opened);
        // The cached token belongs to the previous session, so it is dropped together with that
        // session.
        token.reset();
        announce(replacing ? "sessionReplaced" : "signedIn");
    }

    // False when `sessionID` is no longer the current session (signed out or replaced meanwhile).
    bool forget(const std::string& sessionID) {
        // Comparing ids means that a late 401 for a session that has since been replaced does not
        // sign out the new one.
        if (!session || session->id != sessionID) return false;
        session.reset();
        token.reset();
        announce("signedOut");
        return true;
    }

    template <typename T>
    async::Task<T> onStoreThread(std::function<T()> work) {
        // The store job settles this box, and the awaiting task resumes with its value or its
        // exception.
        auto box = async::Completion<T>::make();
        // Made in place: a temporary Settler would settle the box as it goes.
        const std::shared_ptr<Settler<T>> settler(new Settler<T>{box});
        // The job holds the only other copy of the settler. If the thread drops the job without
        // running it, the last copy goes and the box is settled as cancelled.
        storeThread.post([settler, work = std::move(work)] {
            // Any exception from `work`, SessionStoreError included, is carried to the awaiting
            // task through the box.
            try {
                settler->box->finishValue(work());
            } catch (...) {
                settler->box->finishError(std::current_exception());
            }
        });
        co_return co_await box->wait();
    }
};

namespace {

using State = AccountServiceClient::State;

// A store that cannot be read holds no session; one that cannot keep a session costs the next
// start-up its sign-in, which is no reason to fail the sign-in or sign-out that happened.
async::Task<std::optional<StoredAccountSession>> loadKept(std::shared_ptr<State> state) {
    try {
        auto loading = state->onStoreThread<std::optional<StoredAccountSession>>(
            [store = state->store, url = state->service.text()] { return store->load(url); });
        co_return co_await std::move(loading);
    } catch (const SessionStoreError&) {
        co_return std::nullopt;
    }
}

async::Task<void> keep(std::shared_ptr<State> state, StoredAccountSession session) {
    try {
        // save returns nothing, and the bool only gives onStoreThread a value type. The job owns
        // its own copy of the session.
        auto saving = state->onStoreThread<bool>([store = state->store, session = std::move(session)] {
            store->save(session);
            return true;
        });
        co_await std::move(saving);
    } catch (const SessionStoreError&) {}
}

async::Task<void> eraseKept(std::shared_ptr<State> state) {
    try {
        auto erasing = state->onStoreThread<bool>([store = state->store, url = state->service.text()] {
            store->erase(url);
            return true;
        });
        co_await std::move(erasing);
    } catch (const SessionStoreError&) {}
}

// The state, and with it the transport, stays alive until the response arrives.
async::Task<HttpResponse> send(std::shared_ptr<State> state, HttpRequest request) {
    auto sending = state->transport->send(std::move(request));
    co_return co_await std::move(sending);
}

async::Task<messages::Attempt> attemptCall(std::shared_ptr<State> state, HttpRequest request) {
    auto response = co_await send(state, std::move(request));
    // decodeAttempt throws through throwRefusal for any status but 200, so only a 200 response
    // yields an attempt.
    co_return messages::decodeAttempt(response);
}

// A session the service no longer knows: forgotten here and in the store, if still current.
async::Task<void> dropRevoked(std::shared_ptr<State> state, std::string sessionID) {
    // The erase happens only when forget removed the current session, so a stale revocation never
    // erases the kept copy of a newer session.
    if (state->forget(sessionID)) co_await eraseKept(state);
}

async::Task<messages::Attempt> verify(std::shared_ptr<State> state, std::string_view collection, std::string attemptID,
                                      std::string code) {
    auto request = messages::verifyRequest(state->service, collection, attemptID, code);
    auto attempt = co_await attemptCall(state, std::move(request));
    // Only a complete status that carries a session opens one. Any other status just returns the
    // attempt as the service gave it.
    if (attempt.status == completeAttemptStatus && attempt.session) {
        const auto& opened = *attempt.session;
        StoredAccountSession session{state->service.text(), opened.id, opened.secret, opened.accountID, opened.email};
        // The session is adopted before the save, so it can be used at once even if the store is
        // slow or fails.
        state->adopt(session);
        co_await keep(state, std::move(session));
    }
    co_return attempt;
}

template <typename AttemptType>
AttemptType attemptOf(const messages::Attempt& attempt) {
    // The issued session is dropped here, and callers of the attempt functions see only its id and
    // status.
    return AttemptType{attempt.id, attempt.status};
}

async::Task<SignInAttempt> startSignIn(std::shared_ptr<State> state, std::string address) {
    auto request = messages::startRequest(state->service, messages::signIns, address);
    auto attempt = co_await attemptCall(state, std::move(request));
    co_return attemptOf<SignInAttempt>(attempt);
}

async::Task<SignUpAttempt> startSignUp(std::shared_ptr<State> state, std::string address) {
    auto request = messages::startRequest(state->service, messages::signUps, address);
    auto attempt = co_await attemptCall(state, std::move(request));
    co_return attemptOf<SignUpAttempt>(attempt);
}

async::Task<SignInAttempt> signInCode(std::shared_ptr<State> state, SignInAttempt signIn) {
    auto request = messages::codeRequest(state->service, messages::signIns, signIn.id);
    auto attempt = co_await attemptCall(state, std::move(request));
    co_return attemptOf<SignInAttempt>(attempt);
}

async::Task<SignUpAttempt> signUpCode(std::shared_ptr<State> state, SignUpAttempt signUp) {
    auto request = messages::codeRequest(state->service, messages::signUps, signUp.id);
    auto attempt = co_await attemptCall(state, std::move(request));
    co_return attemptOf<SignUpAttempt>(attempt);
}

async::Task<SignInAttempt> verifySignIn(std::shared_ptr<State> state, SignInAttempt signIn, std::string code) {
    auto attempt = co_await verify(state, messages::signIns, std::move(signIn.id), std::move(code));
    co_return attemptOf<SignInAttempt>(attempt);
}

async::Task<SignUpAttempt> verifySignUp(std::shared_ptr<State> state, SignUpAttempt signUp, std::string code) {
    auto attempt = co_await verify(state, messages::signUps, std::move(signUp.id), std::move(code));
    co_return attemptOf<SignUpAttempt>(attempt);
}

async::Task<std::optional<std::string>> token(std::shared_ptr<State> state) {
    if (!state->session) co_return std::nullopt;
    // The session is copied because the awaits below may replace or clear state->session.
    const auto session = *state->session;
    const auto& cached = state->token;
    // A token is reused only if more than the margin remains: with 31 s to expiry, now + 30 s
    // comes before expiresAt and the token is reused; with 30 s left the comparison fails and a
    // new one is fetched.
    if (cached && cached->sessionID == session.id &&
        state->clock() + AccountServiceClient::tokenRenewalMargin < cached->expiresAt) {
        co_return cached->token;
    }
    auto request = messages::sessionRequest(state->service, "POST", tokensPath, session.secret);
    const auto response = co_await send(state, std::move(request));
    // The service no longer knows the session, so the client signs out and the caller gets none.
    if (response.status == 401) {
        co_await dropRevoked(state, session.id);
        co_return std::nullopt;
    }
    // Any status other than 401 or 200 throws here, as an AccountServiceError or a DecodingError,
    // and the session is left alone.
    auto issued = messages::decodeToken(response);
    // The token is cached only if the same session is still current after the await.
    if (state->session && state->session->id == session.id)
        state->token = CachedToken{session.id, issued.token, issued.expiresAt};
    co_return std::move(issued.token);
}

async::Task<void> endSession(std::shared_ptr<State> state) {
    if (!state->session) co_return;
    const auto session = *state->session;
    auto request = messages::sessionRequest(state->service, "DELETE", sessionPath, session.secret);
    const auto response = co_await send(state, std::move(request));
    // A 204 means the service revoked the session, and a 401 means it was already gone, so both
    // sign out here. Any other status throws and keeps the session.
    if (response.status != 204 && response.status != 401) messages::throwRefusal(response);
    co_await dropRevoked(state, session.id);
}

async::Task<void> takeUpKept(std::shared_ptr<State> state) {
    // loadKept turns a SessionStoreError into none, so this await fails only if the store job is
    // cancelled.
    const auto kept = co_await loadKept(state);
    // A session adopted while the store was being read wins, and the kept one is dropped.
    if (!kept || state->session) co_return;
    // This announces "signedIn" before any network check, which is what lets a user be signed in
    // while offline.
    state->adopt(*kept);

    // Offline, or a service in trouble, leaves the session as kept: tokens are asked for later,
    // and a revoked session shows itself then.
    std::optional<messages::SessionDescription> described;
    try {
        auto request = messages::sessionRequest(state->service, "GET", sessionPath, kept->secret);
        const auto response = co_await send(state, std::move(request));
        if (response.status == 401) {
            co_await dropRevoked(state, kept->id);
            co_return;
        }
        // Any status other than 200 or 401 leaves the kept session as it is.
        if (response.status != 200) co_return;
        described = messages::decodeSession(response);
    } catch (const HttpError&) {
        co_return;
    } catch (const DecodingError&) {
        co_return;
    }
    // The description applies only if the kept session is still current and the service described
    // that same id.
    if (!state->session || state->session->id != kept->id || described->id != kept->id) co_return;
    // An email change notifies observers and saves again, but sends no event, because the session
    // itself did not change.
    if (state->session->email == described->email) co_return;
    state->session->email = described->email;
    state->changes.notify(AccountSessionClient::StateChanged{});
    co_await keep(state, *state->session);
}

}  // namespace

AccountServiceClient::AccountServiceClient(std::shared_ptr<HttpTransport> transport, Url service,
                                           std::shared_ptr<SessionStore> store, WallClock clock)
    : state_(std::make_shared<State>(std::move(transport), std::move(service), std::move(store), std::move(clock))) {}

// Finishing the channel ends the stream for its readers. Tasks that are still running keep the
// state alive through their own shared_ptr.
AccountServiceClient::~AccountServiceClient() { state_->events->finish(); }

// Each public call passes state_ to a free coroutine, so the work in flight holds its own
// reference to the state.
async::Task<void> AccountServiceClient::restore() { return takeUpKept(state_); }

std::optional<std::string> AccountServiceClient::currentSessionID() const {
    if (!state_->session) return std::nullopt;
    return state_->session->id;
}

bool AccountServiceClient::signInComplete() const { return state_->session.has_value(); }

async::Task<std::optional<std::string>> AccountServiceClient::sessionToken() { return token(state_); }

std::shared_ptr<async::Channel<AuthenticationEvent>> AccountServiceClient::events() { return state_->events; }

async::Task<SignInAttempt> AccountServiceClient::startEmailCodeSignIn(std::string address) {
    return startSignIn(state_, std::move(address));
}

async::Task<SignUpAttempt> AccountServiceClient::createSignUp(std::string address) {
    return startSignUp(state_, std::move(address));
}

async::Task<SignUpAttempt> AccountServiceClient::sendSignUpEmailCode(SignUpAttempt signUp) {
    return signUpCode(state_, std::move(signUp));
}

async::Task<SignInAttempt> AccountServiceClient::resendSignInEmailCode(SignInAttempt signIn) {
    return signInCode(state_, std::move(signIn));
}

async::Task<SignInAttempt> AccountServiceClient::verifySignInCode(SignInAttempt signIn, std::string code) {
    return verifySignIn(state_, std::move(signIn), std::move(code));
}

async::Task<SignUpAttempt> AccountServiceClient::verifySignUpEmailCode(SignUpAttempt signUp, std::string code) {
    return verifySignUp(state_, std::move(signUp), std::move(code));
}

std::optional<std::string> AccountServiceClient::currentEmail() const {
    // An empty email is reported as none.
    if (!state_->session || state_->session->email.empty()) return std::nullopt;
    return state_->session->email;
}

async::Task<void> AccountServiceClient::signOut() { return endSession(state_); }

AccountSessionClient::Changes::Subscription AccountServiceClient::observe(Changes::Observer observer) {
    return state_->changes.subscribe(std::move(observer));
}

}  // namespace ovrin::platform
