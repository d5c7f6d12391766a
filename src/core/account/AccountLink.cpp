#include "core/account/AccountLink.h"

#include "core/dictation/DictationFailure.h"
#include "core/dictation/DictationTexts.h"

namespace ovrin::AccountLink {

namespace {

[[noreturn]] void askToSignIn() { throw DictationFailure::message(std::string(DictationTexts::signInToSync)); }

async::Task<std::string> sessionToken(std::shared_ptr<AuthenticationClient> client) {
    const auto session = client->currentSessionID();
    if (!session || !client->signInComplete()) askToSignIn();
    auto requesting = client->sessionToken();
    auto token = co_await std::move(requesting);
    // A token that arrives after the user switched accounts belongs to the old session.
    if (!token || client->currentSessionID() != session) askToSignIn();
    co_return std::move(*token);
}

async::Task<void> follow(std::weak_ptr<DictationModel> weak, std::shared_ptr<AuthenticationClient> client) {
    auto& task = co_await async::thisTask();
    auto events = client->events();
    while (true) {
        auto event = co_await events->next();
        if (!event || task.isCancelled()) co_return;
        auto model = weak.lock();
        if (!model) co_return;
        model->accountChanged(client->currentSessionID());
    }
}

}  // namespace

DictationModel::TokenProvider makeTokenProvider(std::shared_ptr<AuthenticationClient> client) {
    return [client] { return sessionToken(client); };
}

async::TaskHandle<void> observe(async::Executor& executor, std::weak_ptr<DictationModel> model,
                                std::shared_ptr<AuthenticationClient> client) {
    return async::spawn(executor, follow(std::move(model), std::move(client)));
}

void connect(DictationModel& model, std::shared_ptr<AuthenticationClient> client) {
    model.setUsesClerk(true);
    model.setTokenProvider(makeTokenProvider(client));
    model.setAccountObservation(observe(*model.dependencies().executor, model.weak_from_this(), std::move(client)));
}

}  // namespace ovrin::AccountLink
