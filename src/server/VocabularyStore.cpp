/*
 * Supplies the default encoded load, which loads the plain list and then encodes its terms.
 */
#include "server/VocabularyStore.h"

#include "server/WireFormat.h"

namespace ovrin::server {

EncodedVocabulary VocabularyStore::loadEncoded(const std::string& account) {
    StoredVocabulary stored = load(account);
    return EncodedVocabulary{WireFormat::encodeTerms(stored.terms), stored.revision};
}

}  // namespace ovrin::server
