#include "platform/llm/LoopbackHttpRequest.h"

#include "core/text/LanguageModel.h"

#include <httplib.h>

namespace ovrin::platform {

namespace {

HttpAnswer answerOf(const httplib::Result& result, bool aborted) {
    if (aborted) throw LanguageModelError("The request to the local language model was abandoned.");
    if (!result) {
        throw LanguageModelError("The local language model did not answer: " + httplib::to_string(result.error()) +
                                 ".");
    }
    return HttpAnswer{result->status, result->body};
}

}  // namespace

LoopbackHttpRequest::LoopbackHttpRequest(const LoopbackEndpoint& endpoint, Timeouts timeouts)
    : client_(std::make_unique<httplib::Client>(endpoint.host, endpoint.port)) {
    client_->set_connection_timeout(timeouts.connect);
    client_->set_read_timeout(timeouts.silence);
    client_->set_write_timeout(timeouts.silence);
    client_->set_keep_alive(false);
    client_->set_follow_location(false);
}

LoopbackHttpRequest::~LoopbackHttpRequest() = default;

void LoopbackHttpRequest::throwIfAborted() const {
    std::lock_guard lock(mutex_);
    if (aborted_) throw LanguageModelError("The request to the local language model was abandoned.");
}

HttpAnswer LoopbackHttpRequest::get(const std::string& path) {
    throwIfAborted();
    auto result = client_->Get(path);
    std::lock_guard lock(mutex_);
    return answerOf(result, aborted_);
}

HttpAnswer LoopbackHttpRequest::postJson(const std::string& path, std::string body) {
    throwIfAborted();
    // The body is written through a provider because that is the first moment httplib counts
    // the request as in flight: from then on stop() shuts the socket and wakes the blocked read.
    // An abort that comes earlier is seen here and the request is given up before it is sent.
    const auto provide = [this, &body](size_t offset, size_t length, httplib::DataSink& sink) {
        {
            std::lock_guard lock(mutex_);
            if (aborted_) return false;
            connected_ = true;
        }
        return sink.write(body.data() + offset, length);
    };
    auto result = client_->Post(path, body.size(), provide, "application/json");
    std::lock_guard lock(mutex_);
    connected_ = false;
    return answerOf(result, aborted_);
}

void LoopbackHttpRequest::abort() {
    std::lock_guard lock(mutex_);
    aborted_ = true;
    if (connected_) client_->stop();
}

}  // namespace ovrin::platform
