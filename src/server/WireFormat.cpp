#include "server/WireFormat.h"

#include <cstdio>
#include <ctime>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

namespace ovrin::server::WireFormat {

namespace {

using nlohmann::json;

std::int64_t revisionOf(const json& value) {
    if (value.is_number_unsigned()) {
        if (value.get<std::uint64_t>() > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
            throw MalformedBody("`revision` does not fit in 64 bits");
        }
        return static_cast<std::int64_t>(value.get<std::uint64_t>());
    }
    if (value.is_number_integer()) {
        const auto revision = value.get<std::int64_t>();
        if (revision < 0) {
            throw MalformedBody("`revision` is negative");
        }
        return revision;
    }
    throw MalformedBody("`revision` is not an integer");
}

std::vector<std::string> termsOf(const json& value) {
    if (!value.is_array()) {
        throw MalformedBody("`terms` is not an array");
    }
    std::vector<std::string> terms;
    terms.reserve(value.size());
    for (const json& term : value) {
        if (!term.is_string()) {
            throw MalformedBody("`terms` holds something other than strings");
        }
        terms.push_back(term.get<std::string>());
    }
    return terms;
}

}  // namespace

SaveRequest decodeSaveRequest(std::string_view body) {
    // The parser keeps the last of repeated keys without a word; a body that says two things
    // is refused instead of being read one way.
    std::set<std::string> topLevelKeys;
    const json::parser_callback_t noRepeats = [&](int depth, json::parse_event_t event, json& parsed) {
        if (depth == 1 && event == json::parse_event_t::key && !topLevelKeys.insert(parsed.get<std::string>()).second) {
            throw MalformedBody("property `" + parsed.get<std::string>() + "` is repeated");
        }
        return true;
    };
    // The parser takes a NUL byte for the end of its input and would ignore whatever follows;
    // no JSON text holds one, so a body that does is refused whole.
    if (body.find('\0') != std::string_view::npos) {
        throw MalformedBody("the body holds a NUL byte");
    }
    json document;
    try {
        document = json::parse(body.begin(), body.end(), noRepeats);
    } catch (const json::exception& error) {
        throw MalformedBody(std::string("the body is not JSON: ") + error.what());
    }
    if (!document.is_object()) {
        throw MalformedBody("the body is not a JSON object");
    }
    for (const auto& [key, value] : document.items()) {
        if (key != "revision" && key != "terms") {
            throw MalformedBody("unknown property `" + key + "`");
        }
    }
    if (!document.contains("revision") || !document.contains("terms")) {
        throw MalformedBody("`revision` and `terms` are required");
    }
    return SaveRequest{revisionOf(document["revision"]), termsOf(document["terms"])};
}

std::string encodeVocabulary(const StoredVocabulary& vocabulary,
                             std::optional<std::chrono::system_clock::time_point> accessExpiresAt) {
    json body = {{"terms", vocabulary.terms}, {"revision", vocabulary.revision}};
    if (accessExpiresAt) {
        body["accessExpiresAt"] = timestamp(*accessExpiresAt);
    }
    return body.dump();
}

std::string encodeError(std::string_view code, std::string_view message) {
    // Messages may quote the request, which need not be UTF-8.
    return json{{"code", code}, {"message", message}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string encodeHealth() { return json{{"status", "ok"}, {"service", "ovrin-api"}}.dump(); }

std::string timestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto milliseconds = floor<std::chrono::milliseconds>(time);
    const auto seconds = floor<std::chrono::seconds>(milliseconds);
    const std::time_t whole = system_clock::to_time_t(seconds);
    std::tm utc{};
    gmtime_r(&whole, &utc);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>((milliseconds - seconds).count()));
    return text;
}

}  // namespace ovrin::server::WireFormat
