#pragma once

#include <memory>
#include <string>

#include "server/AccountStore.h"
#include "server/CommandLine.h"
#include "server/VocabularyStore.h"

namespace ovrin::server {

namespace postgres {
class Pool;
}

// The stores the server answers from, as its command line chose them: the SQLite file, or a
// PostgreSQL database shared through one pool of connections. Opening checks that the data can
// be reached and brings its tables to this program's version.
class ServerStores {
public:
    // Throws ConfigurationError naming the database (never its password) when it cannot be used.
    explicit ServerStores(const CommandLine& line);
    ~ServerStores();
    ServerStores(const ServerStores&) = delete;
    ServerStores& operator=(const ServerStores&) = delete;

    VocabularyStore& vocabularies() { return *vocabularies_; }
    AccountStore& accounts() { return *accounts_; }
    // Where the data lives, fit for a log line.
    const std::string& location() const noexcept { return location_; }

private:
    std::unique_ptr<postgres::Pool> pool_;
    std::unique_ptr<VocabularyStore> vocabularies_;
    std::unique_ptr<AccountStore> accounts_;
    std::string location_;
};

// `ovrin-server --copy-from-sqlite FILE --database URL`: copies the file into the database and
// reports what it copied on `out`. Throws ConfigurationError when the copy is refused or fails.
void copyIntoPostgres(const CommandLine& line, std::ostream& out);

}  // namespace ovrin::server
