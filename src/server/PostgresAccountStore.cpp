/*
 * Implements the account store as SQL run on connections lent by pool_.run, and stores every time
 * as whole milliseconds since the epoch in bigint columns. An attempt is created under its digest,
 * given a code by setCode and settled by verify. On success verify deletes the attempt, finds or
 * creates the account and inserts a session. issueToken then adds tokens to a live session and
 * extends it, and accountByToken resolves those tokens. Expired attempts, sessions, tokens and
 * rate-limit windows are removed at most 100 at a time by the operations that add rows of their
 * kind.
 */
#include "server/PostgresAccountStore.h"

namespace ovrin::server {

namespace {

using postgres::Params;
using postgres::query;
using postgres::Result;
using postgres::Transaction;

// Truncates, so sub-millisecond parts are lost and timeOf(milliseconds(t)) can be up to a
// millisecond earlier than t.
std::int64_t milliseconds(SystemTime time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

SystemTime timeOf(std::int64_t milliseconds) {
    return SystemTime(std::chrono::duration_cast<SystemTime::duration>(std::chrono::milliseconds(milliseconds)));
}

// Any kind other than signIn is stored as sign_up.
std::string_view kindName(AttemptKind kind) { return kind == AttemptKind::signIn ? "sign_in" : "sign_up"; }

// `FOR UPDATE` when the caller goes on to change the session.
std::optional<Session> sessionOf(PGconn* connection, const Digest& secret, SystemTime now, bool lock = false) {
    // Finds only sessions whose expiry is strictly after now. FOR UPDATE OF s locks the session
    // row and leaves the joined account unlocked, and the lock lasts only inside a transaction, as
    // in issueToken.
    const Result row =
        query(connection,
              lock ? "SELECT s.id, s.account, a.email FROM sessions s JOIN accounts a ON a.id = s.account "
                     "WHERE s.secret_digest = $1 AND s.expires > $2::bigint FOR UPDATE OF s"
                   : "SELECT s.id, s.account, a.email FROM sessions s JOIN accounts a ON a.id = s.account "
                     "WHERE s.secret_digest = $1 AND s.expires > $2::bigint",
              Params().bytes(secret).integer(milliseconds(now)));
    if (row.rows() == 0) {
        return std::nullopt;
    }
    return Session{row.text(0, 0), row.text(0, 1), row.text(0, 2)};
}

// The account a verified attempt opens: a sign-in's own, or for a sign-up the account that has
// the address, created now unless another attempt created it meanwhile (the insert waits for
// that one's transaction, and the next statement sees what it committed).
std::optional<std::string> accountToOpen(PGconn* connection, AttemptKind kind, const std::string& email,
                                         const std::optional<std::string>& account, const std::string& newAccountId,
                                         SystemTime now) {
    // May be empty when the attempt was stored without an account.
    if (kind == AttemptKind::signIn) {
        return account;
    }
    // The conflict target is the lower(email) index, so addresses that differ only in letter case
    // are one account, and losing a race inserts nothing instead of failing.
    query(connection,
          "INSERT INTO accounts (id, email, created) VALUES ($1, $2, $3::bigint) "
          "ON CONFLICT ((lower(email))) DO NOTHING",
          Params().text(newAccountId).text(email).integer(milliseconds(now)));
    // Reads whichever row holds the address, whether this insert's or the other attempt's.
    const Result row =
        query(connection, "SELECT id FROM accounts WHERE lower(email) = lower($1)", Params().text(email));
    return row.rows() > 0 ? std::optional(row.text(0, 0)) : std::nullopt;
}

}  // namespace

// Matched without regard to letter case; the email returned is the stored spelling.
std::optional<Account> PostgresAccountStore::accountByEmail(const std::string& email) {
    return pool_.run([&](PGconn* connection) -> std::optional<Account> {
        const Result row =
            query(connection, "SELECT id, email FROM accounts WHERE lower(email) = lower($1)", Params().text(email));
        if (row.rows() == 0) {
            return std::nullopt;
        }
        return Account{row.text(0, 0), row.text(0, 1)};
    });
}

void PostgresAccountStore::createAttempt(const NewAttempt& attempt, SystemTime now) {
    pool_.run([&](PGconn* connection) {
        // Placeholders follow the order added: $1 digest, $2 kind, $3 email, $4 account or NULL,
        // $5 expiry, $6 now.
        Params params;
        params.bytes(attempt.digest).text(kindName(attempt.kind)).text(attempt.email);
        attempt.account ? params.text(*attempt.account) : params.null();
        params.integer(milliseconds(attempt.expires)).integer(milliseconds(now));
        // Attempts are left behind whenever someone gives up; each new one sweeps out some of the
        // dead, passing over rows another instance holds rather than waiting for them.
        query(connection,
              "WITH sweep AS (DELETE FROM attempts WHERE digest IN (SELECT digest FROM attempts "
              "WHERE expires <= $6::bigint LIMIT 100 FOR UPDATE SKIP LOCKED)) "
              "INSERT INTO attempts (digest, kind, email, account, expires) VALUES ($1, $2, $3, $4, $5::bigint)",
              params);
        return true;
    });
}

std::optional<std::string> PostgresAccountStore::liveAttemptEmail(const Digest& attempt, AttemptKind kind,
                                                                  SystemTime now, int maximumFailures) {
    return pool_.run([&](PGconn* connection) -> std::optional<std::string> {
        // Live means the right kind, not expired and fewer failures than the limit: with
        // maximumFailures 5, four failures still count as live and five do not.
        const Result row =
            query(connection,
                  "SELECT email FROM attempts WHERE digest = $1 AND kind = $2 AND expires > $3::bigint "
                  "AND failures < $4::integer",
                  Params().bytes(attempt).text(kindName(kind)).integer(milliseconds(now)).integer(maximumFailures));
        return row.rows() > 0 ? std::optional(row.text(0, 0)) : std::nullopt;
    });
}

void PostgresAccountStore::setCode(const Digest& attempt, const Digest& code, SystemTime codeExpires) {
    pool_.run([&](PGconn* connection) {
        // Matches on the digest alone, with no check of kind or expiry; when the attempt is
        // already gone, no row is updated and nothing is raised.
        query(connection, "UPDATE attempts SET code_digest = $2, code_expires = $3::bigint WHERE digest = $1",
              Params().bytes(attempt).bytes(code).integer(milliseconds(codeExpires)));
        return true;
    });
}

Verification PostgresAccountStore::verify(const Digest& attempt, AttemptKind kind, const Digest& code, SystemTime now,
                                          int maximumFailures, const NewSession& session,
                                          const std::string& newAccountId) {
    return pool_.run([&](PGconn* connection) {
        Transaction transaction(connection);
        // The attempt's row is locked before it is judged, so that guesses sent at once, to any
        // instance, are counted one after another and cannot get past the limit together.
        const Result row = query(connection,
                                 "SELECT code_digest, code_expires, failures, expires, email, account FROM attempts "
                                 "WHERE digest = $1 AND kind = $2 FOR UPDATE",
                                 Params().bytes(attempt).text(kindName(kind)));
        // Stays empty when no attempt matches both digest and kind, and judgeCode is then given no
        // record.
        std::optional<AttemptRecord> record;
        std::string email;
        std::optional<std::string> account;
        if (row.rows() > 0) {
            // Columns in order are the code digest (empty when NULL or not well-formed hex), the
            // code expiry, the failure count and the attempt expiry.
            record = AttemptRecord{row.digest(0, 0), timeOf(row.integer(0, 1)), static_cast<int>(row.integer(0, 2)),
                                   timeOf(row.integer(0, 3))};
            email = row.text(0, 4);
            if (!row.isNull(0, 5)) {
                account = row.text(0, 5);
            }
        }
        Verification verification{judgeCode(record, code, now, maximumFailures), std::nullopt};
        if (verification.verdict == CodeVerdict::incorrect) {
            // The extra failure is committed with the transaction, so the next guess is judged
            // against it.
            query(connection, "UPDATE attempts SET failures = failures + 1 WHERE digest = $1", Params().bytes(attempt));
        } else if (verification.verdict == CodeVerdict::complete) {
            // Deleted before the session is made, so the same code cannot open a second session.
            query(connection, "DELETE FROM attempts WHERE digest = $1", Params().bytes(attempt));
            const auto opened = accountToOpen(connection, kind, email, account, newAccountId, now);
            if (!opened) {
                // The account of a sign-in went away while its code was in the mail.
                verification.verdict = CodeVerdict::attemptGone;
            } else {
                query(connection,
                      "INSERT INTO sessions (id, secret_digest, account, created, expires) "
                      "VALUES ($1, $2, $3, $4::bigint, $5::bigint)",
                      Params()
                          .text(session.id)
                          .bytes(session.secretDigest)
                          .text(*opened)
                          .integer(milliseconds(now))
                          .integer(milliseconds(session.expires)));
                // Read back through sessionOf to join in the account's email.
                verification.session = sessionOf(connection, session.secretDigest, now);
            }
        }
        // Reached on every verdict. If a statement throws, no commit happens and the Transaction
        // destructor rolls back.
        transaction.commit();
        return verification;
    });
}

std::optional<SystemTime> PostgresAccountStore::countUse(const Digest& key, int limit, std::chrono::seconds window,
                                                         SystemTime now) {
    return pool_.run([&](PGconn* connection) -> std::optional<SystemTime> {
        // Clears up to 100 ended windows of any key first, skipping rows that another instance
        // holds.
        query(connection,
              "DELETE FROM rate_limits WHERE key IN (SELECT key FROM rate_limits WHERE window_ends <= $1::bigint "
              "LIMIT 100 FOR UPDATE SKIP LOCKED)",
              Params().integer(milliseconds(now)));
        // One statement under the key's row lock: a window that ended starts again at one use, a
        // live one counts up to the limit and no further. Concurrent uses from any instance wait
        // for the row and each sees the count the one before it left.
        const Result counted = query(
            connection,
            "INSERT INTO rate_limits AS r (key, window_ends, hits) VALUES ($1, $2::bigint, 1) "
            "ON CONFLICT (key) DO UPDATE SET "
            " window_ends = CASE WHEN r.window_ends <= $3::bigint THEN excluded.window_ends ELSE r.window_ends END,"
            " hits = CASE WHEN r.window_ends <= $3::bigint THEN 1 ELSE r.hits + 1 END "
            "WHERE r.window_ends <= $3::bigint OR r.hits < $4::bigint "
            "RETURNING window_ends",
            Params().bytes(key).integer(milliseconds(now + window)).integer(milliseconds(now)).integer(limit));
        // A returned row means this use was counted, and nullopt tells the caller to go ahead.
        if (counted.rows() > 0) {
            return std::nullopt;
        }
        // With limit 3 and a 60 s window, uses one to three return a row. A fourth use within the
        // window leaves the row unchanged and returns nothing, which lands here, so the caller
        // learns when the window ends.
        const Result full =
            query(connection, "SELECT window_ends FROM rate_limits WHERE key = $1", Params().bytes(key));
        // If the row is gone by the time it is read, now plus the window is returned instead.
        return full.rows() > 0 ? timeOf(full.integer(0, 0)) : now + window;
    });
}

std::optional<Session> PostgresAccountStore::sessionBySecret(const Digest& secret, SystemTime now) {
    // Reads without taking a lock.
    return pool_.run([&](PGconn* connection) { return sessionOf(connection, secret, now); });
}

std::optional<Session> PostgresAccountStore::issueToken(const Digest& secret, const Digest& token,
                                                        SystemTime tokenExpires, SystemTime sessionExpires,
                                                        SystemTime now) {
    return pool_.run([&](PGconn* connection) -> std::optional<Session> {
        // Dead tokens and sessions go with each new token, some at a time, passing over rows
        // another instance holds. Tokens of a removed session open nothing (their session is
        // joined) and expire within minutes.
        query(connection,
              "WITH dead_sessions AS (DELETE FROM sessions WHERE id IN (SELECT id FROM sessions "
              "WHERE expires <= $1::bigint LIMIT 100 FOR UPDATE SKIP LOCKED)) "
              "DELETE FROM session_tokens WHERE digest IN (SELECT digest FROM session_tokens "
              "WHERE expires <= $1::bigint LIMIT 100 FOR UPDATE SKIP LOCKED)",
              Params().integer(milliseconds(now)));
        // The sweep above ran before BEGIN as a statement of its own, so its deletions stand even
        // when no session is found.
        Transaction transaction(connection);
        // Locked so that a concurrent revoke of this session waits until the token is recorded.
        auto session = sessionOf(connection, secret, now, true);
        // Returning without commit leaves the open transaction to the destructor's rollback.
        if (!session) {
            return std::nullopt;
        }
        query(connection, "INSERT INTO session_tokens (digest, session, expires) VALUES ($1, $2, $3::bigint)",
              Params().bytes(token).text(session->id).integer(milliseconds(tokenExpires)));
        // Each token issued sets the session's expiry to sessionExpires, so a session in use keeps
        // being extended.
        query(connection, "UPDATE sessions SET expires = $2::bigint WHERE id = $1",
              Params().text(session->id).integer(milliseconds(sessionExpires)));
        transaction.commit();
        // Returns the id, account and email read before the update.
        return session;
    });
}

bool PostgresAccountStore::revokeSession(const Digest& secret, SystemTime now) {
    return pool_.run([&](PGconn* connection) {
        // One statement removes a live session and its tokens together. An already expired session
        // is left in place, and the call returns false.
        const Result revoked = query(connection,
                                     "WITH gone AS (DELETE FROM sessions WHERE secret_digest = $1 "
                                     "AND expires > $2::bigint RETURNING id), "
                                     "tokens AS (DELETE FROM session_tokens WHERE session IN (SELECT id FROM gone)) "
                                     "SELECT count(*) FROM gone",
                                     Params().bytes(secret).integer(milliseconds(now)));
        return revoked.integer(0, 0) > 0;
    });
}

std::optional<std::string> PostgresAccountStore::accountByToken(const Digest& token, SystemTime now) {
    return pool_.run([&](PGconn* connection) -> std::optional<std::string> {
        // A token opens nothing once either the token or its session has expired.
        const Result row = query(connection,
                                 "SELECT s.account FROM session_tokens t JOIN sessions s ON s.id = t.session "
                                 "WHERE t.digest = $1 AND t.expires > $2::bigint AND s.expires > $2::bigint",
                                 Params().bytes(token).integer(milliseconds(now)));
        return row.rows() > 0 ? std::optional(row.text(0, 0)) : std::nullopt;
    });
}

}  // namespace ovrin::server
