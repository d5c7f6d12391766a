/*
 * Hands out connections from a Pool, one lease at a time. The constructor waits until fewer than
 * `size` leases are out, claims a slot, then reuses an idle connection the server has not closed
 * or opens a new one outside the lock. The destructor gives the slot back and returns the
 * connection to `idle_` only when kept, healthy and idle. It then wakes one waiter.
 */
#include "server/PostgresPool.h"

namespace ovrin::server::postgres {

Pool::Pool(std::string url, std::size_t size, std::chrono::milliseconds timeout)
    : url_(std::move(url)), size_(size), timeout_(timeout) {}

Pool::Lease::Lease(Pool& pool) : pool_(pool) {
    {
        std::unique_lock lock(pool.mutex_);
        // The slot is claimed before any connection is found, so at most `size` connections exist
        // at once, and a slow connect at 130 runs without the mutex held.
        if (!pool.returned_.wait_for(lock, pool.timeout_, [&] { return pool.leased_ < pool.size_; })) {
            throw StoreUnavailable("every database connection stayed busy for longer than the timeout");
        }
        ++pool.leased_;
        // Stale idle connections are dropped one after another until a live one turns up or the
        // list is empty.
        while (!pool.idle_.empty() && !connection_) {
            connection_ = std::move(pool.idle_.back());
            pool.idle_.pop_back();
            if (!stillOpen(connection_.get())) {
                connection_.reset();
            }
        }
    }
    if (!connection_) {
        try {
            connection_ = connect(pool.url_, pool.timeout_);
        } catch (...) {
            {
                std::lock_guard lock(pool.mutex_);
                // A failed connect hands its slot back and wakes a waiter; otherwise each failure
                // would shrink the pool for good.
                --pool.leased_;
            }
            pool.returned_.notify_one();
            throw;
        }
    }
}

Pool::Lease::~Lease() {
    {
        std::lock_guard lock(pool_.mutex_);
        --pool_.leased_;
        // A connection not put back is closed by the Connection deleter when the lease is
        // destroyed.
        if (keep_ && PQstatus(connection_.get()) == CONNECTION_OK &&
            PQtransactionStatus(connection_.get()) == PQTRANS_IDLE) {
            pool_.idle_.push_back(std::move(connection_));
        }
    }
    pool_.returned_.notify_one();
}

}  // namespace ovrin::server::postgres
