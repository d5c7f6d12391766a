#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "server/AttemptRules.h"
#include "server/Secrets.h"

namespace ovrin::server {

using SystemTime = std::chrono::system_clock::time_point;

struct Account {
    std::string id;
    std::string email;
};

enum class AttemptKind { signIn, signUp };

// An attempt as it is first stored. Its id is kept only as `digest`.
struct NewAttempt {
    Digest digest{};
    AttemptKind kind = AttemptKind::signIn;
    std::string email;
    // The account a sign-in opens; a sign-up creates its account when verified.
    std::optional<std::string> account;
    SystemTime expires;
};

// A session as it is first stored. Its secret is kept only as `secretDigest`.
struct NewSession {
    std::string id;
    Digest secretDigest{};
    SystemTime expires;
};

struct Session {
    std::string id;
    std::string accountID;
    std::string email;
};

struct Verification {
    CodeVerdict verdict = CodeVerdict::attemptGone;
    // The session opened, when the verdict is `complete`.
    std::optional<Session> session;
};

// Where accounts, sign-in and sign-up attempts, sessions, their tokens and rate-limit counters
// live. Every operation may be called from many threads, and by several server processes sharing
// the data; each is atomic. Failures to reach the data are StoreUnavailable.
class AccountStore {
public:
    virtual ~AccountStore() = default;

    // Addresses are matched regardless of case.
    virtual std::optional<Account> accountByEmail(const std::string& email) = 0;

    virtual void createAttempt(const NewAttempt& attempt, SystemTime now) = 0;
    // The address of a live attempt of this kind: nothing when it is unknown, used, expired or
    // has run out of tries.
    virtual std::optional<std::string> liveAttemptEmail(const Digest& attempt, AttemptKind kind, SystemTime now,
                                                        int maximumFailures) = 0;
    // Replaces the attempt's code (and with it whatever time the old one had left).
    virtual void setCode(const Digest& attempt, const Digest& code, SystemTime codeExpires) = 0;
    // Judges the code against the attempt and counts a wrong one; on success consumes the attempt,
    // creates the account of a sign-up (or takes the one that got the address meanwhile, under
    // `newAccountId` otherwise) and opens `session` for it, all in one transaction.
    virtual Verification verify(const Digest& attempt, AttemptKind kind, const Digest& code, SystemTime now,
                                int maximumFailures, const NewSession& session, const std::string& newAccountId) = 0;

    // Counts one use of `key` in a fixed window of `window` that starts with its first use. When
    // `limit` uses already fell in the current window nothing is counted, and the end of the
    // window is returned.
    virtual std::optional<SystemTime> countUse(const Digest& key, int limit, std::chrono::seconds window,
                                               SystemTime now) = 0;

    virtual std::optional<Session> sessionBySecret(const Digest& secret, SystemTime now) = 0;
    // Stores a token for the session of `secret` and moves the session's own expiry to
    // `sessionExpires`; nothing when the session is unknown, revoked or expired.
    virtual std::optional<Session> issueToken(const Digest& secret, const Digest& token, SystemTime tokenExpires,
                                              SystemTime sessionExpires, SystemTime now) = 0;
    // Removes the session and its tokens; false when there was none.
    virtual bool revokeSession(const Digest& secret, SystemTime now) = 0;
    // The account of a live token.
    virtual std::optional<std::string> accountByToken(const Digest& token, SystemTime now) = 0;
};

}  // namespace ovrin::server
