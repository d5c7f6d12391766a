#include "server/SqliteVocabularyStore.h"

#include <fcntl.h>
#include <unistd.h>

#include <limits>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "server/WireFormat.h"

namespace ovrin::server {

namespace {

// Bumped, with a migration, whenever the table changes shape.
constexpr std::int64_t schemaVersion = 1;
// Connections beyond this many are closed when returned instead of kept.
constexpr std::size_t maximumIdleConnections = 64;

[[noreturn]] void fail(sqlite3* db, std::string_view what) {
    throw StoreUnavailable(std::string(what) + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory"));
}

struct DatabaseCloser {
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};

// A prepared statement that is reset after every use, so that no finished read keeps a
// snapshot (and the write-ahead log) pinned.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql) : db_(db) {
        if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement_,
                               nullptr) != SQLITE_OK) {
            fail(db, "preparing a statement");
        }
    }
    ~Statement() { sqlite3_finalize(statement_); }

    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // One execution: bind, step, read columns; the statement is reset when it goes.
    class Run {
    public:
        explicit Run(Statement& statement) : statement_(statement) {}
        ~Run() {
            sqlite3_reset(statement_.statement_);
            sqlite3_clear_bindings(statement_.statement_);
        }
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

        Run& bind(int index, std::string_view text) {
            check(sqlite3_bind_text(statement_.statement_, index, text.data(), static_cast<int>(text.size()),
                                    SQLITE_TRANSIENT));
            return *this;
        }
        Run& bind(int index, std::int64_t value) {
            check(sqlite3_bind_int64(statement_.statement_, index, value));
            return *this;
        }
        // True while a row is ready to read.
        bool step() {
            const int result = sqlite3_step(statement_.statement_);
            if (result == SQLITE_ROW) {
                return true;
            }
            if (result == SQLITE_DONE) {
                return false;
            }
            fail(statement_.db_, std::string("running ") + sqlite3_sql(statement_.statement_));
        }
        std::int64_t integer(int column) const { return sqlite3_column_int64(statement_.statement_, column); }
        std::string text(int column) const {
            const auto* bytes = sqlite3_column_text(statement_.statement_, column);
            const int size = sqlite3_column_bytes(statement_.statement_, column);
            return bytes != nullptr ? std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size))
                                    : std::string();
        }

    private:
        void check(int result) const {
            if (result != SQLITE_OK) {
                fail(statement_.db_, "binding a value");
            }
        }
        Statement& statement_;
    };

    Run run() { return Run(*this); }
    // Runs a statement that returns no rows of interest.
    void execute() {
        Run run(*this);
        while (run.step()) {}
    }

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

void executeOnce(sqlite3* db, std::string_view sql) { Statement(db, sql).execute(); }

std::int64_t userVersion(sqlite3* db) {
    Statement statement(db, "PRAGMA user_version");
    auto run = statement.run();
    return run.step() ? run.integer(0) : 0;
}

}  // namespace

class SqliteVocabularyStore::Connection {
public:
    Connection(const std::filesystem::path& file, std::chrono::milliseconds busyTimeout)
        : db_(open(file, busyTimeout)), begin_(db_.get(), "BEGIN IMMEDIATE"), commit_(db_.get(), "COMMIT"),
          rollback_(db_.get(), "ROLLBACK"),
          selectList_(db_.get(), "SELECT revision, terms FROM vocabulary WHERE account = ?1"),
          selectRevision_(db_.get(), "SELECT revision FROM vocabulary WHERE account = ?1"),
          upsert_(db_.get(),
                  "INSERT INTO vocabulary (account, revision, terms) VALUES (?1, ?2, ?3) "
                  "ON CONFLICT (account) DO UPDATE SET revision = excluded.revision, terms = excluded.terms") {}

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
            if (current == std::numeric_limits<std::int64_t>::max()) {
                throw StoreUnavailable("the account's revisions are exhausted");
            }
            upsert_.run().bind(1, account).bind(2, current + 1).bind(3, encoded).step();
            commit_.execute();
            return StoredVocabulary{terms, current + 1};
        } catch (...) {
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
    using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

    // Vocabularies are personal: a database created here is readable by its owner only, and
    // SQLite gives the -wal and -shm files it creates beside it the database's mode. An existing
    // file keeps the mode it has.
    static void createPrivately(const std::filesystem::path& file) {
        const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (descriptor >= 0) {
            ::close(descriptor);
        }
    }

    static Database open(const std::filesystem::path& file, std::chrono::milliseconds busyTimeout) {
        createPrivately(file);
        sqlite3* handle = nullptr;
        // Each connection serves one request at a time, so SQLite's own locking is not needed.
        const int result = sqlite3_open_v2(file.c_str(), &handle,
                                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        Database db(handle);
        if (result != SQLITE_OK) {
            fail(handle, "opening " + file.string());
        }
        sqlite3_extended_result_codes(handle, 1);
        sqlite3_busy_timeout(handle, static_cast<int>(busyTimeout.count()));
        {
            Statement statement(handle, "PRAGMA journal_mode = WAL");
            auto run = statement.run();
            if (!run.step() || run.text(0) != "wal") {
                throw StoreUnavailable("opening " + file.string() +
                                       ": the file system does not allow write-ahead logging");
            }
        }
        // A save is acknowledged only once it is on disk.
        executeOnce(handle, "PRAGMA synchronous = FULL");
        prepareSchema(handle, file);
        return db;
    }

    static void prepareSchema(sqlite3* db, const std::filesystem::path& file) {
        std::int64_t version = userVersion(db);
        if (version == schemaVersion) {
            return;
        }
        if (version == 0) {
            executeOnce(db, "BEGIN IMMEDIATE");
            try {
                // Another process may have created it while this one waited for the lock.
                if (userVersion(db) == 0) {
                    executeOnce(db,
                                "CREATE TABLE vocabulary ("
                                " account TEXT NOT NULL PRIMARY KEY,"
                                " revision INTEGER NOT NULL CHECK (revision >= 0),"
                                " terms TEXT NOT NULL"
                                ") STRICT, WITHOUT ROWID");
                    executeOnce(db, "PRAGMA user_version = 1");
                }
                executeOnce(db, "COMMIT");
            } catch (...) {
                if (sqlite3_get_autocommit(db) == 0) {
                    try {
                        executeOnce(db, "ROLLBACK");
                    } catch (const StoreUnavailable&) {
                        // Closing the connection rolls back as well.
                    }
                }
                throw;
            }
            version = userVersion(db);
        }
        if (version != schemaVersion) {
            throw StoreUnavailable(file.string() + " was written by another version of ovrin-server (schema " +
                                   std::to_string(version) + ")");
        }
    }

    Database db_;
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

void SqliteVocabularyStore::check() {
    withConnection([](Connection&) { return true; });
}

StoredVocabulary SqliteVocabularyStore::load(const std::string& account) {
    return withConnection([&](Connection& connection) { return connection.load(account); });
}

EncodedVocabulary SqliteVocabularyStore::loadEncoded(const std::string& account) {
    return withConnection([&](Connection& connection) { return connection.loadEncoded(account); });
}

std::optional<StoredVocabulary> SqliteVocabularyStore::save(const std::string& account, std::int64_t expectedRevision,
                                                            const std::vector<std::string>& terms) {
    {
        std::unique_lock lock(writerMutex_);
        if (!writerDone_.wait_for(lock, busyTimeout_, [this] { return !writerActive_; })) {
            throw StoreUnavailable("other saves held the store for longer than the busy timeout");
        }
        writerActive_ = true;
    }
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
