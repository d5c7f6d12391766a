#pragma once

#include "server/AccountStore.h"
#include "server/PostgresPool.h"

namespace ovrin::server {

// Accounts in PostgreSQL, beside the vocabularies. Every operation is one statement or one
// transaction that locks the rows it judges (a code's attempt, a session) before reading them,
// so server processes sharing the database count failures, rate limits and tokens as one.
class PostgresAccountStore final : public AccountStore {
public:
    explicit PostgresAccountStore(postgres::Pool& pool) : pool_(pool) {}

    std::optional<Account> accountByEmail(const std::string& email) override;
    void createAttempt(const NewAttempt& attempt, SystemTime now) override;
    std::optional<std::string> liveAttemptEmail(const Digest& attempt, AttemptKind kind, SystemTime now,
                                                int maximumFailures) override;
    void setCode(const Digest& attempt, const Digest& code, SystemTime codeExpires) override;
    Verification verify(const Digest& attempt, AttemptKind kind, const Digest& code, SystemTime now,
                        int maximumFailures, const NewSession& session, const std::string& newAccountId) override;
    std::optional<SystemTime> countUse(const Digest& key, int limit, std::chrono::seconds window,
                                       SystemTime now) override;
    std::optional<Session> sessionBySecret(const Digest& secret, SystemTime now) override;
    std::optional<Session> issueToken(const Digest& secret, const Digest& token, SystemTime tokenExpires,
                                      SystemTime sessionExpires, SystemTime now) override;
    bool revokeSession(const Digest& secret, SystemTime now) override;
    std::optional<std::string> accountByToken(const Digest& token, SystemTime now) override;

private:
    postgres::Pool& pool_;
};

}  // namespace ovrin::server
