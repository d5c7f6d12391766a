/*
 * Builds the account service's HTTP requests and decodes its JSON answers. Requests that start a
 * sign-in or sign-up, or send a code, are given mailingTimeout. Session calls carry the session
 * secret as a bearer token. The decoders accept only the expected status and listed property
 * names, throwing DecodingError for a malformed body. Any other status goes to throwRefusal, which
 * throws an AccountServiceError when the body names an error code.
 */
#include "platform/account/AccountServiceMessages.h"

#include "core/account/AccountServiceError.h"
#include "core/service/DecodingError.h"
#include "core/service/JsonObjects.h"
#include "core/vocabulary/InternetDateTime.h"

#include <nlohmann/json.hpp>

namespace ovrin::platform::AccountServiceMessages {

namespace {

// Sending a code waits for the service's mail relay, which may take up to half a minute.
constexpr auto mailingTimeout = async::seconds(45);

bool isUnreserved(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
        c == '.' || c == '~';
}

// An attempt id as one path segment, whatever the service put in it.
std::string pathSegment(std::string_view text) {
    // Unreserved characters pass through and every other byte becomes %XX, so "a b/c" becomes
    // "a%20b%2Fc" and cannot add a path segment.
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : text) {
        if (isUnreserved(c)) {
            encoded.push_back(c);
        } else {
            const auto byte = static_cast<unsigned char>(c);
            // The high nibble is written first, then the low one.
            encoded += {'%', hex[byte >> 4], hex[byte & 0xF]};
        }
    }
    return encoded;
}

// Content-Type is set only when there is a body, so code requests are sent with none.
HttpRequest post(const Url& service, const std::string& path, std::optional<nlohmann::json> body) {
    HttpRequest request;
    request.method = "POST";
    request.url = service.appendingPath(path);
    request.headers = {{"Accept", "application/json"}};
    if (body) {
        request.headers.emplace_back("Content-Type", "application/json");
        request.body = body->dump();
    }
    return request;
}

nlohmann::json answerBody(const HttpResponse& response, int expected, std::string_view schema,
                          std::initializer_list<std::string_view> allowed) {
    // throwRefusal always throws, so only the expected status reaches the parse.
    if (response.status != expected) throwRefusal(response);
    return json::parseObject(response.body, schema, allowed);
}

IssuedSession decodeIssuedSession(const nlohmann::json& value) {
    constexpr std::string_view schema = "Session";
    // The nested session is checked by hand here: anything other than an object, and any property
    // other than the four named ones, is rejected.
    if (!value.is_object()) throw DecodingError("Session: \"session\" is not an object.");
    for (const auto& item : value.items()) {
        if (item.key() != "id" && item.key() != "secret" && item.key() != "accountID" && item.key() != "email")
            throw DecodingError("Session: unexpected property \"" + item.key() + "\".");
    }
    IssuedSession session{json::requiredString(value, schema, "id"), json::requiredString(value, schema, "secret"),
                          json::requiredString(value, schema, "accountID"),
                          json::requiredString(value, schema, "email")};
    // The email may be empty, and currentEmail reports an empty email as none. The id, the secret
    // and the account may not be empty.
    if (session.id.empty() || session.secret.empty() || session.accountID.empty())
        throw DecodingError("Session: an empty id, secret or account.");
    return session;
}

}  // namespace

HttpRequest startRequest(const Url& service, std::string_view collection, std::string_view address) {
    auto request = post(service, std::string(collection), nlohmann::json{{"email", address}});
    request.requestTimeout = mailingTimeout;
    return request;
}

HttpRequest codeRequest(const Url& service, std::string_view collection, std::string_view attemptID) {
    // The attempt id is encoded, so an id "x y" gives the path "<collection>/x%20y/code".
    auto request = post(service, std::string(collection) + "/" + pathSegment(attemptID) + "/code", std::nullopt);
    request.requestTimeout = mailingTimeout;
    return request;
}

HttpRequest verifyRequest(const Url& service, std::string_view collection, std::string_view attemptID,
                          std::string_view code) {
    return post(service, std::string(collection) + "/" + pathSegment(attemptID) + "/verify",
                nlohmann::json{{"code", code}});
}

HttpRequest sessionRequest(const Url& service, std::string method, std::string_view path, std::string_view secret) {
    HttpRequest request;
    request.method = std::move(method);
    request.url = service.appendingPath(path);
    request.headers = {{"Accept", "application/json"}, {"Authorization", "Bearer " + std::string(secret)}};
    return request;
}

Attempt decodeAttempt(const HttpResponse& response) {
    constexpr std::string_view schema = "Attempt";
    // "email" is allowed in the answer but is not kept.
    const auto body = answerBody(response, 200, schema, {"id", "status", "email", "session"});
    Attempt attempt{json::requiredString(body, schema, "id"), json::requiredString(body, schema, "status"),
                    std::nullopt};
    if (attempt.id.empty()) throw DecodingError("Attempt: an empty id.");
    // This call is made only for its checks, and its result is discarded.
    json::optionalString(body, schema, "email");
    // An absent or null "session" leaves the attempt without one.
    if (const auto session = body.find("session"); session != body.end() && !session->is_null())
        attempt.session = decodeIssuedSession(*session);
    return attempt;
}

SessionToken decodeToken(const HttpResponse& response) {
    constexpr std::string_view schema = "SessionToken";
    const auto body = answerBody(response, 200, schema, {"token", "expiresAt"});
    auto token = json::requiredString(body, schema, "token");
    // The parsed time is cast to system_clock's duration, which drops any precision finer than
    // that clock's.
    const auto expiresAt =
        InternetDateTime::parseWithFractionalSeconds(json::requiredString(body, schema, "expiresAt"));
    if (token.empty()) throw DecodingError("SessionToken: an empty token.");
    if (!expiresAt) throw DecodingError("SessionToken: \"expiresAt\" is not a date and time.");
    return SessionToken{std::move(token),
                        std::chrono::time_point_cast<std::chrono::system_clock::duration>(*expiresAt)};
}

SessionDescription decodeSession(const HttpResponse& response) {
    constexpr std::string_view schema = "SessionDescription";
    const auto body = answerBody(response, 200, schema, {"id", "accountID", "email"});
    return SessionDescription{json::requiredString(body, schema, "id"), json::requiredString(body, schema, "accountID"),
                              json::requiredString(body, schema, "email")};
}

void throwRefusal(const HttpResponse& response) {
    // Parsing without exceptions turns a body that is not JSON into a value that is not an object,
    // and that takes the DecodingError path below.
    const auto body = nlohmann::json::parse(response.body, nullptr, false);
    const auto describedCode = body.is_object() ? body.find("code") : body.end();
    // A refusal counts as described only with a non-empty string "code"; otherwise the error names
    // just the status, as in "HTTP 500 without an error body."
    if (!body.is_object() || describedCode == body.end() || !describedCode->is_string() ||
        describedCode->get_ref<const std::string&>().empty()) {
        throw DecodingError("account service: HTTP " + std::to_string(response.status) + " without an error body.");
    }
    // A message that is missing or is not a string is passed on as none.
    const auto text = [&](const char* name) -> std::optional<std::string> {
        const auto found = body.find(name);
        if (found == body.end() || !found->is_string()) return std::nullopt;
        return found->get<std::string>();
    };
    throw AccountServiceError(describedCode->get<std::string>(), text("message"), text("longMessage"));
}

}  // namespace ovrin::platform::AccountServiceMessages
