/*
 * Copies an ovrin SQLite database of schema 1 or 2 into PostgreSQL and reports how many rows went
 * across. The source is read inside one read transaction. The target's schema is prepared, then
 * one PostgreSQL transaction locks every table, refuses or empties a non-empty target, and copies
 * vocabularies. For schema 2 it also copies accounts, unexpired sessions and their unexpired
 * tokens. Attempts and rate-limit counters are never copied. An exception before the final commits
 * leaves the PostgreSQL transaction uncommitted.
 */
#include "server/SqliteToPostgres.h"

#include <sqlite3.h>

#include <algorithm>

#include "server/ConfigurationError.h"
#include "server/PostgresConnection.h"
#include "server/PostgresSchema.h"
#include "server/SqliteStatement.h"

namespace ovrin::server {

namespace {

using postgres::Params;
using postgres::query;

// A digest of the wrong length aborts the whole copy instead of being skipped.
Digest digestOf(const std::vector<unsigned char>& bytes) {
    Digest digest{};
    if (bytes.size() != digest.size()) {
        throw StoreUnavailable("the SQLite file holds a malformed digest");
    }
    std::copy(bytes.begin(), bytes.end(), digest.begin());
    return digest;
}

// Opened without CREATE, so a missing file fails instead of being created, and without the WAL
// switch or schema preparation that openDatabase performs.
sqlite::Database openReadOnly(const std::filesystem::path& file) {
    sqlite3* handle = nullptr;
    const int result = sqlite3_open_v2(file.c_str(), &handle, SQLITE_OPEN_READONLY, nullptr);
    sqlite::Database db(handle);
    if (result != SQLITE_OK) {
        throw ConfigurationError("cannot open " + file.string() + ": " +
                                 (handle != nullptr ? sqlite3_errmsg(handle) : "out of memory"));
    }
    return db;
}

// PostgreSQL gives a boolean as t or f in text; anything but f counts as non-empty. Only these
// three tables are checked.
bool isEmpty(PGconn* target) {
    const auto counted = query(target,
                               "SELECT EXISTS (SELECT 1 FROM vocabulary) OR EXISTS (SELECT 1 FROM accounts) "
                               "OR EXISTS (SELECT 1 FROM sessions)");
    return counted.text(0, 0) == "f";
}

// Tokens go before the sessions they name, and sessions and attempts before accounts.
void empty(PGconn* target) {
    query(target, "DELETE FROM session_tokens");
    query(target, "DELETE FROM sessions");
    query(target, "DELETE FROM attempts");
    query(target, "DELETE FROM rate_limits");
    query(target, "DELETE FROM accounts");
    query(target, "DELETE FROM vocabulary");
}

// One INSERT per row; a duplicate key throws and abandons the whole PostgreSQL transaction.
std::int64_t copyVocabularies(sqlite3* source, PGconn* target) {
    sqlite::Statement select(source, "SELECT account, revision, terms FROM vocabulary");
    auto row = select.run();
    std::int64_t copied = 0;
    while (row.step()) {
        query(target, "INSERT INTO vocabulary (account, revision, terms) VALUES ($1, $2::bigint, $3)",
              Params().text(row.text(0)).integer(row.integer(1)).text(row.text(2)));
        ++copied;
    }
    return copied;
}

std::int64_t copyAccounts(sqlite3* source, PGconn* target) {
    sqlite::Statement select(source, "SELECT id, email, created FROM accounts");
    auto row = select.run();
    std::int64_t copied = 0;
    while (row.step()) {
        query(target, "INSERT INTO accounts (id, email, created) VALUES ($1, $2, $3::bigint)",
              Params().text(row.text(0)).text(row.text(1)).integer(row.integer(2)));
        ++copied;
    }
    return copied;
}

// Sessions already expired at now are left behind.
std::int64_t copySessions(sqlite3* source, PGconn* target, std::int64_t now) {
    sqlite::Statement select(source,
                             "SELECT id, secret_digest, account, created, expires FROM sessions WHERE expires > ?1");
    auto row = select.run();
    row.bind(1, now);
    std::int64_t copied = 0;
    while (row.step()) {
        query(target,
              "INSERT INTO sessions (id, secret_digest, account, created, expires) "
              "VALUES ($1, $2, $3, $4::bigint, $5::bigint)",
              Params()
                  .text(row.text(0))
                  .bytes(digestOf(row.blob(1)))
                  .text(row.text(2))
                  .integer(row.integer(3))
                  .integer(row.integer(4)));
        ++copied;
    }
    return copied;
}

// A token is copied only while both it and its session are unexpired, so no copied token names a
// session that was left out.
std::int64_t copyTokens(sqlite3* source, PGconn* target, std::int64_t now) {
    sqlite::Statement select(source,
                             "SELECT t.digest, t.session, t.expires FROM session_tokens t "
                             "JOIN sessions s ON s.id = t.session WHERE t.expires > ?1 AND s.expires > ?1");
    auto row = select.run();
    row.bind(1, now);
    std::int64_t copied = 0;
    while (row.step()) {
        query(target, "INSERT INTO session_tokens (digest, session, expires) VALUES ($1, $2, $3::bigint)",
              Params().bytes(digestOf(row.blob(0))).text(row.text(1)).integer(row.integer(2)));
        ++copied;
    }
    return copied;
}

}  // namespace

CopiedRows copySqliteToPostgres(const std::filesystem::path& source, PGconn* target, bool overwrite,
                                std::chrono::system_clock::time_point now) {
    // Rejects a missing path or a directory before SQLite is asked to open it.
    if (!std::filesystem::is_regular_file(source)) {
        throw ConfigurationError(source.string() + " is not a file");
    }
    const sqlite::Database db = openReadOnly(source);
    // One read transaction: a server still writing the file cannot tear the copy.
    sqlite::executeOnce(db.get(), "BEGIN");
    const std::int64_t version = sqlite::userVersion(db.get());
    // Version 0, which a file that never held ovrin tables reads as, is rejected, as is any
    // version above 2.
    if (version < 1 || version > 2) {
        throw ConfigurationError(source.string() + " is not an ovrin-server database of a known version (schema " +
                                 std::to_string(version) + ")");
    }
    postgres::prepareSchema(target);
    postgres::Transaction transaction(target);
    // Servers already running on the target wait until the copy is in, or gone.
    query(target, "LOCK TABLE vocabulary, accounts, attempts, sessions, session_tokens, rate_limits IN EXCLUSIVE MODE");
    if (!isEmpty(target)) {
        if (!overwrite) {
            throw ConfigurationError("the PostgreSQL database already holds vocabularies, accounts or sessions; "
                                     "give --overwrite to empty it first");
        }
        empty(target);
    }
    // Converted once, so sessions and tokens are filtered against the same instant.
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
    CopiedRows copied;
    copied.vocabularies = copyVocabularies(db.get(), target);
    // A version-1 file has no account tables, so its other counts keep whatever CopiedRows starts
    // them at.
    if (version >= 2) {
        copied.accounts = copyAccounts(db.get(), target);
        copied.sessions = copySessions(db.get(), target, milliseconds);
        copied.tokens = copyTokens(db.get(), target, milliseconds);
    }
    transaction.commit();
    // The SQLite transaction only read, so committing it just releases its snapshot once the
    // target holds the copy.
    sqlite::executeOnce(db.get(), "COMMIT");
    return copied;
}

}  // namespace ovrin::server
