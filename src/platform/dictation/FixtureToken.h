#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrin::platform {

// The launch argument that starts the program in test mode against the local account test
// service; the next argument names a file holding the token.
inline constexpr std::string_view fixtureTokenArgument = "--fixture-token-file";

// The token of the first `--fixture-token-file FILE` among `arguments`: the file's text without
// one final line break (LF or CRLF), which editors and `echo` add and which no token contains.
// Empty when the file cannot be read or is not a regular file; none without the argument or when
// it comes last.
std::optional<std::string> fixtureTokenFromArguments(const std::vector<std::string>& arguments);

}  // namespace ovrin::platform
