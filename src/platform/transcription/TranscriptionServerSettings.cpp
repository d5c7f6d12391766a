/*
 * Checks the transcription server settings the user types and builds the server they name, falling
 * back instead of failing: a blank or non-loopback address gives no server, and a blank or
 * rejected model name gives the default.
 */
#include "platform/transcription/TranscriptionServerSettings.h"

#include "platform/llm/LoopbackEndpoint.h"
#include "platform/transcription/LocalTranscriptionServer.h"

#include <algorithm>

namespace ovrin::platform {

namespace {

constexpr std::size_t longestModelName = 200;

bool blank(std::string_view text) {
    return std::ranges::all_of(text, [](char c) { return c == ' ' || c == '\t'; });
}

}  // namespace

std::optional<std::string> transcriptionServerAddressProblem(std::string_view address) {
    if (blank(address) || LoopbackEndpoint::parse(address)) return std::nullopt;
    return "Use an http:// address on this computer, such as http://127.0.0.1:8081. Speech never leaves this "
           "computer.";
}

std::optional<std::string> transcriptionServerModelProblem(std::string_view model) {
    // Any byte below 0x20, tab and newline included, makes the name unusable, and the length
    // counts bytes, so both "base\n" and a 201-byte name are rejected.
    const bool control = std::ranges::any_of(model, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    if (!control && model.size() <= longestModelName) return std::nullopt;
    return "Use a model name on one line, up to " + std::to_string(longestModelName) + " characters.";
}

std::shared_ptr<RecordingTranscribing> makeTranscriptionServer(const SettingsStore& settings,
                                                               std::shared_ptr<HttpTransport> transport) {
    const auto url = settings.text(transcriptionServerURLKey).value_or("");
    // Checking here keeps the LocalTranscriptionServer constructor from ever throwing for a stored
    // address.
    if (blank(url) || !LoopbackEndpoint::parse(url)) return nullptr;
    auto model = settings.text(transcriptionServerModelKey).value_or("");
    if (blank(model) || transcriptionServerModelProblem(model)) model = defaultTranscriptionServerModel;
    return std::make_shared<LocalTranscriptionServer>(url, std::move(model), std::move(transport));
}

}  // namespace ovrin::platform
