#pragma once

#include <string_view>

namespace ovrin::server {

// Whether `text` is exactly one JSON array of strings (whitespace around tokens allowed), with
// well-formed UTF-8, escapes and surrogate pairs: what a JSON parser would accept as such an
// array. A check without building anything, for text that is placed into replies as it is.
bool isJsonStringArray(std::string_view text);

}  // namespace ovrin::server
