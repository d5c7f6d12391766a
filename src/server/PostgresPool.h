#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <string>
#include <vector>

#include "server/PostgresConnection.h"

namespace ovrin::server::postgres {

// A fixed number of connections to one database, shared by the stores of one process. A request
// waits at most the timeout for a connection; connections are opened when first needed, and one
// that failed or that the server closed meanwhile is thrown away, so the next request opens a
// fresh one and the service comes back by itself when the database does.
class Pool {
public:
    static constexpr std::size_t defaultSize = 8;

    Pool(std::string url, std::size_t size, std::chrono::milliseconds timeout);

    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    // Runs `work(PGconn*)` on a connection of the pool. A QueryFailed that says the transaction
    // lost a race (serialization failure, deadlock) runs it again, a few times; any other
    // failure drops the connection and goes to the caller.
    template <typename Work>
    auto run(Work&& work) {
        for (int attempt = 1;; ++attempt) {
            Lease lease(*this);
            try {
                auto result = work(lease.connection());
                lease.keep();
                return result;
            } catch (const QueryFailed& failure) {
                if (!failure.retryable() || attempt == maximumAttempts) {
                    throw;
                }
                lease.keep();
            }
        }
    }

    std::chrono::milliseconds timeout() const noexcept { return timeout_; }
    const std::string& url() const noexcept { return url_; }

private:
    static constexpr int maximumAttempts = 5;

    class Lease {
    public:
        explicit Lease(Pool& pool);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        PGconn* connection() const noexcept { return connection_.get(); }
        // The connection goes back to the pool; otherwise it is closed.
        void keep() noexcept { keep_ = true; }

    private:
        Pool& pool_;
        Connection connection_;
        bool keep_ = false;
    };

    std::string url_;
    std::size_t size_;
    std::chrono::milliseconds timeout_;
    std::mutex mutex_;
    std::condition_variable returned_;
    std::vector<Connection> idle_;
    std::size_t leased_ = 0;
};

}  // namespace ovrin::server::postgres
