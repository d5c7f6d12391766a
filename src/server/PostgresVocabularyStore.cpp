#include "server/PostgresVocabularyStore.h"

#include <limits>

#include <nlohmann/json.hpp>

#include "server/WireFormat.h"

namespace ovrin::server {

using postgres::Params;
using postgres::query;
using postgres::Result;

EncodedVocabulary PostgresVocabularyStore::loadEncoded(const std::string& account) {
    return pool_.run([&](PGconn* connection) {
        const Result row =
            query(connection, "SELECT revision, terms FROM vocabulary WHERE account = $1", Params().text(account));
        if (row.rows() == 0) {
            return EncodedVocabulary{};
        }
        EncodedVocabulary stored{row.text(0, 1), row.integer(0, 0)};
        // Only this program writes the column, after checking the list; the check here keeps a
        // row damaged by anything else out of replies.
        if (!WireFormat::isEncodedTerms(stored.termsJson)) {
            throw StoreUnavailable("the stored list of an account is unreadable");
        }
        return stored;
    });
}

StoredVocabulary PostgresVocabularyStore::load(const std::string& account) {
    const EncodedVocabulary encoded = loadEncoded(account);
    try {
        return StoredVocabulary{nlohmann::json::parse(encoded.termsJson).get<std::vector<std::string>>(),
                                encoded.revision};
    } catch (const nlohmann::json::exception&) {
        throw StoreUnavailable("the stored list of an account is unreadable");
    }
}

std::optional<StoredVocabulary> PostgresVocabularyStore::save(const std::string& account, std::int64_t expectedRevision,
                                                              const std::vector<std::string>& terms) {
    if (expectedRevision == std::numeric_limits<std::int64_t>::max()) {
        throw StoreUnavailable("the account's revisions are exhausted");
    }
    // Replies place this text as it is (loadEncoded), so it is written by the same encoder.
    const std::string encoded = WireFormat::encodeTerms(terms);
    // Either statement takes the row's lock before it compares (a concurrent save waits, then
    // compares against what that one wrote), so nothing lands between the comparison and the
    // write. A first save inserts; a racing first save turns into the conditional update.
    const char* sql = expectedRevision == 0
        ? "INSERT INTO vocabulary (account, revision, terms) VALUES ($1, $2::bigint + 1, $3) "
          "ON CONFLICT (account) DO UPDATE SET revision = vocabulary.revision + 1, "
          "terms = excluded.terms WHERE vocabulary.revision = $2::bigint RETURNING revision"
        : "UPDATE vocabulary SET revision = revision + 1, terms = $3 "
          "WHERE account = $1 AND revision = $2::bigint RETURNING revision";
    return pool_.run([&](PGconn* connection) -> std::optional<StoredVocabulary> {
        const Result saved = query(connection, sql, Params().text(account).integer(expectedRevision).text(encoded));
        if (saved.rows() == 0) {
            return std::nullopt;
        }
        return StoredVocabulary{terms, saved.integer(0, 0)};
    });
}

}  // namespace ovrin::server
