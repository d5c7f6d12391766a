/*
 * Builds the service's HTTP requests and decodes its responses into typed outcomes. Each Client
 * operation builds its request from the base URL, awaits the session's send, then hands the
 * response to the matching decoder, which switches on the status: a documented status has its
 * media type checked and its body decoded against its schema, while any other status becomes
 * Undocumented without the body being read. Exceptions from send or from decoding are not caught
 * here, so they leave the operation's task.
 */
#include "core/service/ServiceAPI.h"

#include "core/service/DecodingError.h"
#include "core/service/JsonObjects.h"

#include <algorithm>

namespace ovrin::ServiceAPI {

namespace {

constexpr const char* jsonMediaType = "application/json";

// Only ASCII A to Z are changed, so the result does not depend on the locale.
std::string asciiLowercased(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

// A documented body must be declared as JSON. Parameters (a charset) are allowed; a missing
// header is read as the one documented type.
void requireJson(const HttpResponse& response) {
    const auto contentType = response.contentType();
    if (!contentType) return;
    // Keeps what precedes the first ';' and trims spaces and tabs: " Application/JSON ;
    // charset=utf-8" becomes "Application/JSON", which matches after lowercasing. An empty header
    // value trims to "" and is rejected.
    std::string mediaType = contentType->substr(0, contentType->find(';'));
    const auto first = mediaType.find_first_not_of(" \t");
    const auto last = mediaType.find_last_not_of(" \t");
    mediaType = first == std::string::npos ? std::string() : mediaType.substr(first, last - first + 1);
    if (asciiLowercased(mediaType) != jsonMediaType)
        throw DecodingError("The response to status " + std::to_string(response.status) + " has the media type \"" +
                            *contentType + "\" instead of \"application/json\".");
}

// Error bodies share one shape: exactly "code" with a fixed text and "message".
template <typename Body>
Body decodeErrorBody(const HttpResponse& response, std::string_view schema, std::string_view code) {
    // The media type is checked before parsing so that a body of the wrong type is reported as
    // such, not as invalid JSON.
    requireJson(response);
    const auto object = json::parseObject(response.body, schema, {"code", "message"});
    json::requiredFixedText(object, schema, "code", code);
    return Body{json::requiredString(object, schema, "message")};
}

Ok<Vocabulary> decodeVocabularyBody(const HttpResponse& response) {
    requireJson(response);
    return Ok<Vocabulary>{Vocabulary::decode(response.body)};
}

Unauthorized decodeUnauthorized(const HttpResponse& response) {
    return decodeErrorBody<Unauthorized>(response, "Unauthorized", "unauthorized");
}

Unavailable decodeUnavailable(const HttpResponse& response) {
    return decodeErrorBody<Unavailable>(response, "Unavailable", "unavailable");
}

HttpRequest requestFor(const char* method, const Url& baseURL, const char* path) {
    HttpRequest request;
    request.method = method;
    // appendingPath keeps the base URL's scheme, authority and path but drops its query and
    // fragment.
    request.url = baseURL.appendingPath(path);
    request.headers.emplace_back("Accept", jsonMediaType);
    return request;
}

}  // namespace

GetVocabularyOutcome decodeGetVocabulary(const HttpResponse& response) {
    switch (response.status) {
    case 200: return decodeVocabularyBody(response);
    case 401: return decodeUnauthorized(response);
    case 503: return decodeUnavailable(response);
    // Any other status, a 3xx or a 500 alike, is returned without looking at its body or media
    // type.
    default: return Undocumented{response.status};
    }
}

SaveVocabularyOutcome decodeSaveVocabulary(const HttpResponse& response) {
    switch (response.status) {
    case 200: return decodeVocabularyBody(response);
    case 401: return decodeUnauthorized(response);
    case 409: return decodeErrorBody<VocabularyConflict>(response, "VocabularyConflict", "vocabulary_conflict");
    case 503: return decodeUnavailable(response);
    default: return Undocumented{response.status};
    }
}

GetHealthOutcome decodeGetHealth(const HttpResponse& response) {
    // Health documents only 200; both properties must hold exactly their fixed texts and no other
    // property is allowed.
    if (response.status != 200) return Undocumented{response.status};
    requireJson(response);
    const auto object = json::parseObject(response.body, "Health", {"status", "service"});
    json::requiredFixedText(object, "Health", "status", "ok");
    json::requiredFixedText(object, "Health", "service", "ovrin-api");
    return Ok<Health>{};
}

HttpRequest getVocabularyRequest(const Url& baseURL) { return requestFor("GET", baseURL, vocabularyPath); }

HttpRequest saveVocabularyRequest(const Url& baseURL, const Vocabulary& vocabulary) {
    auto request = requestFor("PUT", baseURL, vocabularyPath);
    request.headers.emplace_back("Content-Type", "application/json; charset=utf-8");
    // encodedForSave writes only "revision" and "terms", so an accessExpiresAt read earlier is
    // never sent back.
    request.body = vocabulary.encodedForSave();
    return request;
}

HttpRequest getHealthRequest(const Url& baseURL) { return requestFor("GET", baseURL, healthPath); }

async::Task<GetVocabularyOutcome> Client::getVocabulary() {
    auto request = getVocabularyRequest(baseURL_);
    // The request is built before the first suspension; once send resumes, only the response is
    // used.
    auto response = co_await session_->send(std::move(request));
    co_return decodeGetVocabulary(response);
}

async::Task<SaveVocabularyOutcome> Client::saveVocabulary(Vocabulary vocabulary) {
    // The vocabulary is taken by value, so the coroutine owns its copy and the caller's need not
    // outlive the task.
    auto request = saveVocabularyRequest(baseURL_, vocabulary);
    auto response = co_await session_->send(std::move(request));
    co_return decodeSaveVocabulary(response);
}

async::Task<GetHealthOutcome> Client::getHealth() {
    auto request = getHealthRequest(baseURL_);
    auto response = co_await session_->send(std::move(request));
    co_return decodeGetHealth(response);
}

}  // namespace ovrin::ServiceAPI
