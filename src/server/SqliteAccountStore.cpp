/*
 * Keeps accounts, sign-in and sign-up attempts, sessions, their short-lived tokens and rate-limit
 * counters in a SQLite file. Each public method hands its work to withDatabase, which lends a
 * pooled connection or opens a new one, and pools it again only if the work returned normally.
 * Methods that read a row and then write based on it open a WriteTransaction first, so no other
 * process writes between the two. An attempt is made by createAttempt, gets its code from setCode
 * and is consumed by a complete verify, which opens a session; issueToken and accountByToken then
 * work from that session.
 */
#include "server/SqliteAccountStore.h"

namespace ovrin::server {

namespace {

using sqlite::Statement;
using sqlite::WriteTransaction;

// Upper bound on pooled connections. When the pool is already full, withDatabase lets the returned
// connection go out of scope, which closes it.
constexpr std::size_t maximumIdleConnections = 16;

// Every time column holds Unix milliseconds; duration_cast truncates any finer part, so two
// instants within one millisecond store the same value.
std::int64_t milliseconds(SystemTime time) {
    return std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
}

// Inverse of milliseconds(). A code_expires left at its column default of 0 comes back as the
// epoch.
SystemTime timeOf(std::int64_t milliseconds) {
    return SystemTime(std::chrono::duration_cast<SystemTime::duration>(std::chrono::milliseconds(milliseconds)));
}

// The text stored in attempts.kind, which the schema's CHECK limits to these two values; any kind
// other than signIn is written as sign_up.
std::string_view kindName(AttemptKind kind) { return kind == AttemptKind::signIn ? "sign_in" : "sign_up"; }

// Digests are bound as BLOBs so that SQL compares them byte by byte.
Statement::Run& bind(Statement::Run& run, int index, const Digest& digest) {
    return run.bindBlob(index, digest.data(), digest.size());
}

// A stored blob of any length other than a Digest's, even one byte short, gives nullopt, so verify
// treats it like a code that was never set.
std::optional<Digest> digestOf(const std::vector<unsigned char>& bytes) {
    if (bytes.size() != Digest().size()) {
        return std::nullopt;
    }
    Digest digest{};
    std::copy(bytes.begin(), bytes.end(), digest.begin());
    return digest;
}

// Only a session whose expires is strictly after now is found, so an expired row is ignored even
// before a sweep deletes it. The join supplies the account's email for the returned Session.
std::optional<Session> sessionOf(sqlite3* db, const Digest& secret, SystemTime now) {
    Statement select(db,
                     "SELECT s.id, s.account, a.email FROM sessions s JOIN accounts a ON a.id = s.account "
                     "WHERE s.secret_digest = ?1 AND s.expires > ?2");
    auto run = select.run();
    bind(run, 1, secret).bind(2, milliseconds(now));
    if (!run.step()) {
        return std::nullopt;
    }
    return Session{run.text(0), run.text(1), run.text(2)};
}

// The account a verified attempt opens: a sign-in's own, or for a sign-up the account that has
// the address, created now unless another attempt created it meanwhile.
std::optional<std::string> accountToOpen(sqlite3* db, AttemptKind kind, const std::string& email,
                                         const std::optional<std::string>& account, const std::string& newAccountId,
                                         SystemTime now) {
    // The insert does nothing when the address already belongs to an account, for instance one
    // made by a concurrent sign-up, and the select then returns whichever id holds it. Emails
    // compare with NOCASE, so addresses that differ only in ASCII case open the same account.
    if (kind == AttemptKind::signUp) {
        Statement insert(db,
                         "INSERT INTO accounts (id, email, created) VALUES (?1, ?2, ?3) "
                         "ON CONFLICT (email) DO NOTHING");
        insert.run().bind(1, newAccountId).bind(2, email).bind(3, milliseconds(now)).step();
        Statement select(db, "SELECT id FROM accounts WHERE email = ?1");
        auto run = select.run();
        run.bind(1, email);
        return run.step() ? std::optional(run.text(0)) : std::nullopt;
    }
    // A sign-in's account is returned as recorded on the attempt; nullopt when none was recorded.
    return account;
}

}  // namespace

// Opens no connection; the first one is opened by the first call through withDatabase.
SqliteAccountStore::SqliteAccountStore(std::filesystem::path file, std::chrono::milliseconds busyTimeout)
    : file_(std::move(file)), busyTimeout_(busyTimeout) {}

// The mutex guards only the pool, so threads run their work on separate connections at the same
// time. The newest idle connection is reused first. If work throws, unwinding skips the return to
// the pool and the unique_ptr closes the connection.
template <typename Work>
auto SqliteAccountStore::withDatabase(Work&& work) {
    sqlite::Database db;
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            db = std::move(idle_.back());
            idle_.pop_back();
        }
    }
    // Opening happens outside the lock because openDatabase can wait out the busy timeout and
    // prepare the schema.
    if (!db) {
        db = sqlite::openDatabase(file_, busyTimeout_);
    }
    // On failure the connection is dropped, not returned: whatever went wrong may be its own.
    auto result = work(db.get());
    std::lock_guard lock(mutex_);
    if (idle_.size() < maximumIdleConnections) {
        idle_.push_back(std::move(db));
    }
    return result;
}

// The match uses the column's NOCASE collation; the returned Account carries the address as
// stored, not as given.
std::optional<Account> SqliteAccountStore::accountByEmail(const std::string& email) {
    return withDatabase([&](sqlite3* db) -> std::optional<Account> {
        Statement select(db, "SELECT id, email FROM accounts WHERE email = ?1");
        auto run = select.run();
        run.bind(1, email);
        if (!run.step()) {
            return std::nullopt;
        }
        return Account{run.text(0), run.text(1)};
    });
}

// If the digest already exists, its primary key makes the insert throw, and the WriteTransaction
// rolls back the sweep with it.
void SqliteAccountStore::createAttempt(const NewAttempt& attempt, SystemTime now) {
    withDatabase([&](sqlite3* db) {
        WriteTransaction transaction(db);
        // Attempts are left behind whenever someone gives up; each new one sweeps out the dead.
        Statement sweep(db, "DELETE FROM attempts WHERE expires <= ?1");
        sweep.run().bind(1, milliseconds(now)).step();
        Statement insert(db,
                         "INSERT INTO attempts (digest, kind, email, account, expires) VALUES (?1, ?2, ?3, ?4, ?5)");
        auto run = insert.run();
        bind(run, 1, attempt.digest).bind(2, kindName(attempt.kind)).bind(3, attempt.email);
        if (attempt.account) {
            run.bind(4, *attempt.account);
        } else {
            run.bindNull(4);
        }
        run.bind(5, milliseconds(attempt.expires)).step();
        transaction.commit();
        // The true exists only because withDatabase stores the work's result in a variable, and a
        // void result cannot be stored.
        return true;
    });
}

// An attempt is live only when digest and kind both match, it has not expired and its failures are
// below the limit. For example, with maximumFailures 5, an attempt with 5 failures gives nullopt.
std::optional<std::string> SqliteAccountStore::liveAttemptEmail(const Digest& attempt, AttemptKind kind, SystemTime now,
                                                                int maximumFailures) {
    return withDatabase([&](sqlite3* db) -> std::optional<std::string> {
        Statement select(db,
                         "SELECT email FROM attempts WHERE digest = ?1 AND kind = ?2 AND expires > ?3 "
                         "AND failures < ?4");
        auto run = select.run();
        bind(run, 1, attempt).bind(2, kindName(kind)).bind(3, milliseconds(now));
        run.bind(4, static_cast<std::int64_t>(maximumFailures));
        return run.step() ? std::optional(run.text(0)) : std::nullopt;
    });
}

// Matches on the digest alone, without checking kind, expiry or failures. An unknown digest
// updates nothing and raises no error. A second call replaces the earlier code and keeps the
// failure count.
void SqliteAccountStore::setCode(const Digest& attempt, const Digest& code, SystemTime codeExpires) {
    withDatabase([&](sqlite3* db) {
        Statement update(db, "UPDATE attempts SET code_digest = ?2, code_expires = ?3 WHERE digest = ?1");
        auto run = update.run();
        bind(run, 1, attempt);
        bind(run, 2, code).bind(3, milliseconds(codeExpires)).step();
        return true;
    });
}

// The select ignores expiry and failures; judgeCode decides from the whole record, which is
// nullopt when no row matches. Only incorrect and complete write anything. The transaction commits
// for every verdict, and an exception rolls back the failure count, the deletion and the session
// together.
Verification SqliteAccountStore::verify(const Digest& attempt, AttemptKind kind, const Digest& code, SystemTime now,
                                        int maximumFailures, const NewSession& session,
                                        const std::string& newAccountId) {
    return withDatabase([&](sqlite3* db) {
        // The write lock is taken before the attempt is read, so that guesses sent at once are
        // counted one after another and cannot get past the limit together.
        WriteTransaction transaction(db);
        std::optional<AttemptRecord> record;
        std::string email;
        std::optional<std::string> account;
        {
            Statement select(db,
                             "SELECT code_digest, code_expires, failures, expires, email, account FROM attempts "
                             "WHERE digest = ?1 AND kind = ?2");
            auto run = select.run();
            bind(run, 1, attempt).bind(2, kindName(kind));
            if (run.step()) {
                // A NULL code_digest, meaning no code was set yet, becomes nullopt.
                record = AttemptRecord{run.isNull(0) ? std::nullopt : digestOf(run.blob(0)), timeOf(run.integer(1)),
                                       static_cast<int>(run.integer(2)), timeOf(run.integer(3))};
                email = run.text(4);
                if (!run.isNull(5)) {
                    account = run.text(5);
                }
            }
        }
        Verification verification{judgeCode(record, code, now, maximumFailures), std::nullopt};
        if (verification.verdict == CodeVerdict::incorrect) {
            Statement count(db, "UPDATE attempts SET failures = failures + 1 WHERE digest = ?1");
            auto run = count.run();
            bind(run, 1, attempt).step();
        } else if (verification.verdict == CodeVerdict::complete) {
            // The attempt is deleted before the session is made, inside the same transaction, so
            // it cannot complete twice; if the session insert throws, the deletion is undone as
            // well.
            Statement consume(db, "DELETE FROM attempts WHERE digest = ?1");
            auto consumed = consume.run();
            bind(consumed, 1, attempt).step();
            const auto opened = accountToOpen(db, kind, email, account, newAccountId, now);
            if (!opened) {
                // The account of a sign-in went away while its code was in the mail.
                verification.verdict = CodeVerdict::attemptGone;
            } else {
                Statement insert(db,
                                 "INSERT INTO sessions (id, secret_digest, account, created, expires) "
                                 "VALUES (?1, ?2, ?3, ?4, ?5)");
                auto run = insert.run();
                run.bind(1, session.id);
                bind(run, 2, session.secretDigest).bind(3, *opened).bind(4, milliseconds(now));
                run.bind(5, milliseconds(session.expires)).step();
                // The session is read back through the join to get the account's email. A
                // session.expires that is not after now gives nullopt here even though the row was
                // inserted.
                verification.session = sessionOf(db, session.secretDigest, now);
            }
        }
        transaction.commit();
        return verification;
    });
}

// Counts in fixed windows. With limit 3 and a 60-second window, uses at 0, 10 and 20 s count 1, 2
// and 3 and each return nullopt. A use at 30 s returns 60 s. At 60 s the row is swept because
// window_ends <= now, and a new window ending at 120 s begins.
std::optional<SystemTime> SqliteAccountStore::countUse(const Digest& key, int limit, std::chrono::seconds window,
                                                       SystemTime now) {
    return withDatabase([&](sqlite3* db) -> std::optional<SystemTime> {
        WriteTransaction transaction(db);
        Statement sweep(db, "DELETE FROM rate_limits WHERE window_ends <= ?1");
        sweep.run().bind(1, milliseconds(now)).step();
        std::optional<std::int64_t> windowEnds;
        std::int64_t uses = 0;
        {
            Statement select(db, "SELECT window_ends, hits FROM rate_limits WHERE key = ?1");
            auto run = select.run();
            bind(run, 1, key);
            if (run.step()) {
                windowEnds = run.integer(0);
                uses = run.integer(1);
            }
        }
        if (windowEnds && uses >= limit) {
            // Returning here skips the commit, so the rollback also undoes the sweep.
            return timeOf(*windowEnds);
        }
        Statement upsert(db,
                         "INSERT INTO rate_limits (key, window_ends, hits) VALUES (?1, ?2, 1) "
                         "ON CONFLICT (key) DO UPDATE SET hits = hits + 1");
        auto run = upsert.run();
        // ?2 takes effect only when a row is inserted; the update branch keeps the existing window
        // end.
        bind(run, 1, key).bind(2, milliseconds(now + window)).step();
        transaction.commit();
        return std::nullopt;
    });
}

std::optional<Session> SqliteAccountStore::sessionBySecret(const Digest& secret, SystemTime now) {
    return withDatabase([&](sqlite3* db) { return sessionOf(db, secret, now); });
}

// Sweeps expired tokens and sessions, then needs a live session for the secret; when there is
// none, the rollback discards the sweeps. The expiry is set, not maxed, so sessionExpires can
// shorten a session. The returned Session is the one read before extending.
std::optional<Session> SqliteAccountStore::issueToken(const Digest& secret, const Digest& token,
                                                      SystemTime tokenExpires, SystemTime sessionExpires,
                                                      SystemTime now) {
    return withDatabase([&](sqlite3* db) -> std::optional<Session> {
        WriteTransaction transaction(db);
        Statement sweepTokens(db, "DELETE FROM session_tokens WHERE expires <= ?1");
        sweepTokens.run().bind(1, milliseconds(now)).step();
        Statement sweepSessions(db, "DELETE FROM sessions WHERE expires <= ?1");
        sweepSessions.run().bind(1, milliseconds(now)).step();
        auto session = sessionOf(db, secret, now);
        if (!session) {
            return std::nullopt;
        }
        Statement insert(db, "INSERT INTO session_tokens (digest, session, expires) VALUES (?1, ?2, ?3)");
        auto inserted = insert.run();
        bind(inserted, 1, token).bind(2, session->id).bind(3, milliseconds(tokenExpires)).step();
        Statement extend(db, "UPDATE sessions SET expires = ?2 WHERE id = ?1");
        extend.run().bind(1, session->id).bind(2, milliseconds(sessionExpires)).step();
        transaction.commit();
        return session;
    });
}

// Only a session that is still unexpired is removed; for an expired one this returns false and
// deletes nothing. Its tokens are deleted before the session row itself.
bool SqliteAccountStore::revokeSession(const Digest& secret, SystemTime now) {
    return withDatabase([&](sqlite3* db) {
        WriteTransaction transaction(db);
        const auto session = sessionOf(db, secret, now);
        if (session) {
            Statement tokens(db, "DELETE FROM session_tokens WHERE session = ?1");
            tokens.run().bind(1, session->id).step();
            Statement remove(db, "DELETE FROM sessions WHERE id = ?1");
            remove.run().bind(1, session->id).step();
        }
        transaction.commit();
        return session.has_value();
    });
}

// ?2 is bound once and checked against both expiries, so a token stops working when either it or
// its session lapses.
std::optional<std::string> SqliteAccountStore::accountByToken(const Digest& token, SystemTime now) {
    return withDatabase([&](sqlite3* db) -> std::optional<std::string> {
        Statement select(db,
                         "SELECT s.account FROM session_tokens t JOIN sessions s ON s.id = t.session "
                         "WHERE t.digest = ?1 AND t.expires > ?2 AND s.expires > ?2");
        auto run = select.run();
        bind(run, 1, token).bind(2, milliseconds(now));
        return run.step() ? std::optional(run.text(0)) : std::nullopt;
    });
}

}  // namespace ovrin::server
