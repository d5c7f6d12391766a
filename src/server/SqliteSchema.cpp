/*
 * Creates the SQLite tables for each schema version and brings a file up to schemaVersion,
 * recorded in user_version. prepareSchema does nothing for a current file. For an older file it
 * runs each missing version's creation step in order, inside one write transaction. Any other
 * version makes it throw. The steps only add tables, so a version-1 file keeps its vocabulary
 * rows.
 */
#include "server/SqliteSchema.h"

#include <string>

#include "server/SqliteStatement.h"
#include "server/VocabularyStore.h"

namespace ovrin::server::sqlite {

namespace {

// Version 1: each account's vocabulary.
void createVocabulary(sqlite3* db) {
    // Keyed by account with no rowid; the CHECK rejects a negative revision.
    executeOnce(db,
                "CREATE TABLE vocabulary ("
                " account TEXT NOT NULL PRIMARY KEY,"
                " revision INTEGER NOT NULL CHECK (revision >= 0),"
                " terms TEXT NOT NULL"
                ") STRICT, WITHOUT ROWID");
}

// Version 2: accounts opened by an emailed code, the attempts in progress, sessions and their
// short-lived tokens, and rate-limit counters. Secrets are kept only as SHA-256 digests; times
// are Unix milliseconds.
void createAccounts(sqlite3* db) {
    // UNIQUE with NOCASE makes addresses that differ only in ASCII case collide, which the account
    // store's ON CONFLICT (email) insert relies on.
    executeOnce(db,
                "CREATE TABLE accounts ("
                " id TEXT NOT NULL PRIMARY KEY,"
                " email TEXT NOT NULL UNIQUE COLLATE NOCASE,"
                " created INTEGER NOT NULL"
                ") STRICT");
    // The defaults let createAttempt insert an attempt with no code and no failures. A NULL
    // code_digest marks a code not yet set.
    executeOnce(db,
                "CREATE TABLE attempts ("
                " digest BLOB NOT NULL PRIMARY KEY,"
                " kind TEXT NOT NULL CHECK (kind IN ('sign_in', 'sign_up')),"
                " email TEXT NOT NULL,"
                " account TEXT,"
                " code_digest BLOB,"
                " code_expires INTEGER NOT NULL DEFAULT 0,"
                " failures INTEGER NOT NULL DEFAULT 0,"
                " expires INTEGER NOT NULL"
                ") STRICT, WITHOUT ROWID");
    // Serves the sweeps that delete attempts by expires.
    executeOnce(db, "CREATE INDEX attempts_by_expiry ON attempts (expires)");
    executeOnce(db,
                "CREATE TABLE sessions ("
                " id TEXT NOT NULL PRIMARY KEY,"
                " secret_digest BLOB NOT NULL UNIQUE,"
                " account TEXT NOT NULL,"
                " created INTEGER NOT NULL,"
                " expires INTEGER NOT NULL"
                ") STRICT");
    executeOnce(db, "CREATE INDEX sessions_by_expiry ON sessions (expires)");
    executeOnce(db,
                "CREATE TABLE session_tokens ("
                " digest BLOB NOT NULL PRIMARY KEY,"
                " session TEXT NOT NULL,"
                " expires INTEGER NOT NULL"
                ") STRICT, WITHOUT ROWID");
    // Serves revokeSession, which deletes all of a session's tokens.
    executeOnce(db, "CREATE INDEX session_tokens_by_session ON session_tokens (session)");
    executeOnce(db, "CREATE INDEX session_tokens_by_expiry ON session_tokens (expires)");
    executeOnce(db,
                "CREATE TABLE rate_limits ("
                " key BLOB NOT NULL PRIMARY KEY,"
                " window_ends INTEGER NOT NULL,"
                " hits INTEGER NOT NULL"
                ") STRICT, WITHOUT ROWID");
}

}  // namespace

// A new file reads 0 and gets both steps; version 1 gets only createAccounts. A version above 2,
// or a negative one, skips the upgrade and throws below.
void prepareSchema(sqlite3* db, const std::filesystem::path& file) {
    std::int64_t version = userVersion(db);
    if (version == schemaVersion) {
        return;
    }
    if (version >= 0 && version < schemaVersion) {
        WriteTransaction transaction(db);
        // Another process may have upgraded it while this one waited for the lock.
        version = userVersion(db);
        if (version < 1) {
            createVocabulary(db);
        }
        if (version < 2) {
            createAccounts(db);
        }
        // The version is stamped inside the transaction, so a failure in any step leaves both the
        // tables and the version as they were.
        executeOnce(db, "PRAGMA user_version = " + std::to_string(schemaVersion));
        transaction.commit();
        // Read again so that the check below sees what was committed, whether by this process or
        // another.
        version = userVersion(db);
    }
    if (version != schemaVersion) {
        throw StoreUnavailable(file.string() + " was written by another version of ovrin-server (schema " +
                               std::to_string(version) + ")");
    }
}

}  // namespace ovrin::server::sqlite
