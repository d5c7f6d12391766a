#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace ovrin::server {

// Which lists the service agrees to store: the limits and the sameness rule that the desktop
// client's edits obey, applied to a whole list. A list the client could not have produced by
// its own edits is refused, so every list the service hands out is one the client can edit.
// It judges only; it never cleans a term up.
namespace VocabularyRules {

inline constexpr std::size_t maximumTerms = 50;
// In UTF-16 code units, as the client counts.
inline constexpr std::size_t maximumTermLength = 80;

// Why the list cannot be stored, in a short English sentence for the error body; nothing when
// it can. Terms are numbered from 1 in the sentence.
std::optional<std::string> problem(const std::vector<std::string>& terms);

// The form in which two terms that the client counts as the same are equal: the full lower
// case, in canonical composition. «NASA» and «nasa» share it, «Café» and «cafe» do not.
std::string samenessKey(const std::string& term);

}  // namespace VocabularyRules

}  // namespace ovrin::server
