/*
 * Turns account request bodies into values and account responses into JSON text. decodeOnlyString
 * accepts only an object with a single property and throws WireFormat::MalformedBody for anything
 * else. Each encode function builds a nlohmann::json object and serialises it through the one dump
 * helper, so every response has the same compact form and the same handling of bytes that are not
 * UTF-8.
 */
#include "server/AccountWire.h"

#include <nlohmann/json.hpp>

#include "server/WireFormat.h"

namespace ovrin::server::AccountWire {

namespace {

using nlohmann::json;
using WireFormat::MalformedBody;

// Writes compact output (indent -1) and leaves non-ASCII as UTF-8; invalid UTF-8 in a value
// becomes U+FFFD rather than making dump throw.
std::string dump(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

}  // namespace

std::string decodeOnlyString(std::string_view body, std::string_view name) {
    // As with a vocabulary: the parser would stop at a NUL byte and ignore the rest.
    if (body.find('\0') != std::string_view::npos) {
        throw MalformedBody("the body holds a NUL byte");
    }
    json document;
    try {
        document = json::parse(body.begin(), body.end());
    } catch (const json::exception& error) {
        throw MalformedBody(std::string("the body is not JSON: ") + error.what());
    }
    const std::string key(name);
    // There must be exactly one property, and it must be `name`: {"email":"a@b"} passes, while {}
    // and {"email":"a@b","x":1} are both rejected.
    if (!document.is_object() || document.size() != 1 || !document.contains(key)) {
        throw MalformedBody("the body must be an object with exactly the property `" + key + "`");
    }
    if (!document[key].is_string()) {
        throw MalformedBody("`" + key + "` is not a string");
    }
    return document[key].get<std::string>();
}

std::string encodeAttempt(std::string_view id, std::string_view status, std::string_view email) {
    return dump(json{{"id", id}, {"status", status}, {"email", email}});
}

// The nested session object repeats the address and carries the secret; encodeSession leaves the
// secret out.
std::string encodeCompleteAttempt(std::string_view id, const Session& session, std::string_view secret) {
    return dump(
        json{{"id", id},
             {"status", "complete"},
             {"email", session.email},
             {"session",
              {{"id", session.id}, {"secret", secret}, {"accountID", session.accountID}, {"email", session.email}}}});
}

std::string encodeSession(const Session& session) {
    return dump(json{{"id", session.id}, {"accountID", session.accountID}, {"email", session.email}});
}

std::string encodeToken(std::string_view token, std::chrono::system_clock::time_point expiresAt) {
    return dump(json{{"token", token}, {"expiresAt", WireFormat::timestamp(expiresAt)}});
}

std::string encodeError(std::string_view code, std::string_view message, std::optional<std::string_view> longMessage) {
    json body{{"code", code}, {"message", message}};
    if (longMessage) {
        body["longMessage"] = *longMessage;
    }
    return dump(body);
}

}  // namespace ovrin::server::AccountWire
