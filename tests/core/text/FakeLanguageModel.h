/*
 * Stands in for the language model. The sessions it makes share one script that is read at each
 * request, and its public vectors and counter let a test check what was asked and answered.
 */
#pragma once

#include "core/async/Completion.h"
#include "core/async/Sleep.h"
#include "core/text/LanguageModel.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace ovrin::test {

// A scriptable local model: it records every session and request, and answers after a
// virtual delay with a fixed output or error. With `ignoresCancellation` it keeps going after
// being cancelled, as a model busy generating would.
class FakeLanguageModel : public LanguageModel {
public:
    struct Request {
        std::string instructions;
        std::string prompt;
        ModelOutputType type;
        bool includeSchemaInPrompt;
        GenerationOptions options;
    };
    // When error is set, the request throws it; otherwise output is returned and must be set.
    struct Script {
        async::Duration delay{0};
        std::optional<ModelOutput> output = std::nullopt;
        std::optional<std::string> error = std::nullopt;
        bool ignoresCancellation = false;
    };

    bool available = true;
    Script script;
    async::Executor* executor = nullptr;  // needed only for ignoresCancellation
    std::vector<std::string> sessionsMade;
    std::vector<std::string> prewarms;
    std::vector<Request> requests;
    // Counts requests whose wait finished, while requests records each call as it starts.
    int answered = 0;

    bool lastKnownAvailable() override { return available; }
    async::Task<bool> checkAvailability() override { co_return available; }
    // Each session keeps a reference to this model, which must outlive it.
    std::shared_ptr<LanguageModelSession> makeSession(std::string instructions) override {
        sessionsMade.push_back(instructions);
        return std::make_shared<Session>(*this, std::move(instructions));
    }

private:
    class Session : public LanguageModelSession {
    public:
        Session(FakeLanguageModel& model, std::string instructions)
            : model_(model), instructions_(std::move(instructions)) {}
        void prewarm(const std::string& promptPrefix) override { model_.prewarms.push_back(promptPrefix); }
        async::Task<ModelOutput> respond(std::string prompt, ModelOutputType type, bool includeSchemaInPrompt,
                                         GenerationOptions options) override {
            model_.requests.push_back({instructions_, prompt, type, includeSchemaInPrompt, options});
            // Copied per request, so changing script afterwards affects only later requests.
            const Script script = model_.script;
            // Waits on a completion that a timer posted to executor finishes, rather than on
            // async::sleep; executor must be set.
            if (script.ignoresCancellation) {
                auto done = async::Completion<void>::make();
                model_.executor->postAfter(script.delay, [done] { done->finishValue(async::Unit{}); });
                co_await done->wait();
            } else if (script.delay > async::Duration::zero()) {
                co_await async::sleep(script.delay);
            }
            ++model_.answered;
            if (script.error) throw std::runtime_error(*script.error);
            co_return *script.output;
        }

    private:
        FakeLanguageModel& model_;
        std::string instructions_;
    };
};

}  // namespace ovrin::test
