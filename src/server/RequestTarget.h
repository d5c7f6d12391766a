#pragma once

#include <string>
#include <string_view>

namespace ovrin::server {

// The path of a request target: the query is dropped and percent escapes are decoded, so that
// `/v1/vocabulary?x` and `/v1/%76ocabulary` name the same resource. A malformed escape stays as
// it is.
std::string requestPath(std::string_view target);

// Text from the network as it may go into a log line: control characters replaced with '?',
// cut at `longest` bytes with "..." after it.
std::string printable(std::string_view text, std::size_t longest = 200);

}  // namespace ovrin::server
