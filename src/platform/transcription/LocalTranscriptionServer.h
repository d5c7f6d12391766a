#pragma once

#include "core/service/HttpTransport.h"
#include "core/speech/RecordingTranscribing.h"
#include "platform/llm/LoopbackEndpoint.h"

#include <memory>
#include <string>
#include <string_view>

namespace ovrin::platform {

// A speech-to-text server on this computer that speaks OpenAI's transcription API, such as
// whisper.cpp's server or a faster-whisper server: POST {base}/v1/audio/transcriptions with a
// multipart form (file, model, prompt, response_format=json), answered by {"text": "…"}.
// Only loopback addresses are accepted, so no setting can send speech off the computer.
class LocalTranscriptionServer final : public RecordingTranscribing {
public:
    // Throws TranscriptionServerError, before any network use, unless `baseURL` is an http://
    // address on this computer's loopback (see LoopbackEndpoint). `model` is sent as the form's
    // "model": whisper.cpp serves its one loaded model whatever the name; other servers load
    // the model named.
    LocalTranscriptionServer(std::string_view baseURL, std::string model, std::shared_ptr<HttpTransport> transport);

    async::Task<std::string> transcribe(std::string wavFile, std::string prompt, async::Duration limit) override;

    // The address requests go to.
    const std::string& url() const { return url_; }

private:
    std::string url_;
    std::string model_;
    std::shared_ptr<HttpTransport> transport_;
};

}  // namespace ovrin::platform
