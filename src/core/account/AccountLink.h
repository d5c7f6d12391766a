#pragma once

#include "core/account/AuthenticationClient.h"
#include "core/async/Spawn.h"
#include "core/dictation/DictationModel.h"

#include <memory>

// How the dictation controller follows the hosted sign-in: a token provider for its service
// calls, and a task that reports every session change to it.
namespace ovrin::AccountLink {

// A token for the session that is signed in now, checked to still be the same session when the
// token arrives. Fails with a DictationFailure asking the user to sign in otherwise.
DictationModel::TokenProvider makeTokenProvider(std::shared_ptr<AuthenticationClient> client);

// Waits for the client's events one at a time and after each calls the controller's
// accountChanged with the current session; ends with the event stream or when the controller
// is gone. Runs on `executor`, the controller's.
async::TaskHandle<void> observe(async::Executor& executor, std::weak_ptr<DictationModel> model,
                                std::shared_ptr<AuthenticationClient> client);

// Both of the above, and the hosted sign-in switched on for the controller.
void connect(DictationModel& model, std::shared_ptr<AuthenticationClient> client);

}  // namespace ovrin::AccountLink
