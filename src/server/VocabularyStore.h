#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ovrin::server {

// One account's list as the store holds it. An account that never saved has no terms at
// revision 0.
struct StoredVocabulary {
    std::vector<std::string> terms;
    std::int64_t revision = 0;

    friend bool operator==(const StoredVocabulary&, const StoredVocabulary&) = default;
};

// One account's list with its terms already encoded as a JSON array of strings, ready to be
// placed into a reply as they are.
struct EncodedVocabulary {
    std::string termsJson = "[]";
    std::int64_t revision = 0;
};

// The store could not answer (locked, unreadable, corrupt, out of space...). The request may
// succeed later; clients are told to try again.
class StoreUnavailable : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Where vocabularies live. Lists are replaced whole under optimistic concurrency: a save names
// the revision it was computed from, and loses to any save that landed in between. Both
// operations are called from many threads at once. Failures to reach the data are
// StoreUnavailable; a conflict is not a failure.
class VocabularyStore {
public:
    virtual ~VocabularyStore() = default;

    virtual StoredVocabulary load(const std::string& account) = 0;
    // The same list with its terms as a JSON array, for a reply. Stores that keep the list
    // encoded hand it over without decoding it; the default encodes what load() returns.
    virtual EncodedVocabulary loadEncoded(const std::string& account);

    // Stores `terms` as the revision after `expectedRevision` when the account's list is still
    // at `expectedRevision`, and returns what is now stored; returns nothing, and changes
    // nothing, when it is not.
    virtual std::optional<StoredVocabulary> save(const std::string& account, std::int64_t expectedRevision,
                                                 const std::vector<std::string>& terms) = 0;
};

}  // namespace ovrin::server
