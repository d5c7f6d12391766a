#include "server/SqliteStatement.h"

#include <chrono>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "server/SqliteSchema.h"
#include "server/VocabularyStore.h"

namespace ovrin::server::sqlite {

void fail(sqlite3* db, std::string_view what) {
    throw StoreUnavailable(std::string(what) + ": " + (db != nullptr ? sqlite3_errmsg(db) : "out of memory"));
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
    if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &statement_,
                           nullptr) != SQLITE_OK) {
        fail(db, "preparing a statement");
    }
}

Statement::~Statement() { sqlite3_finalize(statement_); }

void Statement::execute() {
    Run run(*this);
    while (run.step()) {}
}

Statement::Run::~Run() {
    sqlite3_reset(statement_.statement_);
    sqlite3_clear_bindings(statement_.statement_);
}

Statement::Run& Statement::Run::bind(int index, std::string_view text) {
    check(
        sqlite3_bind_text(statement_.statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
    return *this;
}

Statement::Run& Statement::Run::bind(int index, std::int64_t value) {
    check(sqlite3_bind_int64(statement_.statement_, index, value));
    return *this;
}

Statement::Run& Statement::Run::bindBlob(int index, const void* data, std::size_t size) {
    check(sqlite3_bind_blob(statement_.statement_, index, data, static_cast<int>(size), SQLITE_TRANSIENT));
    return *this;
}

Statement::Run& Statement::Run::bindNull(int index) {
    check(sqlite3_bind_null(statement_.statement_, index));
    return *this;
}

bool Statement::Run::step() {
    const int result = sqlite3_step(statement_.statement_);
    if (result == SQLITE_ROW) {
        return true;
    }
    if (result == SQLITE_DONE) {
        return false;
    }
    fail(statement_.db_, std::string("running ") + sqlite3_sql(statement_.statement_));
}

std::int64_t Statement::Run::integer(int column) const { return sqlite3_column_int64(statement_.statement_, column); }

bool Statement::Run::isNull(int column) const {
    return sqlite3_column_type(statement_.statement_, column) == SQLITE_NULL;
}

std::string Statement::Run::text(int column) const {
    const auto* bytes = sqlite3_column_text(statement_.statement_, column);
    const int size = sqlite3_column_bytes(statement_.statement_, column);
    return bytes != nullptr ? std::string(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size))
                            : std::string();
}

std::vector<unsigned char> Statement::Run::blob(int column) const {
    const auto* bytes = static_cast<const unsigned char*>(sqlite3_column_blob(statement_.statement_, column));
    const int size = sqlite3_column_bytes(statement_.statement_, column);
    return bytes != nullptr ? std::vector<unsigned char>(bytes, bytes + size) : std::vector<unsigned char>();
}

void Statement::Run::check(int result) const {
    if (result != SQLITE_OK) {
        fail(statement_.db_, "binding a value");
    }
}

void executeOnce(sqlite3* db, std::string_view sql) { Statement(db, sql).execute(); }

std::int64_t userVersion(sqlite3* db) {
    Statement statement(db, "PRAGMA user_version");
    auto run = statement.run();
    return run.step() ? run.integer(0) : 0;
}

WriteTransaction::WriteTransaction(sqlite3* db) : db_(db) { executeOnce(db, "BEGIN IMMEDIATE"); }

WriteTransaction::~WriteTransaction() {
    if (sqlite3_get_autocommit(db_) == 0) {
        try {
            executeOnce(db_, "ROLLBACK");
        } catch (...) {
            // A connection that failed is dropped, and closing it rolls back as well.
        }
    }
}

void WriteTransaction::commit() { executeOnce(db_, "COMMIT"); }

namespace {

// Vocabularies and accounts are personal: a database created here is readable by its owner only,
// and SQLite gives the -wal and -shm files it creates beside it the database's mode. An existing
// file keeps the mode it has.
void createPrivately(const std::filesystem::path& file) {
    const int descriptor = ::open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (descriptor >= 0) {
        ::close(descriptor);
    }
}

// Whether the database is in write-ahead logging mode, switching it when it is not. A connection
// that cannot take its first read lock at once (another connection is checkpointing) answers the
// pragma with the mode it assumes before reading the file, "delete", and no error: it is asked
// again until the busy timeout has passed, as a statement would wait.
bool switchToWriteAheadLog(sqlite3* handle, std::chrono::milliseconds busyTimeout) {
    const auto deadline = std::chrono::steady_clock::now() + busyTimeout;
    Statement statement(handle, "PRAGMA journal_mode = WAL");
    while (true) {
        {
            auto run = statement.run();
            if (run.step() && run.text(0) == "wal") return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

}  // namespace

Database openDatabase(const std::filesystem::path& file, std::chrono::milliseconds busyTimeout) {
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
    if (!switchToWriteAheadLog(handle, busyTimeout)) {
        throw StoreUnavailable("opening " + file.string() + ": the file system does not allow write-ahead logging");
    }
    // A write is acknowledged only once it is on disk.
    executeOnce(handle, "PRAGMA synchronous = FULL");
    prepareSchema(handle, file);
    return db;
}

}  // namespace ovrin::server::sqlite
