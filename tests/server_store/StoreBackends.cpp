/*
 * Builds the stores that the store tests run against. For SQLite, both stores open one file in a
 * temporary directory. For PostgreSQL, a new database on the shared cluster gets its schema
 * through a pool, and both stores share that pool.
 */
#include "StoreBackends.h"

#include "server/PostgresAccountStore.h"
#include "server/PostgresCluster.h"
#include "server/PostgresSchema.h"
#include "server/PostgresVocabularyStore.h"
#include "server/SqliteAccountStore.h"
#include "server/SqliteVocabularyStore.h"

namespace ovrin::server::testing {

std::string backendName(Backend backend) { return backend == Backend::sqlite ? "SQLite" : "PostgreSQL"; }

std::unique_ptr<postgres::Pool> freshPostgresDatabase(std::chrono::milliseconds timeout, std::size_t connections) {
    auto pool = std::make_unique<postgres::Pool>(PostgresCluster::shared().createDatabase(), connections, timeout);
    pool->run([](PGconn* connection) {
        postgres::prepareSchema(connection);
        return true;
    });
    return pool;
}

StoreBackend::StoreBackend(Backend backend, std::chrono::milliseconds timeout) {
    if (backend == Backend::sqlite) {
        // dir_ is declared before the stores, so it is destroyed after them and the file outlives
        // both.
        const auto file = dir_.path() / "data.sqlite3";
        vocabularies_ = std::make_unique<SqliteVocabularyStore>(file, timeout);
        accounts_ = std::make_unique<SqliteAccountStore>(file, timeout);
        return;
    }
    // pool_ is declared before the stores that keep a reference to it, so it outlives them.
    pool_ = freshPostgresDatabase(timeout);
    vocabularies_ = std::make_unique<PostgresVocabularyStore>(*pool_);
    accounts_ = std::make_unique<PostgresAccountStore>(*pool_);
}

StoreBackend::~StoreBackend() = default;

}  // namespace ovrin::server::testing
