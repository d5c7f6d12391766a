#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "server/AccountStore.h"
#include "server/PostgresPool.h"
#include "server/ServerTestSupport.h"
#include "server/VocabularyStore.h"

namespace ovrin::server::testing {

enum class Backend { sqlite, postgresql };

std::string backendName(Backend backend);

// A fresh, empty pair of stores of one kind: a new SQLite file, or a new database on the suite's
// PostgreSQL server with its tables in place.
class StoreBackend {
public:
    explicit StoreBackend(Backend backend, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    ~StoreBackend();

    VocabularyStore& vocabularies() { return *vocabularies_; }
    AccountStore& accounts() { return *accounts_; }

private:
    TempDir dir_;
    std::unique_ptr<postgres::Pool> pool_;
    std::unique_ptr<VocabularyStore> vocabularies_;
    std::unique_ptr<AccountStore> accounts_;
};

// A pool on a new database of the suite's PostgreSQL server with the tables in place.
std::unique_ptr<postgres::Pool> freshPostgresDatabase(std::chrono::milliseconds timeout = std::chrono::seconds(5),
                                                      std::size_t connections = 8);

}  // namespace ovrin::server::testing
