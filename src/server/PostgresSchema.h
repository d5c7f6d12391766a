#pragma once

#include <libpq-fe.h>

#include <cstdint>

namespace ovrin::server::postgres {

// The version of the tables this program reads and writes, kept in the table schema_version.
// The numbers follow the SQLite file's: 1 holds vocabularies, 2 adds accounts.
constexpr std::int64_t schemaVersion = 2;

// Creates the tables in an empty database, or brings one of an earlier version up to this one,
// in a single transaction that keeps what it holds. Instances starting together take turns on an
// advisory lock, so each migration runs once. Throws StoreUnavailable for a database of a version
// this program does not know.
void prepareSchema(PGconn* connection);

// The version the database is at: 0 when it has none of our tables.
std::int64_t storedVersion(PGconn* connection);

}  // namespace ovrin::server::postgres
