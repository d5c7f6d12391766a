#pragma once

#include "core/text/LanguageModel.h"

namespace ovrin {

// The model to use when no local model is configured or allowed: never available, and every
// answer fails, so cleanup keeps to the deterministic rules.
class UnavailableLanguageModel final : public LanguageModel {
public:
    bool lastKnownAvailable() override { return false; }
    async::Task<bool> checkAvailability() override;
    std::shared_ptr<LanguageModelSession> makeSession(std::string instructions) override;
};

}  // namespace ovrin
