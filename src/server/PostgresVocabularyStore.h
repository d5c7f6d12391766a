#pragma once

#include "server/PostgresPool.h"
#include "server/VocabularyStore.h"

namespace ovrin::server {

// Vocabularies in PostgreSQL. A save is one statement that compares the revision and writes the
// next one under the row's lock (an insert for an account's first list), so several server
// processes on one database lose no update and never wait on each other beyond that row.
class PostgresVocabularyStore final : public VocabularyStore {
public:
    explicit PostgresVocabularyStore(postgres::Pool& pool) : pool_(pool) {}

    StoredVocabulary load(const std::string& account) override;
    EncodedVocabulary loadEncoded(const std::string& account) override;
    std::optional<StoredVocabulary> save(const std::string& account, std::int64_t expectedRevision,
                                         const std::vector<std::string>& terms) override;

private:
    postgres::Pool& pool_;
};

}  // namespace ovrin::server
