#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ovrin {

// The account service's publishable key, as a deployment writes it into info.json: a test or a
// live prefix, then the base64 of the service's host followed by "$".
namespace publishable_key {

inline constexpr std::string_view testPrefix = "pk_test_";
inline constexpr std::string_view livePrefix = "pk_live_";

// Whether `key` starts with one of the two prefixes: the program then uses the account service.
bool hasKnownPrefix(std::string_view key);

// The host the key names; none when the prefix is unknown, the rest is not base64, or the
// decoded text does not end in "$" after a non-empty host of printable ASCII.
std::optional<std::string> accountServiceHost(std::string_view key);

}  // namespace publishable_key

}  // namespace ovrin
