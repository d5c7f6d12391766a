#include "server/WireFormat.h"

#include <charconv>
#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "server/JsonStringArray.h"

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

std::string encodeVocabulary(const EncodedVocabulary& vocabulary,
                             std::optional<std::chrono::system_clock::time_point> accessExpiresAt) {
    // Every GET is answered here, so the object is put together from its parts, in the order
    // and layout the JSON library gives it (keys sorted, no spaces), rather than built and dumped.
    std::string body;
    body.reserve(vocabulary.termsJson.size() + 80);
    body += '{';
    if (accessExpiresAt) {
        body += R"("accessExpiresAt":")";
        body += timestamp(*accessExpiresAt);
        body += R"(",)";
    }
    body += R"("revision":)";
    char revision[24];
    body.append(revision, std::to_chars(revision, revision + sizeof revision, vocabulary.revision).ptr);
    body += R"(,"terms":)";
    body += vocabulary.termsJson;
    body += '}';
    return body;
}

std::string encodeTerms(const std::vector<std::string>& terms) { return json(terms).dump(); }

bool isEncodedTerms(std::string_view text) { return isJsonStringArray(text); }

std::string encodeError(std::string_view code, std::string_view message) {
    // Messages may quote the request, which need not be UTF-8.
    return json{{"code", code}, {"message", message}}.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string encodeHealth() { return json{{"status", "ok"}, {"service", "ovrin-api"}}.dump(); }

std::string timestamp(std::chrono::system_clock::time_point time) {
    using namespace std::chrono;
    const auto milliseconds = floor<std::chrono::milliseconds>(time);
    const auto day = floor<days>(milliseconds);
    const year_month_day date{day};
    const hh_mm_ss clock{milliseconds - day};
    // Written digit by digit: it is in every GET's reply, and printf's parsing of its format
    // costs more than the rest of the reply's encoding.
    std::string text = "0000-00-00T00:00:00.000Z";
    const auto put = [&text](std::size_t end, long long value, int digits) {
        for (; digits > 0; --digits, value /= 10) {
            text[--end] = static_cast<char>('0' + value % 10);
        }
    };
    put(4, static_cast<int>(date.year()), 4);
    put(7, static_cast<unsigned>(date.month()), 2);
    put(10, static_cast<unsigned>(date.day()), 2);
    put(13, clock.hours().count(), 2);
    put(16, clock.minutes().count(), 2);
    put(19, clock.seconds().count(), 2);
    put(23, clock.subseconds().count(), 3);
    return text;
}

}  // namespace ovrin::server::WireFormat
