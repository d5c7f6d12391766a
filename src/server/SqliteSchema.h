#pragma once

#include <sqlite3.h>

#include <cstdint>
#include <filesystem>

namespace ovrin::server::sqlite {

// The version of the tables this program reads and writes, kept in `PRAGMA user_version`.
constexpr std::int64_t schemaVersion = 2;

// Creates the tables in a new file, or brings a file of an earlier version up to this one in a
// single transaction that keeps what it holds. Throws StoreUnavailable for a file of a version
// this program does not know.
void prepareSchema(sqlite3* db, const std::filesystem::path& file);

}  // namespace ovrin::server::sqlite
