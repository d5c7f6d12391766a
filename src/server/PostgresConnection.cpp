/*
 * Wraps libpq for the store. Params builds values, null flags and formats in parallel vectors, and
 * query() sends them with PQexecParams, returning a Result or throwing QueryFailed. Result reads
 * fields as text, integers or digests. connect() opens a connection with network, statement and
 * lock timeouts. stillOpen() tests an idle connection, and Transaction issues BEGIN on
 * construction and rolls back on destruction unless commit() succeeded.
 */
#include "server/PostgresConnection.h"

#include <poll.h>

#include <algorithm>
#include <charconv>

namespace ovrin::server::postgres {

namespace {

std::string firstLine(const char* message) {
    std::string text = message != nullptr ? message : "";
    if (const auto end = text.find('\n'); end != std::string::npos) {
        text.resize(end);
    }
    return text;
}

int hexValue(char digit) {
    if (digit >= '0' && digit <= '9') {
        return digit - '0';
    }
    if (digit >= 'a' && digit <= 'f') {
        return digit - 'a' + 10;
    }
    if (digit >= 'A' && digit <= 'F') {
        return digit - 'A' + 10;
    }
    return -1;
}

}  // namespace

Params& Params::text(std::string_view value) {
    values_.emplace_back(value);
    nulls_.push_back(false);
    formats_.push_back(0);
    return *this;
}

// Sent as decimal text, which is why the statements cast such placeholders with ::bigint or
// ::integer.
Params& Params::integer(std::int64_t value) { return text(std::to_string(value)); }

Params& Params::bytes(const Digest& value) {
    values_.emplace_back(reinterpret_cast<const char*>(value.data()), value.size());
    nulls_.push_back(false);
    // Binary format, so the raw bytes reach a bytea column with no escaping.
    formats_.push_back(1);
    return *this;
}

Params& Params::null() {
    // The empty value is never sent, because query passes a null pointer for it.
    values_.emplace_back();
    nulls_.push_back(true);
    formats_.push_back(0);
    return *this;
}

std::string Result::text(int row, int column) const {
    // Uses the field's length, so a value containing NUL bytes is kept whole.
    return std::string(PQgetvalue(result_.get(), row, column),
                       static_cast<std::size_t>(PQgetlength(result_.get(), row, column)));
}

std::int64_t Result::integer(int row, int column) const {
    const char* value = PQgetvalue(result_.get(), row, column);
    const auto length = static_cast<std::size_t>(PQgetlength(result_.get(), row, column));
    std::int64_t number = 0;
    const auto [end, error] = std::from_chars(value, value + length, number);
    // The whole field must be a number: "42" gives 42, while "42x" or an empty field, which is how
    // a NULL reads, throws.
    if (error != std::errc() || end != value + length) {
        throw StoreUnavailable("the database returned a malformed number");
    }
    return number;
}

std::optional<Digest> Result::digest(int row, int column) const {
    if (isNull(row, column)) {
        return std::nullopt;
    }
    // bytea in text form: \x and two hex digits per byte.
    const std::string value = text(row, column);
    Digest digest{};
    // Two characters for the prefix plus two per byte, so a 32-byte digest would need 66.
    if (value.size() != 2 + 2 * digest.size() || !value.starts_with("\\x")) {
        return std::nullopt;
    }
    for (std::size_t index = 0; index < digest.size(); ++index) {
        const int high = hexValue(value[2 + 2 * index]);
        const int low = hexValue(value[3 + 2 * index]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        digest[index] = static_cast<unsigned char>(high * 16 + low);
    }
    return digest;
}

Result query(PGconn* connection, const char* sql, const Params& params) {
    std::vector<const char*> values;
    std::vector<int> lengths;
    for (std::size_t index = 0; index < params.values_.size(); ++index) {
        values.push_back(params.nulls_[index] ? nullptr : params.values_[index].data());
        lengths.push_back(static_cast<int>(params.values_[index].size()));
    }
    // No parameter types are passed, so the server infers them. The final 0 asks for text results,
    // which Result::digest relies on.
    PGresult* raw = PQexecParams(connection, sql, static_cast<int>(values.size()), nullptr, values.data(),
                                 lengths.data(), params.formats_.data(), 0);
    Result result(raw);
    const auto status = PQresultStatus(raw);
    if (raw != nullptr && (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK)) {
        return result;
    }
    // A lost connection is reported with an empty SQLSTATE and a refused statement with the
    // server's code, so callers can tell the two apart.
    if (raw == nullptr || PQstatus(connection) != CONNECTION_OK) {
        throw QueryFailed("the database connection failed: " + firstLine(PQerrorMessage(connection)), "");
    }
    const char* state = PQresultErrorField(raw, PG_DIAG_SQLSTATE);
    throw QueryFailed("the database refused a statement: " + firstLine(PQresultErrorMessage(raw)),
                      state != nullptr ? state : "");
}

Connection connect(const std::string& url, std::chrono::milliseconds timeout) {
    // connect_timeout counts whole seconds, rounded up and at least 2: 500 ms gives 2 and 3500 ms
    // gives 4. tcp_user_timeout takes milliseconds, at least 1000.
    const auto seconds = std::max<long long>(2, (timeout.count() + 999) / 1000);
    const std::string connectTimeout = std::to_string(seconds);
    const std::string userTimeout = std::to_string(std::max<long long>(1000, timeout.count()));
    // The URL comes first and is expanded; the keywords after it override what it says.
    const char* keywords[] = {"dbname",           "connect_timeout",
                              "tcp_user_timeout", "keepalives",
                              "keepalives_idle",  "keepalives_interval",
                              "keepalives_count", "application_name",
                              "client_encoding",  nullptr};
    // Keepalives begin after 10 s idle, probe every 5 s and give up after 3 unanswered probes.
    const char* values[] = {
        url.c_str(), connectTimeout.c_str(), userTimeout.c_str(), "1", "10", "5", "3", "ovrin-server", "UTF8", nullptr};
    Connection connection(PQconnectdbParams(keywords, values, 1));
    if (!connection) {
        throw StoreUnavailable("cannot connect to the database: out of memory");
    }
    if (PQstatus(connection.get()) != CONNECTION_OK) {
        throw StoreUnavailable("cannot connect to the database: " + firstLine(PQerrorMessage(connection.get())));
    }
    // Notices (a server shutting down says so before it closes) are not for the request log.
    PQsetNoticeProcessor(
        connection.get(), [](void*, const char*) {}, nullptr);
    // At least a millisecond: PostgreSQL reads 0 as no limit at all.
    const std::string milliseconds = std::to_string(std::max<long long>(1, timeout.count()));
    // A slow or stuck database fails the request after the timeout instead of holding it.
    query(connection.get(), "SELECT set_config('statement_timeout', $1, false), set_config('lock_timeout', $1, false)",
          Params().text(milliseconds));
    return connection;
}

bool stillOpen(PGconn* connection) {
    // A connection that is not idle between transactions is reported as not open.
    if (PQstatus(connection) != CONNECTION_OK || PQtransactionStatus(connection) != PQTRANS_IDLE) {
        return false;
    }
    // An idle connection is sent nothing unasked (the service never listens for notifications):
    // anything to read is the server saying goodbye, or the end of the stream.
    pollfd socket{PQsocket(connection), POLLIN, 0};
    // A poll error (-1) and readable data (1) both count as closed.
    return ::poll(&socket, 1, 0) == 0;
}

Transaction::Transaction(PGconn* connection) : connection_(connection) { query(connection, "BEGIN"); }

Transaction::~Transaction() {
    // Rolls back only an uncommitted transaction on a connection that is still up, and uses PQexec
    // directly so the destructor cannot throw.
    if (open_ && PQstatus(connection_) == CONNECTION_OK && PQtransactionStatus(connection_) != PQTRANS_IDLE) {
        PGresult* result = PQexec(connection_, "ROLLBACK");
        PQclear(result);
    }
}

void Transaction::commit() {
    query(connection_, "COMMIT");
    // Cleared only after COMMIT succeeds; if COMMIT throws, the destructor still sees the
    // transaction as open.
    open_ = false;
}

}  // namespace ovrin::server::postgres
