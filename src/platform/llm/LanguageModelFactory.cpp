/*
 * Reads the cleanup model's address and name from settings, with defaults, and builds an
 * OpenAICompatibleModel only when the address parses as a loopback endpoint.
 */
#include "platform/llm/LanguageModelFactory.h"

#include "core/text/UnavailableLanguageModel.h"
#include "platform/llm/LoopbackEndpoint.h"
#include "platform/llm/OpenAICompatibleModel.h"

namespace ovrin::platform {

std::unique_ptr<LanguageModel> makeLanguageModel(const SettingsStore& settings) {
    const auto url = settings.text(cleanupModelURLKey).value_or(std::string(defaultCleanupModelURL));
    auto name = settings.text(cleanupModelNameKey).value_or("");
    // A stored empty name counts as unset, while a stored empty URL is kept and then fails the
    // parse.
    if (name.empty()) name = defaultCleanupModelName;
    if (!LoopbackEndpoint::parse(url)) return std::make_unique<UnavailableLanguageModel>();
    return std::make_unique<OpenAICompatibleModel>(url, std::move(name));
}

}  // namespace ovrin::platform
