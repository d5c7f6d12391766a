#pragma once

#include "core/async/Task.h"
#include "core/service/HttpTransport.h"

#include <cstdint>
#include <memory>

namespace ovrin {

// A set of requests made under one configuration: headers added to every request and the two
// timeouts. Invalidating it cancels every call still outstanding and refuses new ones, so the
// owner can be sure that nothing of an operation outlives it. Used on one executor; the calls'
// cancellation may come from any thread.
class HttpSession {
public:
    HttpSession(HttpTransport& transport, HttpHeaders additionalHeaders, async::Duration requestTimeout,
                async::Duration resourceTimeout);
    HttpSession(HttpSession&&) noexcept = default;
    HttpSession& operator=(HttpSession&&) noexcept = default;
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;
    // Invalidates: a session nobody holds can finish nothing useful.
    ~HttpSession();

    // Sends `request` with the session's headers (a header the request sets itself wins) and
    // timeouts. Fails as the transport does, and with the cancellation error when the awaiting
    // task is cancelled or the session is invalidated before the response arrives.
    async::Task<HttpResponse> send(HttpRequest request);

    void invalidate();
    bool isInvalidated() const noexcept;

    const HttpHeaders& additionalHeaders() const noexcept;
    async::Duration requestTimeout() const noexcept;
    async::Duration resourceTimeout() const noexcept;

private:
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace ovrin
