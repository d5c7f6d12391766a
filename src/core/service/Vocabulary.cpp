/*
 * Converts a Vocabulary between the service's JSON and its fields: decode parses the closed object
 * through the strict JSON readers and checks the type of each property, and encodedForSave writes
 * the subset that a save sends back.
 */
#include "core/service/Vocabulary.h"

#include "core/service/DecodingError.h"
#include "core/service/JsonObjects.h"

#include <limits>

namespace ovrin {

Vocabulary Vocabulary::decode(std::string_view json) {
    const auto object = json::parseObject(json, "Vocabulary", {"terms", "revision", "accessExpiresAt"});

    Vocabulary vocabulary;
    const auto& terms = json::required(object, "Vocabulary", "terms");
    if (!terms.is_array()) throw DecodingError("Vocabulary: \"terms\" is not an array.");
    for (const auto& term : terms) {
        if (!term.is_string()) throw DecodingError("Vocabulary: \"terms\" holds a value that is not a string.");
        vocabulary.terms.push_back(term.get<std::string>());
    }

    const auto& revision = json::required(object, "Vocabulary", "revision");
    // The library holds a non-negative integer as unsigned, so that case is range-checked against
    // the int64 maximum and 9223372036854775808 is rejected. Negative integers take the next
    // branch, and a float such as 1.0 counts as not an integer.
    if (revision.is_number_unsigned()) {
        if (revision.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw DecodingError("Vocabulary: \"revision\" is out of range.");
        vocabulary.revision = static_cast<std::int64_t>(revision.get<std::uint64_t>());
    } else if (revision.is_number_integer()) {
        vocabulary.revision = revision.get<std::int64_t>();
    } else {
        throw DecodingError("Vocabulary: \"revision\" is not an integer.");
    }

    vocabulary.accessExpiresAt = json::optionalString(object, "Vocabulary", "accessExpiresAt");
    return vocabulary;
}

std::string Vocabulary::encodedForSave() const {
    // nlohmann's objects keep their keys sorted, which gives "revision" before "terms".
    nlohmann::json body = nlohmann::json::object();
    body["revision"] = revision;
    body["terms"] = terms;
    // Indents by two spaces, writes non-ASCII text as UTF-8 rather than as escapes, and replaces
    // invalid UTF-8 in a term with U+FFFD instead of throwing.
    return body.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace ovrin
