#pragma once

#include <string_view>

// Comparisons for lists people read and search, in the user's language, on ICU's collator: the
// order a file browser shows names in, and the containment a search field uses.
namespace ovrin::collation {

// Whether `text` contains `query`, ignoring case and accents («cafe» finds «Café», «NASA» finds
// «nasa»). An empty query is contained in every text.
bool localizedContains(std::string_view text, std::string_view query);

// Negative, zero or positive as `a` sorts before, with or after `b`: case-insensitive, digits
// compared by their value («Item 2» before «Item 10»).
int localizedCompare(std::string_view a, std::string_view b);

}  // namespace ovrin::collation
