#pragma once

#include <libpq-fe.h>

#include <chrono>
#include <cstdint>
#include <filesystem>

namespace ovrin::server {

struct CopiedRows {
    std::int64_t vocabularies = 0;
    std::int64_t accounts = 0;
    std::int64_t sessions = 0;
    std::int64_t tokens = 0;
};

// Copies an ovrin-server SQLite file (schema 1 or 2, opened read-only and left as it is) into
// the PostgreSQL database of `target`, whose tables are created or brought up to date first:
// vocabularies with their revisions, accounts, and the sessions and tokens still alive at `now`
// (attempts in progress and rate-limit counters are not worth carrying over). All in one
// transaction: the target gets everything or nothing. A target that holds vocabularies,
// accounts or sessions is refused (ConfigurationError) unless `overwrite`, which empties it first.
CopiedRows copySqliteToPostgres(const std::filesystem::path& source, PGconn* target, bool overwrite,
                                std::chrono::system_clock::time_point now);

}  // namespace ovrin::server
