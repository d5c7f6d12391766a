#pragma once

#include <optional>
#include <string>
#include <vector>

namespace ovrin::server {

// Which lists the service agrees to store: the desktop client's own rules (VocabularyEdit in
// core), applied to a whole list. A list the client could not have produced by its own edits is
// refused, so every list the service hands out is one the client can edit. It judges only; it
// never cleans a term up.
namespace VocabularyRules {

// Why the list cannot be stored, in a short English sentence for the error body; nothing when
// it can. Terms are numbered from 1 in the sentence.
std::optional<std::string> problem(const std::vector<std::string>& terms);

}  // namespace VocabularyRules

}  // namespace ovrin::server
