#pragma once

#include <optional>
#include <stdexcept>
#include <string>

namespace ovrin::platform {

// A signed-in session of the account service, as kept between runs. `secret` is the long-lived
// credential: it goes only to the service and to the store, never to a log.
struct StoredAccountSession {
    // The service's base URL ("https://accounts.example.com"): a session opens nothing elsewhere.
    std::string serviceURL;
    std::string id;
    std::string secret;
    std::string accountID;
    std::string email;

    friend bool operator==(const StoredAccountSession&, const StoredAccountSession&) = default;
};

// Keeping a session failed (keyring refused, disk full). The text names no secret.
class SessionStoreError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where the session survives the program: one session per service. The calls may block (a
// keyring is a D-Bus call away), so the client makes them off the main thread, one at a time.
class SessionStore {
public:
    virtual ~SessionStore() = default;

    // The session kept for `serviceURL`; none when there is none or what is kept cannot be read.
    virtual std::optional<StoredAccountSession> load(const std::string& serviceURL) = 0;
    // Keeps `session` in place of any earlier one for its service, whole or not at all. Throws
    // SessionStoreError.
    virtual void save(const StoredAccountSession& session) = 0;
    // Forgets the session kept for `serviceURL`, if any. Throws SessionStoreError.
    virtual void erase(const std::string& serviceURL) = 0;

protected:
    SessionStore() = default;
    SessionStore(const SessionStore&) = delete;
    SessionStore& operator=(const SessionStore&) = delete;
};

}  // namespace ovrin::platform
