#pragma once

#include "core/speech/RecordingTranscribing.h"
#include "core/speech/SpeechTranscribing.h"
#include "core/speech/TranscriptionServerRule.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ovrin {

// Live words from an on-device recognizer, the final text from a transcriber of whole
// recordings. While the user speaks, every chunk goes to the live recognizer and is kept; at the
// end the kept recording goes to the transcriber as a WAV file, with the vocabulary as its
// prompt. Its text is the result when it answers within the limit for the recording's length;
// otherwise the live recognizer's final text is, and finalNotice() says why.
//
// The recording stays in memory for the length of one dictation (32 KB a second; the
// controller's 30-minute limit bounds it). Main executor only, like the component it wraps.
class ServerFinishedSpeech final : public SpeechTranscribing {
public:
    // Gets the reason the server was not used, for the diagnostic log.
    using ProblemHandler = std::function<void(const std::string& problem)>;

    ServerFinishedSpeech(std::shared_ptr<SpeechTranscribing> live, std::shared_ptr<RecordingTranscribing> server,
                         transcription_server::AnswerLimit limit = {}, ProblemHandler onProblem = {});

    void useVocabulary(std::vector<std::string> terms) override;
    async::Task<void> prepare(std::string locale, StatusHandler onStatus, PartialHandler onPartial,
                              ReadyHandler onReadyForAudio) override;
    async::Task<std::string> transcribe(ChunkStream chunks) override;
    async::Task<void> cancel() override;
    std::optional<std::string> finalNotice() const override { return notice_; }

private:
    async::Task<transcription_server::ServerAnswer> askServer(std::string wavFile, async::Duration limit);

    std::shared_ptr<SpeechTranscribing> live_;
    std::shared_ptr<RecordingTranscribing> server_;
    transcription_server::AnswerLimit limit_;
    ProblemHandler onProblem_;
    std::vector<std::string> terms_;
    std::optional<std::string> notice_;
};

}  // namespace ovrin
