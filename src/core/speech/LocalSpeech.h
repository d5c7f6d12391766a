#pragma once

#include "core/speech/AudioCapturing.h"
#include "core/speech/Resampler.h"
#include "core/speech/SpeechAudioConverter.h"
#include "core/speech/SpeechRecognizer.h"
#include "core/speech/SpeechTranscribing.h"

#include <cstddef>
#include <exception>
#include <memory>
#include <optional>

namespace ovrin {

// Transcribes one dictation with an on-device streaming recognizer: prepare() readies the
// recognizer and its audio format, transcribe() feeds the chunks and returns the final text,
// cancel() stops it all. Partial transcripts are reported after every result, so the words
// recognised before a failure stay with the owner. Lives on the main executor, with every task
// it starts; the one cross-thread hand-off is the chunk stream.
//
// Callers of prepare() bind the callbacks to named locals before the co_await (see the g++ 12
// note in docs/architecture.md).
class LocalSpeech final : public SpeechTranscribing {
public:
    // The recognizer's input holds as much audio as a chunk stream; when it fills up the
    // recognizer has not kept up for that long.
    static constexpr std::size_t inputSeconds = chunkStreamSeconds;

    // The format chunks arrive in.
    static constexpr SpeechAudioFormat sourceFormat{16000, 1, SpeechAudioFormat::Sample::int16};

    // `makeResampler` serves recognizers that want another sample rate than the chunks'.
    explicit LocalSpeech(std::shared_ptr<SpeechRecognizer> recognizer, ResamplerFactory makeResampler = {});
    ~LocalSpeech() override;

    async::Task<void> prepare(std::string locale, StatusHandler onStatus, PartialHandler onPartial,
                              ReadyHandler onReadyForAudio) override;
    async::Task<std::string> transcribe(ChunkStream chunks) override;
    async::Task<void> cancel() override;
    // The recognizer gets the terms for the sessions it makes from now on.
    void useVocabulary(std::vector<std::string> terms) override;

    // For inspection by tests: what the object holds right now.
    bool isPrepared() const { return analyzer_ && consumeResults_; }
    bool isTranscribing() const { return input_ != nullptr; }

    struct Running;  // a started task that several others may await

private:
    std::shared_ptr<SpeechRecognizer> recognizer_;
    ResamplerFactory makeResampler_;

    std::shared_ptr<SpeechAnalyzer> analyzer_;
    std::shared_ptr<Running> consumeResults_;
    SpeechInput input_;
    std::optional<SpeechAudioFormat> format_;
    std::optional<SpeechAudioConverter> converter_;
    // The first error of the analysis or of the results reader, shared with the tasks that
    // record it; transcribe() looks at it before every chunk.
    std::shared_ptr<std::exception_ptr> failure_ = std::make_shared<std::exception_ptr>();
};

}  // namespace ovrin
