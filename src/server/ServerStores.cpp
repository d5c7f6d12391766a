/*
 * Chooses and opens the stores from the command line. Without a database URL, both stores use the
 * SQLite file at line.data. With one, a single Pool is made, the schema is prepared through it,
 * and both PostgreSQL stores share it. copyIntoPostgres does the copy on its own connection,
 * outside any pool. In both cases a StoreUnavailable becomes a ConfigurationError that names the
 * location without its password.
 */
#include "server/ServerStores.h"

#include <ostream>

#include "server/ConfigurationError.h"
#include "server/DatabaseUrl.h"
#include "server/PostgresAccountStore.h"
#include "server/PostgresPool.h"
#include "server/PostgresSchema.h"
#include "server/PostgresVocabularyStore.h"
#include "server/SqliteAccountStore.h"
#include "server/SqliteToPostgres.h"
#include "server/SqliteVocabularyStore.h"

namespace ovrin::server {

ServerStores::ServerStores(const CommandLine& line) {
    if (!line.database) {
        auto vocabularies = std::make_unique<SqliteVocabularyStore>(line.data, line.busyTimeout);
        try {
            // Only the vocabulary store is checked here; a failure stops startup with a
            // configuration error instead of failing the first request.
            vocabularies->check();
        } catch (const StoreUnavailable& failure) {
            throw ConfigurationError(std::string("cannot use the database: ") + failure.what());
        }
        vocabularies_ = std::move(vocabularies);
        accounts_ = std::make_unique<SqliteAccountStore>(line.data, line.busyTimeout);
        location_ = line.data.string();
        return;
    }
    // Set before the pool is built, so the message at 773 can name the database with the password
    // removed.
    location_ = withoutPassword(*line.database);
    // pool_ is declared before the stores that hold references into it, so it is destroyed after
    // them.
    pool_ = std::make_unique<postgres::Pool>(*line.database, line.databaseConnections, line.busyTimeout);
    try {
        // Going through run means a schema migration that loses a serialization race is retried.
        // run returns what the work returns, hence the `true`.
        pool_->run([](PGconn* connection) {
            postgres::prepareSchema(connection);
            return true;
        });
    } catch (const StoreUnavailable& failure) {
        // QueryFailed derives from StoreUnavailable, so failed statements are reported here too.
        throw ConfigurationError("cannot use the database " + location_ + ": " + failure.what());
    }
    vocabularies_ = std::make_unique<PostgresVocabularyStore>(*pool_);
    accounts_ = std::make_unique<PostgresAccountStore>(*pool_);
}

ServerStores::~ServerStores() = default;

void copyIntoPostgres(const CommandLine& line, std::ostream& out) {
    const std::string location = withoutPassword(*line.database);
    try {
        // The connection is closed by its deleter when this block ends, including when the copy
        // throws.
        const auto connection = postgres::connect(*line.database, line.busyTimeout);
        // The copy is one long transaction; the request timeouts are not for it.
        postgres::query(connection.get(), "SELECT set_config('statement_timeout', '0', false)");
        // Both line.copyFromSqlite and line.database are dereferenced without a check, so the
        // caller must have set both.
        const CopiedRows copied = copySqliteToPostgres(*line.copyFromSqlite, connection.get(), line.overwrite,
                                                       std::chrono::system_clock::now());
        out << "copied " << line.copyFromSqlite->string() << " into " << location << ": " << copied.vocabularies
            << " vocabularies, " << copied.accounts << " accounts, " << copied.sessions << " live sessions, "
            << copied.tokens << " live tokens\n";
    } catch (const StoreUnavailable& failure) {
        throw ConfigurationError("cannot copy into " + location + ": " + failure.what());
    }
}

}  // namespace ovrin::server
