#pragma once

#include "platform/llm/LoopbackEndpoint.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace httplib {
class Client;
}

namespace ovrin::platform {

struct HttpAnswer {
    int status = 0;
    std::string body;
};

// One blocking HTTP request to a local server, made on a worker thread and abortable from any
// other: the awaiting task may be cancelled while the server is still thinking, and the worker
// must not sit on the connection until a timeout.
class LoopbackHttpRequest {
public:
    struct Timeouts {
        std::chrono::milliseconds connect;
        // The longest the server may stay silent. A non-streaming completion is silent until it
        // is done, so this bounds the whole answer.
        std::chrono::milliseconds silence;
    };

    LoopbackHttpRequest(const LoopbackEndpoint& endpoint, Timeouts timeouts);
    ~LoopbackHttpRequest();
    LoopbackHttpRequest(const LoopbackHttpRequest&) = delete;
    LoopbackHttpRequest& operator=(const LoopbackHttpRequest&) = delete;

    // Blocking. Throws LanguageModelError when no answer arrives: refused, timed out or aborted.
    // Any HTTP status is an answer. An abort stops a post at once; a get that is already under
    // way ends only by its timeouts, so keep them short.
    HttpAnswer get(const std::string& path);
    HttpAnswer postJson(const std::string& path, std::string body);

    // Thread-safe, returns at once. The request fails soon after; one not yet sent never starts.
    void abort();

private:
    void throwIfAborted() const;

    mutable std::mutex mutex_;
    bool aborted_ = false;
    // True while the client has a socket that stop() can shut down, so abort() reaches it.
    bool connected_ = false;
    std::unique_ptr<httplib::Client> client_;
};

}  // namespace ovrin::platform
