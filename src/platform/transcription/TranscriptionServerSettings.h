#pragma once

#include "core/service/HttpTransport.h"
#include "core/settings/SettingsStore.h"
#include "core/speech/RecordingTranscribing.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ovrin::platform {

// The base address of a local OpenAI-compatible transcription server; empty (the default) means
// none, and dictation uses the built-in recognizer alone.
inline constexpr std::string_view transcriptionServerURLKey = "transcriptionServerURL";

// The "model" of each request. OpenAI's name for its transcription model, which compatible
// servers that serve one model accept; servers that load models by name need theirs.
inline constexpr std::string_view transcriptionServerModelKey = "transcriptionServerModel";
inline constexpr std::string_view defaultTranscriptionServerModel = "whisper-1";

// What is wrong with an address typed into the settings, in a sentence for the user; nothing
// when it can be stored (a loopback http:// address, or empty for none).
std::optional<std::string> transcriptionServerAddressProblem(std::string_view address);

// The same for a model name; empty means the default.
std::optional<std::string> transcriptionServerModelProblem(std::string_view model);

// The server the settings name, or null when they name none or one that is not on this
// computer.
std::shared_ptr<RecordingTranscribing> makeTranscriptionServer(const SettingsStore& settings,
                                                               std::shared_ptr<HttpTransport> transport);

}  // namespace ovrin::platform
