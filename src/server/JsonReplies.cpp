#include "server/JsonReplies.h"

#include <utility>

#include "server/WireFormat.h"

namespace ovrin::server {

namespace {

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

HttpResponse standardError(unsigned status) {
    const auto [code, message] = fixedError(status);
    return errorReply(status, code, message);
}

}  // namespace ovrin::server
