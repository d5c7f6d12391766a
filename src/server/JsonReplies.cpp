/*
 * Builds the JSON responses the handler sends. jsonReply sets the status, the JSON content type
 * and the body; errorReply encodes a code and message through WireFormat and hands the result to
 * jsonReply; standardError looks up a fixed code and message for a status and goes through
 * errorReply. isJsonMediaType reads a Content-Type header value on its own.
 */
#include "server/JsonReplies.h"

#include <algorithm>
#include <utility>

#include "server/WireFormat.h"

namespace ovrin::server {

namespace {

// Any status not listed here, such as 403, gets the pair "error" / "The request failed.".
std::pair<std::string_view, std::string_view> fixedError(unsigned status) {
    switch (status) {
    case 400: return {"bad_request", "The request is malformed."};
    case 404: return {"not_found", "There is nothing at this path."};
    case 405: return {"method_not_allowed", "This method is not allowed here."};
    case 413: return {"payload_too_large", "The request body is larger than 64 KiB."};
    case 431: return {"headers_too_large", "The request has too many header fields, or they are too long."};
    case 500: return {"internal", "The server failed to answer."};
    default: return {"error", "The request failed."};
    }
}

}  // namespace

HttpResponse jsonReply(unsigned status, std::string body) {
    HttpResponse response;
    response.result(status);
    response.set(boost::beast::http::field::content_type, "application/json");
    response.body() = std::move(body);
    return response;
}

HttpResponse errorReply(unsigned status, std::string_view code, std::string_view message) {
    return jsonReply(status, WireFormat::encodeError(code, message));
}

bool isJsonMediaType(std::string_view contentType) {
    // Everything from the first ';' on is dropped (with no ';', find gives npos and the whole
    // value is kept), then spaces and tabs are trimmed at both ends: " Application/JSON ;
    // charset=utf-8" becomes "Application/JSON", which matches because only the header's letters
    // are lowercased and the constant is already lowercase.
    std::string_view mediaType = contentType.substr(0, contentType.find(';'));
    while (!mediaType.empty() && (mediaType.back() == ' ' || mediaType.back() == '\t')) {
        mediaType.remove_suffix(1);
    }
    while (!mediaType.empty() && (mediaType.front() == ' ' || mediaType.front() == '\t')) {
        mediaType.remove_prefix(1);
    }
    constexpr std::string_view json = "application/json";
    return mediaType.size() == json.size() &&
        std::equal(mediaType.begin(), mediaType.end(), json.begin(),
                   [](char a, char b) { return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b; });
}

HttpResponse standardError(unsigned status) {
    const auto [code, message] = fixedError(status);
    return errorReply(status, code, message);
}

}  // namespace ovrin::server
