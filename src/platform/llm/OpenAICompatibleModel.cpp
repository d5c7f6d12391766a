#include "platform/llm/OpenAICompatibleModel.h"

#include "core/async/Completion.h"
#include "platform/llm/ChatCompletionFormat.h"
#include "platform/llm/LoopbackEndpoint.h"
#include "platform/llm/LoopbackHttpRequest.h"
#include "platform/llm/WorkerThreads.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <vector>

namespace ovrin::platform {

using namespace std::chrono_literals;

namespace {

constexpr std::string_view modelsPath = "/v1/models";
constexpr std::string_view completionsPath = "/v1/chat/completions";

LoopbackEndpoint loopbackEndpoint(std::string_view baseURL) {
    auto endpoint = LoopbackEndpoint::parse(baseURL);
    if (!endpoint) {
        throw LanguageModelError("The language model address \"" + std::string(baseURL) +
                                 "\" is not an http:// address on this computer (127.0.0.1, [::1] or localhost).");
    }
    return *endpoint;
}

// Text that is not valid UTF-8 is sent with replacement characters rather than refused.
std::string serialized(const nlohmann::ordered_json& request) {
    return request.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace

// What the model and its sessions share: where the server is, the requests in flight and the
// threads that run them.
class OpenAICompatibleModel::Connection {
public:
    Connection(LoopbackEndpoint endpoint, std::string modelName, Timeouts timeouts)
        : endpoint(std::move(endpoint)), modelName(std::move(modelName)), timeouts(timeouts) {}

    ~Connection() {
        std::lock_guard lock(mutex_);
        for (auto& weak : requests_) {
            if (auto request = weak.lock()) request->abort();
        }
    }

    const LoopbackEndpoint endpoint;
    const std::string modelName;
    const Timeouts timeouts;

    LoopbackHttpRequest::Timeouts checkTimeouts() const {
        return {timeouts.availabilityCheck, timeouts.availabilityCheck};
    }
    // Connecting to a loopback port succeeds or is refused at once; the second only allows for a
    // machine under load.
    LoopbackHttpRequest::Timeouts answerTimeouts() const {
        return {std::min<std::chrono::milliseconds>(1s, timeouts.response), timeouts.response};
    }

    // A request that is aborted when the connection goes away before it ends.
    std::shared_ptr<LoopbackHttpRequest> newRequest(LoopbackHttpRequest::Timeouts requestTimeouts) {
        auto request = std::make_shared<LoopbackHttpRequest>(endpoint, requestTimeouts);
        std::lock_guard lock(mutex_);
        std::erase_if(requests_, [](const auto& weak) { return weak.expired(); });
        requests_.push_back(request);
        return request;
    }

    void start(std::function<void()> work) { workers_.start(std::move(work)); }

    // Blocking, on a worker thread.
    bool probe(LoopbackHttpRequest& request) const {
        try {
            return request.get(endpoint.path(modelsPath)).status == 200;
        } catch (const LanguageModelError&) {
            return false;
        }
    }

    void recordAvailability(bool available) {
        std::lock_guard lock(availabilityMutex_);
        available_ = available;
        checkedAt_ = std::chrono::steady_clock::now();
    }

    // What was known when called; a check it starts only shows in later calls.
    bool lastKnownAvailable() {
        bool available = false;
        {
            std::lock_guard lock(availabilityMutex_);
            available = available_;
        }
        refreshAvailabilityInBackground();
        return available;
    }

    // The newest prewarm is the one that matters (its session is the one about to be used), so
    // it replaces one still running.
    void prewarm(std::string body) noexcept {
        try {
            auto request = newRequest(answerTimeouts());
            {
                std::lock_guard lock(mutex_);
                if (auto previous = prewarm_.lock()) previous->abort();
                prewarm_ = request;
            }
            start([request, path = endpoint.path(completionsPath), body = std::move(body)] {
                request->postJson(path, body);
            });
        } catch (...) {
            // Warming up is an optimisation; the answer itself will report what is wrong.
        }
    }

private:
    void refreshAvailabilityInBackground() noexcept {
        {
            std::lock_guard lock(availabilityMutex_);
            if (checking_) return;
            if (checkedAt_ && std::chrono::steady_clock::now() - *checkedAt_ < timeouts.availabilityRefresh) return;
            checking_ = true;
        }
        try {
            auto request = newRequest(checkTimeouts());
            start([this, request] {
                const bool available = probe(*request);
                recordAvailability(available);
                std::lock_guard lock(availabilityMutex_);
                checking_ = false;
            });
        } catch (...) {
            std::lock_guard lock(availabilityMutex_);
            checking_ = false;
        }
    }

    std::mutex availabilityMutex_;
    bool available_ = false;
    bool checking_ = false;
    std::optional<std::chrono::steady_clock::time_point> checkedAt_;

    std::mutex mutex_;
    std::vector<std::weak_ptr<LoopbackHttpRequest>> requests_;
    std::weak_ptr<LoopbackHttpRequest> prewarm_;

    // Last, so that it is destroyed first: its threads may use the members above until joined.
    WorkerThreads workers_;
};

namespace {

using Connection = OpenAICompatibleModel::Connection;

// Runs `work(*request)` on a worker thread and awaits its value. Cancelling the awaiting task
// releases it at once and aborts the request, so the thread lets go of the server soon after.
template <typename T, typename Work>
async::Task<T> onWorker(std::shared_ptr<Connection> connection, std::shared_ptr<LoopbackHttpRequest> request,
                        Work work) {
    auto& task = co_await async::thisTask();
    task.throwIfCancelled();
    auto box = async::Completion<T>::make();
    // The wait ends with the cancellation error before the abort can make the worker report a
    // failure of its own.
    auto registration = task.onCancellation([box, request] {
        box->finishCancelled();
        request->abort();
    });
    const async::Resolver<T> resolver(box);
    try {
        connection->start([request, work, resolver] {
            try {
                resolver.resolve(work(*request));
            } catch (...) {
                resolver.reject(std::current_exception());
            }
        });
    } catch (const std::exception& error) {
        resolver.reject(LanguageModelError(std::string("No thread for the local language model: ") + error.what()));
    }
    auto waiting = box->wait();
    T value = co_await waiting;
    co_return value;
}

async::Task<bool> checkServer(std::shared_ptr<Connection> connection) {
    auto request = connection->newRequest(connection->checkTimeouts());
    const Connection* checker = connection.get();
    const auto probe = [checker](LoopbackHttpRequest& r) { return checker->probe(r); };
    auto check = onWorker<bool>(connection, request, probe);
    const bool available = co_await std::move(check);
    connection->recordAvailability(available);
    co_return available;
}

// A coroutine holding the connection, so that building the request fails where the caller
// awaits, and the session may go away while its answer is pending.
async::Task<ModelOutput> answer(std::shared_ptr<Connection> connection, std::string instructions, std::string prompt,
                                ModelOutputType type, bool includeSchemaInPrompt, GenerationOptions options) {
    auto body = serialized(
        chatCompletionRequest(connection->modelName, instructions, prompt, type, includeSchemaInPrompt, options));
    auto request = connection->newRequest(connection->answerTimeouts());
    const auto post = [path = connection->endpoint.path(completionsPath),
                       body = std::move(body)](LoopbackHttpRequest& r) { return r.postJson(path, body); };
    auto exchange = onWorker<HttpAnswer>(connection, request, post);
    const HttpAnswer reply = co_await std::move(exchange);
    co_return decodeChatCompletion(reply.status, reply.body, type);
}

class OpenAICompatibleSession final : public LanguageModelSession {
public:
    OpenAICompatibleSession(std::shared_ptr<Connection> connection, std::string instructions)
        : connection_(std::move(connection)), instructions_(std::move(instructions)) {}

    void prewarm(const std::string& promptPrefix) override {
        try {
            connection_->prewarm(serialized(prewarmRequest(connection_->modelName, instructions_, promptPrefix)));
        } catch (...) {}
    }

    async::Task<ModelOutput> respond(std::string prompt, ModelOutputType type, bool includeSchemaInPrompt,
                                     GenerationOptions options) override {
        return answer(connection_, instructions_, std::move(prompt), type, includeSchemaInPrompt, options);
    }

private:
    std::shared_ptr<Connection> connection_;
    std::string instructions_;
};

}  // namespace

OpenAICompatibleModel::OpenAICompatibleModel(std::string_view baseURL, std::string modelName, Timeouts timeouts)
    : connection_(std::make_shared<Connection>(loopbackEndpoint(baseURL), std::move(modelName), timeouts)) {}

OpenAICompatibleModel::OpenAICompatibleModel(std::string_view baseURL, std::string modelName)
    : OpenAICompatibleModel(baseURL, std::move(modelName), Timeouts{}) {}

OpenAICompatibleModel::~OpenAICompatibleModel() = default;

bool OpenAICompatibleModel::lastKnownAvailable() { return connection_->lastKnownAvailable(); }

async::Task<bool> OpenAICompatibleModel::checkAvailability() { return checkServer(connection_); }

std::shared_ptr<LanguageModelSession> OpenAICompatibleModel::makeSession(std::string instructions) {
    return std::make_shared<OpenAICompatibleSession>(connection_, std::move(instructions));
}

}  // namespace ovrin::platform
