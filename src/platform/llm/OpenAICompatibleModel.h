#pragma once

#include "core/text/LanguageModel.h"

#include <chrono>
#include <memory>
#include <string>
#include <string_view>

namespace ovrin::platform {

// A cleanup model served by a local OpenAI-compatible chat-completions server: llama.cpp's
// server, Ollama, or anything that speaks the same JSON. Only loopback addresses are accepted,
// so dictated text cannot be sent off the computer by a setting.
//
// Requests run on worker threads; their answers come back through the awaiting task's executor.
// Sessions share the model's connection state and may outlive the model object; the last of them
// to go aborts the requests still running and waits for their threads.
class OpenAICompatibleModel final : public LanguageModel {
public:
    struct Timeouts {
        // A loopback server answers a connection and a model listing at once, or not at all.
        std::chrono::milliseconds availabilityCheck{300};
        // The longest a server may stay silent while answering. Far above the cleanup budget;
        // it only bounds the threads of answers nobody waits for any more.
        std::chrono::milliseconds response{30'000};
        // How old the known availability may grow before lastKnownAvailable() asks again.
        std::chrono::milliseconds availabilityRefresh{5'000};
    };

    // Throws LanguageModelError, before any network use, unless `baseURL` is an http:// address
    // on this machine's loopback (see LoopbackEndpoint). `modelName` is sent as the "model" of
    // every request: Ollama needs a model it has pulled; llama.cpp serves its one loaded model
    // whatever the name.
    OpenAICompatibleModel(std::string_view baseURL, std::string modelName, Timeouts timeouts);
    OpenAICompatibleModel(std::string_view baseURL, std::string modelName);
    ~OpenAICompatibleModel() override;

    // The result of the latest check, false before any has succeeded. Also starts a check on a
    // worker thread when none is running and the latest is older than availabilityRefresh; its
    // result shows in later calls.
    bool lastKnownAvailable() override;

    // True when the server lists its models (GET /v1/models answers 200).
    async::Task<bool> checkAvailability() override;

    std::shared_ptr<LanguageModelSession> makeSession(std::string instructions) override;

    class Connection;

private:
    std::shared_ptr<Connection> connection_;
};

}  // namespace ovrin::platform
