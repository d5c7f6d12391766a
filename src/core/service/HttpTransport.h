#pragma once

#include "core/async/Executor.h"
#include "core/async/Task.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ovrin {

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// The value of the first header named `name` (compared without regard to ASCII case).
std::optional<std::string> headerValue(const HttpHeaders& headers, std::string_view name);

struct HttpRequest {
    std::string method;
    // Absolute: scheme, authority, path.
    std::string url;
    HttpHeaders headers;
    std::string body;
    // The longest the exchange may stay silent (no bytes moving either way).
    async::Duration requestTimeout = async::seconds(15);
    // The longest the whole exchange may take, from the first attempt to connect to the last byte.
    async::Duration resourceTimeout = async::seconds(60);
};

struct HttpResponse {
    int status = 0;
    HttpHeaders headers;
    std::string body;

    std::optional<std::string> header(std::string_view name) const { return headerValue(headers, name); }
    std::optional<std::string> contentType() const { return header("Content-Type"); }
};

// Sends one HTTP request and returns the response, whatever its status. Every implementation
// keeps these promises, which the service connection relies on to keep the credential where it
// belongs and each call independent of the last:
// - a redirect is never followed: the 3xx response is the answer;
// - nothing is remembered between calls: no cookies stored or sent, no response cache, and a
//   fresh connection for every call (nothing is pooled or reused);
// - the request's two timeouts are enforced;
// - a failure to get a response (refused, reset, timed out, TLS) throws HttpError; cancelling
//   the awaiting task aborts the exchange and ends the wait at once with the cancellation error.
class HttpTransport {
public:
    virtual ~HttpTransport() = default;
    virtual async::Task<HttpResponse> send(HttpRequest request) = 0;
};

}  // namespace ovrin
