#pragma once

#include "platform/account/SessionStore.h"

#include <chrono>

namespace ovrin::platform {

// The session in the desktop's keyring through libsecret: one item per service, found by the
// attribute "service" (the base URL), labelled "Ovrin account", its secret the session's record.
// Every call is a synchronous D-Bus exchange with the Secret Service: call it off the main thread.
class SecretServiceSessionStore final : public SessionStore {
public:
    std::optional<StoredAccountSession> load(const std::string& serviceURL) override;
    void save(const StoredAccountSession& session) override;
    void erase(const std::string& serviceURL) override;
};

// Whether a Secret Service answers on the session bus within `timeout` (one that D-Bus must
// start first may miss it: the program then keeps its session in a file this time).
bool secretServiceAnswers(std::chrono::milliseconds timeout);

}  // namespace ovrin::platform
