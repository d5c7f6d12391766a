#include "server/PostgresSchema.h"

#include <string>

#include "server/PostgresConnection.h"

namespace ovrin::server::postgres {

namespace {

// Any fixed number: instances of this service migrating the same database wait for each other.
constexpr std::int64_t migrationLock = 0x6f7672696e;

// Version 1: each account's vocabulary; `terms` is the JSON array the server wrote.
constexpr const char* vocabularyTables[] = {
    "CREATE TABLE vocabulary ("
    " account TEXT NOT NULL PRIMARY KEY,"
    " revision BIGINT NOT NULL CHECK (revision >= 0),"
    " terms TEXT NOT NULL)",
};

// Version 2: accounts opened by an emailed code, attempts in progress, sessions and their
// short-lived tokens, and rate-limit counters. Secrets are kept only as SHA-256 digests; times
// are Unix milliseconds. Addresses are unique regardless of case, as in the SQLite file.
constexpr const char* accountTables[] = {
    "CREATE TABLE accounts ("
    " id TEXT NOT NULL PRIMARY KEY,"
    " email TEXT NOT NULL,"
    " created BIGINT NOT NULL)",
    "CREATE UNIQUE INDEX accounts_by_email ON accounts (lower(email))",
    "CREATE TABLE attempts ("
    " digest BYTEA NOT NULL PRIMARY KEY,"
    " kind TEXT NOT NULL CHECK (kind IN ('sign_in', 'sign_up')),"
    " email TEXT NOT NULL,"
    " account TEXT,"
    " code_digest BYTEA,"
    " code_expires BIGINT NOT NULL DEFAULT 0,"
    " failures INTEGER NOT NULL DEFAULT 0,"
    " expires BIGINT NOT NULL)",
    "CREATE INDEX attempts_by_expiry ON attempts (expires)",
    "CREATE TABLE sessions ("
    " id TEXT NOT NULL PRIMARY KEY,"
    " secret_digest BYTEA NOT NULL UNIQUE,"
    " account TEXT NOT NULL,"
    " created BIGINT NOT NULL,"
    " expires BIGINT NOT NULL)",
    "CREATE INDEX sessions_by_expiry ON sessions (expires)",
    "CREATE TABLE session_tokens ("
    " digest BYTEA NOT NULL PRIMARY KEY,"
    " session TEXT NOT NULL,"
    " expires BIGINT NOT NULL)",
    "CREATE INDEX session_tokens_by_session ON session_tokens (session)",
    "CREATE INDEX session_tokens_by_expiry ON session_tokens (expires)",
    "CREATE TABLE rate_limits ("
    " key BYTEA NOT NULL PRIMARY KEY,"
    " window_ends BIGINT NOT NULL,"
    " hits BIGINT NOT NULL)",
};

template <std::size_t count>
void run(PGconn* connection, const char* const (&statements)[count]) {
    for (const char* statement : statements) {
        query(connection, statement);
    }
}

}  // namespace

std::int64_t storedVersion(PGconn* connection) {
    const Result exists = query(connection, "SELECT to_regclass('schema_version') IS NOT NULL");
    if (exists.text(0, 0) != "t") {
        return 0;
    }
    const Result version = query(connection, "SELECT max(version) FROM schema_version");
    return version.isNull(0, 0) ? 0 : version.integer(0, 0);
}

void prepareSchema(PGconn* connection) {
    Transaction transaction(connection);
    // Held to the end of the transaction: a second instance starting now waits here, then finds
    // the work done.
    query(connection, "SELECT pg_advisory_xact_lock($1)", Params().integer(migrationLock));
    const std::int64_t version = storedVersion(connection);
    if (version > schemaVersion) {
        throw StoreUnavailable("the database was written by a later version of ovrin-server (schema " +
                               std::to_string(version) + ")");
    }
    if (version == schemaVersion) {
        return;
    }
    if (version < 1) {
        query(connection,
              "CREATE TABLE schema_version (version BIGINT NOT NULL PRIMARY KEY, applied TIMESTAMPTZ "
              "NOT NULL DEFAULT now())");
        run(connection, vocabularyTables);
    }
    if (version < 2) {
        run(connection, accountTables);
    }
    for (std::int64_t applied = version + 1; applied <= schemaVersion; ++applied) {
        query(connection, "INSERT INTO schema_version (version) VALUES ($1)", Params().integer(applied));
    }
    transaction.commit();
}

}  // namespace ovrin::server::postgres
