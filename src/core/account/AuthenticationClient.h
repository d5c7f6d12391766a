#pragma once

#include "core/async/Channel.h"
#include "core/async/Task.h"

#include <memory>
#include <optional>
#include <string>

namespace ovrin {

// Something happened to the signed-in session: signed in, signed out, session replaced. What
// exactly does not matter to its listeners, who read the current session afterwards.
struct AuthenticationEvent {
    std::string name;
};

// The hosted sign-in as the dictation controller needs it: who is signed in, whether the sign-in
// finished, a short-lived token for the service, and a stream of changes. Main executor only.
class AuthenticationClient {
public:
    virtual ~AuthenticationClient() = default;

    // The current session's identifier; none when signed out or the session has none.
    virtual std::optional<std::string> currentSessionID() const = 0;
    // Whether the current sign-in flow has finished (a code may still be awaited).
    virtual bool signInComplete() const = 0;
    // A fresh token for the current session; none when the client has none to give. May fail.
    virtual async::Task<std::optional<std::string>> sessionToken() = 0;
    // Every change of the session, in order; ends when the client shuts down.
    virtual std::shared_ptr<async::Channel<AuthenticationEvent>> events() = 0;

protected:
    AuthenticationClient() = default;
    AuthenticationClient(const AuthenticationClient&) = delete;
    AuthenticationClient& operator=(const AuthenticationClient&) = delete;
};

}  // namespace ovrin
