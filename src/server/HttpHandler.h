#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/string_body.hpp>

namespace ovrin::server {

using HttpRequestHeader = boost::beast::http::request_header<>;
using HttpRequest = boost::beast::http::request<boost::beast::http::string_body>;
using HttpResponse = boost::beast::http::response<boost::beast::http::string_body>;

// What the connections serve. A request is first shown by its header alone, so that whatever
// can be decided without the body (routing, credentials, media type) is decided before a byte
// of it is read. The connections own framing: body limits, keep-alive, HEAD, deadlines.
class HttpHandler {
public:
    virtual ~HttpHandler() = default;

    // The answer when the header settles it; its body, if any, is then never read. Nothing to
    // have the body read and answer() called. Runs on a network thread: must not block.
    virtual std::optional<HttpResponse> answerHeader(const HttpRequestHeader& header) = 0;
    // The answer to a whole request: on a worker thread when mayWait() says so, else at once on
    // the network thread.
    virtual HttpResponse answer(const HttpRequest& request) = 0;
    // The same, told the address of the client that sent it (for rate limits); the connections
    // call this one.
    virtual HttpResponse answerFrom(const HttpRequest& request, std::string_view client) {
        (void)client;
        return answer(request);
    }
    // Whether answering may wait, for a lock or a disk, so long that other connections must not
    // wait with it. Handing a request to a worker and back costs two thread switches, which at
    // tens of thousands of requests a second on two cores is most of the time spent on each.
    virtual bool mayWait(const HttpRequestHeader& header) const = 0;
    // Whether answering waits on another server (a mail relay) for seconds: such requests get a
    // pool of their own, so that a slow relay holds up nothing but them. Implies mayWait().
    virtual bool mayWaitLong(const HttpRequestHeader& header) const {
        (void)header;
        return false;
    }
    // The answer the connection sends for a request it refuses itself: 400 (malformed),
    // 413 (body too large), 431 (too many or too large header fields), 500.
    virtual HttpResponse refusal(unsigned status) = 0;
    // Once per response sent. `header` is null when the request's header could not be read;
    // `took` runs from the end of the header to the end of the response.
    virtual void answered(const HttpRequestHeader* header, unsigned status,
                          std::optional<std::chrono::steady_clock::duration> took) = 0;
};

}  // namespace ovrin::server
