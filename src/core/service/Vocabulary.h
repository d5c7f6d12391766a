#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrin {

// The service's copy of an account's vocabulary, as it travels on the wire: the terms in their
// stored order, the revision that a save must echo back, and how long a copy may be reused.
struct Vocabulary {
    std::vector<std::string> terms;
    std::int64_t revision = 0;
    // An RFC 3339 date-time as the service wrote it; read only to bound a local cache, never sent.
    std::optional<std::string> accessExpiresAt;

    // Decodes the closed JSON object: "terms" (array of strings) and "revision" (64-bit signed
    // integer) are required, "accessExpiresAt" (string) is optional, nothing else is allowed.
    // Throws DecodingError.
    static Vocabulary decode(std::string_view json);

    // The body of a save: "revision" and "terms" only, keys sorted, indented.
    std::string encodedForSave() const;

    friend bool operator==(const Vocabulary&, const Vocabulary&) = default;
};

}  // namespace ovrin
