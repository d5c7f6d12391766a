#include "core/text/UnavailableLanguageModel.h"

namespace ovrin {

namespace {

class UnavailableSession final : public LanguageModelSession {
public:
    void prewarm(const std::string&) override {}

    async::Task<ModelOutput> respond(std::string, ModelOutputType, bool, GenerationOptions) override {
        return refuse();
    }

private:
    // A coroutine, so that the failure arrives where the caller awaits, like any model's.
    static async::Task<ModelOutput> refuse() {
        throw LanguageModelError("No local language model is available.");
        co_return EditedDictation{};
    }
};

}  // namespace

async::Task<bool> UnavailableLanguageModel::checkAvailability() { co_return false; }

std::shared_ptr<LanguageModelSession> UnavailableLanguageModel::makeSession(std::string) {
    return std::make_shared<UnavailableSession>();
}

}  // namespace ovrin
