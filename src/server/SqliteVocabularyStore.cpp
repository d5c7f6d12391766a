/*
 * Keeps each account's vocabulary as one SQLite row holding a revision number and the terms as
 * JSON text. Every public call goes through withConnection, which borrows a Connection from an
 * idle pool (or opens a new one), runs one operation on it and returns it to the pool only when
 * that operation did not throw. Each Connection owns its database handle and the statements it
 * builds once at construction. Saves of this process also take turns through writerActive_, so at
 * most one is inside a BEGIN IMMEDIATE transaction at a time.
 */
#include "server/SqliteVocabularyStore.h"

#include <limits>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "server/SqliteStatement.h"

#include "server/WireFormat.h"

namespace ovrin::server {

namespace {

using sqlite::Statement;

// Connections beyond this many are closed when returned instead of kept.
constexpr std::size_t maximumIdleConnections = 64;

}  // namespace

// One database handle with its statements, used by one request at a time between borrow() and
// giveBack().
class SqliteVocabularyStore::Connection {
public:
    Connection(const std::filesystem::path& file, std::chrono::milliseconds busyTimeout)
        : db_(sqlite::openDatabase(file, busyTimeout)), begin_(db_.get(), "BEGIN IMMEDIATE"),
          commit_(db_.get(), "COMMIT"), rollback_(db_.get(), "ROLLBACK"),
          selectList_(db_.get(), "SELECT revision, terms FROM vocabulary WHERE account = ?1"),
          selectRevision_(db_.get(), "SELECT revision FROM vocabulary WHERE account = ?1"),
          upsert_(db_.get(),
                  "INSERT INTO vocabulary (account, revision, terms) VALUES (?1, ?2, ?3) "
                  "ON CONFLICT (account) DO UPDATE SET revision = excluded.revision, terms = excluded.terms") {}

    // With no row for `account`, the result is a default-constructed StoredVocabulary. Text that
    // is not JSON, or not an array of strings, makes parse or get<> throw a json exception, which
    // is turned into StoreUnavailable.
    StoredVocabulary load(const std::string& account) {
        auto run = selectList_.run();
        run.bind(1, account);
        if (!run.step()) {
            return {};
        }
        StoredVocabulary stored;
        stored.revision = run.integer(0);
        try {
            stored.terms = nlohmann::json::parse(run.text(1)).get<std::vector<std::string>>();
        } catch (const nlohmann::json::exception&) {
            throw StoreUnavailable("the stored list of an account is unreadable");
        }
        return stored;
    }

    // Uses the same query as load() but passes the terms text on without decoding it; a missing
    // row again gives a default-constructed value.
    EncodedVocabulary loadEncoded(const std::string& account) {
        auto run = selectList_.run();
        run.bind(1, account);
        if (!run.step()) {
            return {};
        }
        EncodedVocabulary stored{run.text(1), run.integer(0)};
        // Only this program writes the column, after checking the list; the check here keeps a
        // row damaged by anything else out of replies.
        if (!WireFormat::isEncodedTerms(stored.termsJson)) {
            throw StoreUnavailable("the stored list of an account is unreadable");
        }
        return stored;
    }

    // A compare-and-swap on the revision, where a missing row counts as revision 0, so an
    // account's first save must expect 0 and stores revision 1. With 3 expected and 3 stored, the
    // row becomes revision 4 and {terms, 4} is returned; with 2 expected and 3 stored, nothing is
    // written and nullopt reports the conflict.
    std::optional<StoredVocabulary> save(const std::string& account, std::int64_t expectedRevision,
                                         const std::vector<std::string>& terms) {
        // Replies place this text as it is (loadEncoded), so it is written by the same encoder.
        const std::string encoded = WireFormat::encodeTerms(terms);
        // The write lock is taken before the revision is read, so no other save can land
        // between the comparison and the write.
        begin_.execute();
        try {
            std::int64_t current = 0;
            {
                auto run = selectRevision_.run();
                run.bind(1, account);
                if (run.step()) {
                    current = run.integer(0);
                }
            }
            if (current != expectedRevision) {
                rollback_.execute();
                return std::nullopt;
            }
            // Refuses the save rather than let current + 1 overflow the signed 64-bit revision.
            if (current == std::numeric_limits<std::int64_t>::max()) {
                throw StoreUnavailable("the account's revisions are exhausted");
            }
            upsert_.run().bind(1, account).bind(2, current + 1).bind(3, encoded).step();
            commit_.execute();
            return StoredVocabulary{terms, current + 1};
        } catch (...) {
            // Autocommit is off only while a transaction is open, so ROLLBACK runs only when BEGIN
            // succeeded and nothing has ended the transaction yet, for example after a failed
            // upsert or COMMIT.
            if (sqlite3_get_autocommit(db_.get()) == 0) {
                try {
                    rollback_.execute();
                } catch (const StoreUnavailable&) {
                    // The connection is dropped after a failure; closing it rolls back.
                }
            }
            throw;
        }
    }

private:
    sqlite::Database db_;
    Statement begin_;
    Statement commit_;
    Statement rollback_;
    Statement selectList_;
    Statement selectRevision_;
    Statement upsert_;
};

SqliteVocabularyStore::SqliteVocabularyStore(std::filesystem::path file, std::chrono::milliseconds busyTimeout)
    : file_(std::move(file)), busyTimeout_(busyTimeout) {}

SqliteVocabularyStore::~SqliteVocabularyStore() = default;

// Reuses the most recently returned connection. A new one is opened after the lock is released, so
// a slow open does not hold up other borrowers.
std::unique_ptr<SqliteVocabularyStore::Connection> SqliteVocabularyStore::borrow() {
    {
        std::lock_guard lock(mutex_);
        if (!idle_.empty()) {
            auto connection = std::move(idle_.back());
            idle_.pop_back();
            return connection;
        }
    }
    return std::make_unique<Connection>(file_, busyTimeout_);
}

// Past maximumIdleConnections the connection is not kept; it closes when the parameter goes out of
// scope.
void SqliteVocabularyStore::giveBack(std::unique_ptr<Connection> connection) {
    std::lock_guard lock(mutex_);
    if (idle_.size() < maximumIdleConnections) {
        idle_.push_back(std::move(connection));
    }
}

template <typename Work>
auto SqliteVocabularyStore::withConnection(Work&& work) {
    auto connection = borrow();
    // On failure the connection is dropped, not returned: whatever went wrong may be its own.
    auto result = work(*connection);
    giveBack(std::move(connection));
    return result;
}

// Runs no statement: with an empty pool, borrowing constructs a Connection and so opens the file,
// and any failure there propagates to the caller. On success the connection stays in the pool.
void SqliteVocabularyStore::check() {
    withConnection([](Connection&) { return true; });
}

StoredVocabulary SqliteVocabularyStore::load(const std::string& account) {
    return withConnection([&](Connection& connection) { return connection.load(account); });
}

EncodedVocabulary SqliteVocabularyStore::loadEncoded(const std::string& account) {
    return withConnection([&](Connection& connection) { return connection.loadEncoded(account); });
}

// Waits at most busyTimeout_ for another thread's save to finish; wait_for with a predicate
// returns false only if the flag is still set when that time runs out.
std::optional<StoredVocabulary> SqliteVocabularyStore::save(const std::string& account, std::int64_t expectedRevision,
                                                            const std::vector<std::string>& terms) {
    {
        std::unique_lock lock(writerMutex_);
        if (!writerDone_.wait_for(lock, busyTimeout_, [this] { return !writerActive_; })) {
            throw StoreUnavailable("other saves held the store for longer than the busy timeout");
        }
        writerActive_ = true;
    }
    // Clears the flag and wakes one waiting save when this function leaves, whether it returns or
    // withConnection throws.
    struct EndTurn {
        SqliteVocabularyStore& store;
        ~EndTurn() {
            {
                std::lock_guard lock(store.writerMutex_);
                store.writerActive_ = false;
            }
            store.writerDone_.notify_one();
        }
    } endTurn{*this};
    return withConnection([&](Connection& connection) { return connection.save(account, expectedRevision, terms); });
}

}  // namespace ovrin::server
