/*
 * Reads the service's closed JSON objects strictly: parseObject turns text into an object and
 * rejects any property outside the allowed list, then the property readers pull typed values out
 * of it. Every failure goes through fail, so each is thrown as a DecodingError whose message is
 * the schema name, a colon and what went wrong, e.g. "Vocabulary: missing property \"terms\"."
 */
#include "core/service/JsonObjects.h"

#include "core/service/DecodingError.h"

#include <algorithm>

namespace ovrin::json {

namespace {

[[noreturn]] void fail(std::string_view schema, std::string_view what) {
    throw DecodingError(std::string(schema) + ": " + std::string(what));
}

}  // namespace

nlohmann::json parseObject(std::string_view text, std::string_view schema,
                           std::initializer_list<std::string_view> allowed) {
    nlohmann::json value;
    try {
        value = nlohmann::json::parse(text.begin(), text.end());
    } catch (const nlohmann::json::exception& error) {
        // A syntax error from the library is rethrown with its own text in parentheses, so callers
        // only ever see DecodingError.
        fail(schema, std::string("the body is not JSON (") + error.what() + ").");
    }
    if (!value.is_object()) fail(schema, "the body is not a JSON object.");
    // An empty allowed list rejects every property; an empty object passes here and leaves
    // required properties to the readers.
    for (const auto& item : value.items()) {
        if (std::find(allowed.begin(), allowed.end(), item.key()) == allowed.end())
            fail(schema, "unexpected property \"" + item.key() + "\".");
    }
    return value;
}

const nlohmann::json& required(const nlohmann::json& object, std::string_view schema, const char* property) {
    const auto found = object.find(property);
    if (found == object.end()) fail(schema, std::string("missing property \"") + property + "\".");
    // The reference points into `object`, so it is valid only while that object lives.
    return *found;
}

std::string requiredString(const nlohmann::json& object, std::string_view schema, const char* property) {
    const auto& value = required(object, schema, property);
    if (!value.is_string()) fail(schema, std::string("\"") + property + "\" is not a string.");
    return value.get<std::string>();
}

void requiredFixedText(const nlohmann::json& object, std::string_view schema, const char* property,
                       std::string_view expected) {
    // The comparison is exact and case-sensitive: "OK" does not match "ok".
    if (requiredString(object, schema, property) != expected)
        fail(schema, std::string("\"") + property + "\" is not \"" + std::string(expected) + "\".");
}

std::optional<std::string> optionalString(const nlohmann::json& object, std::string_view schema, const char* property) {
    const auto found = object.find(property);
    if (found == object.end() || found->is_null()) return std::nullopt;
    // A present value of another type, such as a number, is an error rather than nothing.
    if (!found->is_string()) fail(schema, std::string("\"") + property + "\" is not a string.");
    return found->get<std::string>();
}

}  // namespace ovrin::json
