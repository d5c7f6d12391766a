#pragma once

#include <sqlite3.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrin::server::sqlite {

// Throws StoreUnavailable with SQLite's last message for `db`.
[[noreturn]] void fail(sqlite3* db, std::string_view what);

struct DatabaseCloser {
    void operator()(sqlite3* db) const noexcept { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

// A prepared statement that is reset after every use, so that no finished read keeps a
// snapshot (and the write-ahead log) pinned.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql);
    ~Statement();

    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // One execution: bind, step, read columns; the statement is reset when it goes.
    class Run {
    public:
        explicit Run(Statement& statement) : statement_(statement) {}
        ~Run();
        Run(const Run&) = delete;
        Run& operator=(const Run&) = delete;

        Run& bind(int index, std::string_view text);
        Run& bind(int index, std::int64_t value);
        // Bytes, as a BLOB: digests are compared as bytes, never as text.
        Run& bindBlob(int index, const void* data, std::size_t size);
        Run& bindNull(int index);
        // True while a row is ready to read.
        bool step();
        std::int64_t integer(int column) const;
        bool isNull(int column) const;
        std::string text(int column) const;
        std::vector<unsigned char> blob(int column) const;

    private:
        void check(int result) const;
        Statement& statement_;
    };

    Run run() { return Run(*this); }
    // Runs a statement that returns no rows of interest.
    void execute();

private:
    sqlite3* db_;
    sqlite3_stmt* statement_ = nullptr;
};

void executeOnce(sqlite3* db, std::string_view sql);
std::int64_t userVersion(sqlite3* db);

// BEGIN IMMEDIATE on construction (the write lock first, so nothing lands between a read and
// the write that depends on it); ROLLBACK on destruction unless committed.
class WriteTransaction {
public:
    explicit WriteTransaction(sqlite3* db);
    ~WriteTransaction();
    WriteTransaction(const WriteTransaction&) = delete;
    WriteTransaction& operator=(const WriteTransaction&) = delete;

    void commit();

private:
    sqlite3* db_;
};

// Opens (creating it for its owner alone when missing) the service's database in write-ahead-log
// mode with full synchronisation, its schema brought to the current version.
Database openDatabase(const std::filesystem::path& file, std::chrono::milliseconds busyTimeout);

}  // namespace ovrin::server::sqlite
