#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "server/VocabularyStore.h"

namespace ovrin::server {

// The JSON bodies of the service, as the desktop client decodes them: closed objects, fixed
// property names, error bodies with exactly `code` and `message`.
namespace WireFormat {

// A request body that is not the object the operation takes; the message says why.
class MalformedBody : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The body of a save: `revision` and `terms`, and nothing else.
struct SaveRequest {
    std::int64_t revision = 0;
    std::vector<std::string> terms;
};

// Throws MalformedBody for anything but one JSON object with exactly an integer `revision`
// (0 or more) and an array of strings `terms`. `accessExpiresAt` is the service's to set and
// is refused here like any other extra property; so is a repeated property, and a NUL byte.
SaveRequest decodeSaveRequest(std::string_view body);

// A `Vocabulary` object; `accessExpiresAt` is left out when not given.
std::string encodeVocabulary(const StoredVocabulary& vocabulary,
                             std::optional<std::chrono::system_clock::time_point> accessExpiresAt);
// The same from terms already encoded by encodeTerms(), which are placed in the object as they
// are: the bytes are those of the other overload.
std::string encodeVocabulary(const EncodedVocabulary& vocabulary,
                             std::optional<std::chrono::system_clock::time_point> accessExpiresAt);
// Terms as a JSON array of strings, as a reply carries them.
std::string encodeTerms(const std::vector<std::string>& terms);
// Whether `text` is one JSON array of strings and nothing else, so that it can stand in a reply
// as it is. Checks without building anything.
bool isEncodedTerms(std::string_view text);
std::string encodeError(std::string_view code, std::string_view message);
std::string encodeHealth();

// RFC 3339 in UTC with milliseconds, e.g. 2025-01-31T12:00:00.000Z.
std::string timestamp(std::chrono::system_clock::time_point time);

}  // namespace WireFormat

}  // namespace ovrin::server
