#pragma once

#include "core/account/AuthenticationClient.h"
#include "core/async/Spawn.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// How the hosted sign-in reaches whoever calls the service on the user's behalf: a token
// provider for its calls, and a task that reports every session change. It knows nothing of
// what the listener does with either.
namespace ovrin::AccountLink {

// A fresh session token for the service; fails when nobody is signed in.
using TokenProvider = std::function<async::Task<std::string>()>;
// Told the current session (none when signed out) after every change; answers false once it is
// gone, which ends the observation.
using SessionListener = std::function<bool(std::optional<std::string> sessionID)>;

// Why the token provider refuses.
inline constexpr std::string_view signInToSync = "Sign in to dictate and sync your vocabulary.";

// A token for the session that is signed in now, checked to still be the same session when the
// token arrives. Fails with a DictationFailure saying `signInToSync` otherwise.
TokenProvider makeTokenProvider(std::shared_ptr<AuthenticationClient> client);

// Waits for the client's events one at a time and after each tells `listener` the current
// session; ends with the event stream or when the listener is gone. Runs on `executor`, the
// listener's.
async::TaskHandle<void> observe(async::Executor& executor, SessionListener listener,
                                std::shared_ptr<AuthenticationClient> client);

}  // namespace ovrin::AccountLink
