/*
 * Sends requests through a transport with the session's headers and timeouts. Each call runs as
 * its own spawned delivery task that fills a one-shot box, and the caller waits on that box.
 * Shared State holds the settings and a map of outstanding calls by id, so invalidate can cancel
 * every delivery and finish its box. A moved-from session has no state, so its destructor does
 * nothing.
 */
#include "core/service/HttpSession.h"

#include "core/async/Completion.h"
#include "core/async/Spawn.h"

#include <map>

namespace ovrin {

using async::Completion;
using async::Task;

namespace {

using ResponseBox = Completion<HttpResponse>;

// Runs the transport's call as a task of its own, so that invalidating the session can cancel it
// without cancelling the task that is waiting for it.
Task<void> deliver(Task<HttpResponse> call, std::shared_ptr<ResponseBox> box) {
    // Transport errors, cancellation included, are stored in the box rather than thrown, so they
    // reach the waiting task.
    try {
        auto response = co_await std::move(call);
        box->finishValue(std::move(response));
    } catch (...) {
        box->finishError(std::current_exception());
    }
}

}  // namespace

struct HttpSession::State {
    struct Call {
        async::TaskHandle<void> task;
        std::shared_ptr<ResponseBox> box;
    };

    HttpTransport* transport = nullptr;
    HttpHeaders headers;
    async::Duration requestTimeout{};
    async::Duration resourceTimeout{};
    bool invalidated = false;
    // Ids start at 1 and only grow, so erasing a finished call never removes a later call's entry.
    std::uint64_t nextCall = 1;
    std::map<std::uint64_t, Call> calls;
};

HttpSession::HttpSession(HttpTransport& transport, HttpHeaders additionalHeaders, async::Duration requestTimeout,
                         async::Duration resourceTimeout)
    : state_(std::make_shared<State>()) {
    state_->transport = &transport;
    state_->headers = std::move(additionalHeaders);
    state_->requestTimeout = requestTimeout;
    state_->resourceTimeout = resourceTimeout;
}

HttpSession::~HttpSession() {
    if (state_) invalidate();
}

Task<HttpResponse> HttpSession::send(HttpRequest request) {
    // The frame keeps the state, so a session moved or destroyed meanwhile does not dangle.
    const auto state = state_;
    auto& task = co_await async::thisTask();
    task.throwIfCancelled();
    // Once the session is invalidated, nothing more reaches the transport.
    if (state->invalidated) throw CancellationError();

    // A session header is added only when the request has none of that name, compared ignoring
    // ASCII case. For example, a request carrying its own "authorization" keeps it and gets no
    // second one.
    for (const auto& header : state->headers) {
        if (!headerValue(request.headers, header.first)) request.headers.push_back(header);
    }
    // The session's timeouts replace any the request carried.
    request.requestTimeout = state->requestTimeout;
    request.resourceTimeout = state->resourceTimeout;

    auto box = ResponseBox::make();
    auto call = state->transport->send(std::move(request));
    auto delivery = deliver(std::move(call), box);
    const auto handle = async::spawn(task.executor(), std::move(delivery));
    const auto id = state->nextCall++;
    state->calls.emplace(id, State::Call{handle, box});

    std::optional<async::Result<HttpResponse>> outcome;
    {
        // Cancelling the awaiting task cancels the delivery and finishes the box, so the wait ends
        // at once instead of when the transport returns.
        auto registration = task.onCancellation([handle, box] {
            handle.cancel();
            box->finishCancelled();
        });
        try {
            // The result is caught and kept rather than thrown here, so the call's entry is erased
            // on every path before it is returned or rethrown.
            auto response = co_await box->wait();
            outcome.emplace(async::Result<HttpResponse>::success(std::move(response)));
        } catch (...) {
            outcome.emplace(async::Result<HttpResponse>::failure(std::current_exception()));
        }
    }
    state->calls.erase(id);
    co_return std::move(*outcome).get();
}

void HttpSession::invalidate() {
    state_->invalidated = true;
    // The map is moved out before iterating, and the original is cleared so its contents are known
    // to be empty afterwards.
    auto calls = std::move(state_->calls);
    state_->calls.clear();
    for (auto& [id, call] : calls) {
        call.task.cancel();
        // Finishing the box ends the caller's wait even when the delivery task has not stopped
        // yet.
        call.box->finishCancelled();
    }
}

bool HttpSession::isInvalidated() const noexcept { return state_->invalidated; }
const HttpHeaders& HttpSession::additionalHeaders() const noexcept { return state_->headers; }
async::Duration HttpSession::requestTimeout() const noexcept { return state_->requestTimeout; }
async::Duration HttpSession::resourceTimeout() const noexcept { return state_->resourceTimeout; }

}  // namespace ovrin
