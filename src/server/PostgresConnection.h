#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "server/Secrets.h"
#include "server/VocabularyStore.h"

namespace ovrin::server::postgres {

struct ConnectionCloser {
    void operator()(PGconn* connection) const noexcept { PQfinish(connection); }
};
using Connection = std::unique_ptr<PGconn, ConnectionCloser>;

// A statement the server refused or could not finish. `state` is its SQLSTATE ("40001" for a
// serialization failure, "57014" for a statement cancelled by its timeout...), empty when the
// connection itself failed.
class QueryFailed : public StoreUnavailable {
public:
    QueryFailed(const std::string& message, std::string state) : StoreUnavailable(message), state_(std::move(state)) {}
    const std::string& state() const noexcept { return state_; }
    // Worth running the whole transaction again: it lost a race, and nothing of it was kept.
    bool retryable() const noexcept { return state_ == "40001" || state_ == "40P01"; }

private:
    std::string state_;
};

class Params;
class Result;
Result query(PGconn* connection, const char* sql, const Params& params);

// The values of one statement's $1, $2...: text, except digests, which go as binary bytea.
class Params {
public:
    Params& text(std::string_view value);
    Params& integer(std::int64_t value);
    Params& bytes(const Digest& value);
    Params& null();

private:
    friend Result query(PGconn* connection, const char* sql, const Params& params);
    std::vector<std::string> values_;
    std::vector<bool> nulls_;
    std::vector<int> formats_;
};

// The rows a statement returned, in text form.
class Result {
public:
    explicit Result(PGresult* result) : result_(result) {}
    int rows() const { return PQntuples(result_.get()); }
    bool isNull(int row, int column) const { return PQgetisnull(result_.get(), row, column) != 0; }
    std::string text(int row, int column) const;
    std::int64_t integer(int row, int column) const;
    // A bytea column as the 32 bytes of a digest; nothing when it is NULL or of another length.
    std::optional<Digest> digest(int row, int column) const;

private:
    struct Clear {
        void operator()(PGresult* result) const noexcept { PQclear(result); }
    };
    std::unique_ptr<PGresult, Clear> result_;
};

// Runs one parameterised statement. Throws QueryFailed when the server refuses it or the
// connection breaks.
Result query(PGconn* connection, const char* sql, const Params& params);
inline Result query(PGconn* connection, const char* sql) { return query(connection, sql, Params()); }

// Opens a connection to `url` within `timeout` (libpq waits at least 2 s for a connect), with
// statements and lock waits bounded by the same timeout and TCP keepalives, so that a database
// that vanished is noticed instead of waited for. Throws StoreUnavailable.
Connection connect(const std::string& url, std::chrono::milliseconds timeout);

// False when the server has closed the connection while it was idle (a restart, an
// administrator), which shows without a round trip.
bool stillOpen(PGconn* connection);

// BEGIN on construction, ROLLBACK on destruction unless committed.
class Transaction {
public:
    explicit Transaction(PGconn* connection);
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    void commit();

private:
    PGconn* connection_;
    bool open_ = true;
};

}  // namespace ovrin::server::postgres
