#pragma once

#include "core/settings/SettingsStore.h"
#include "core/text/LanguageModel.h"

#include <memory>
#include <string_view>

namespace ovrin::platform {

// Where the cleanup model is served: the base address of an OpenAI-compatible server on this
// computer. llama.cpp's server listens on port 8080 by default, Ollama on 11434.
inline constexpr std::string_view cleanupModelURLKey = "cleanupModelURL";
inline constexpr std::string_view defaultCleanupModelURL = "http://127.0.0.1:8080";

// The "model" named in each request. llama.cpp's server answers with its one loaded model
// whatever the name, so the placeholder suits it; Ollama needs the name of a pulled model.
inline constexpr std::string_view cleanupModelNameKey = "cleanupModelName";
inline constexpr std::string_view defaultCleanupModelName = "default";

// The cleanup model the settings describe: the OpenAI-compatible server at the configured
// address (which reports itself unavailable while nothing answers there), or a model that is
// never available when the address is empty, malformed or not on this computer.
std::unique_ptr<LanguageModel> makeLanguageModel(const SettingsStore& settings);

}  // namespace ovrin::platform
