#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "server/AccountStore.h"
#include "server/SqliteStatement.h"

namespace ovrin::server {

// Accounts in the same SQLite file as the vocabularies. Each operation is one statement or one
// `BEGIN IMMEDIATE` transaction, so several server processes may share the file. Connections
// are pooled; one that failed is dropped rather than reused.
class SqliteAccountStore final : public AccountStore {
public:
    explicit SqliteAccountStore(std::filesystem::path file, std::chrono::milliseconds busyTimeout);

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
    template <typename Work>
    auto withDatabase(Work&& work);

    std::filesystem::path file_;
    std::chrono::milliseconds busyTimeout_;
    std::mutex mutex_;
    std::vector<sqlite::Database> idle_;
};

}  // namespace ovrin::server
