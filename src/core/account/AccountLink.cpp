/*
 * Turns an AuthenticationClient into a token source and a session watcher. sessionToken refuses
 * unless there is a finished sign-in with a session, and it checks again that the session is
 * unchanged once the token arrives. follow runs on the spawned task and reads the client's event
 * channel, asking the listener after each event.
 */
#include "core/account/AccountLink.h"

#include "core/common/DictationFailure.h"

namespace ovrin::AccountLink {

namespace {

[[noreturn]] void askToSignIn() { throw DictationFailure::message(std::string(signInToSync)); }

async::Task<std::string> sessionToken(std::shared_ptr<AuthenticationClient> client) {
    const auto session = client->currentSessionID();
    // Both are required: a session whose sign-in flow has not finished still refuses.
    if (!session || !client->signInComplete()) askToSignIn();
    auto requesting = client->sessionToken();
    auto token = co_await std::move(requesting);
    // A token that arrives after the user switched accounts belongs to the old session.
    if (!token || client->currentSessionID() != session) askToSignIn();
    co_return std::move(*token);
}

async::Task<void> follow(SessionListener listener, std::shared_ptr<AuthenticationClient> client) {
    auto& task = co_await async::thisTask();
    auto events = client->events();
    while (true) {
        auto event = co_await events->next();
        // An empty event means the channel has ended.
        if (!event || task.isCancelled()) co_return;
        if (!listener(client->currentSessionID())) co_return;
    }
}

}  // namespace

TokenProvider makeTokenProvider(std::shared_ptr<AuthenticationClient> client) {
    // The lambda holds a share of the client, which keeps it alive as long as the provider.
    return [client] { return sessionToken(client); };
}

async::TaskHandle<void> observe(async::Executor& executor, SessionListener listener,
                                std::shared_ptr<AuthenticationClient> client) {
    return async::spawn(executor, follow(std::move(listener), std::move(client)));
}

}  // namespace ovrin::AccountLink
