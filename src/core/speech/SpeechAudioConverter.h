#pragma once

#include "core/speech/AudioCapturing.h"
#include "core/speech/Resampler.h"
#include "core/speech/SpeechRecognizer.h"

#include <memory>
#include <optional>
#include <vector>

namespace ovrin {

// Converts the chunks of one dictation into the recognizer's format. Consecutive chunks are one
// continuous signal: a resampler, when the rates differ, keeps its state from chunk to chunk.
class SpeechAudioConverter {
public:
    static constexpr std::size_t outputSlack = 32;

    // Nothing when the format cannot be produced from chunks (no resampler for its rate, no
    // channels).
    static std::optional<SpeechAudioConverter> make(const SpeechAudioFormat& format,
                                                    const ResamplerFactory& makeResampler);

    const SpeechAudioFormat& format() const { return format_; }

    // Frames of room for the conversion of `frames` chunk frames.
    std::size_t outputCapacity(std::size_t frames) const;

    // One chunk to one buffer, possibly of zero frames while a resampler fills up. Fails with
    // DictationFailure "Could not convert microphone audio." for an odd byte count or when no
    // room can be made, "Audio conversion failed." when the resampler fails without a reason,
    // or with the resampler's own error.
    SpeechAudioBuffer convert(const AudioChunk& chunk);

private:
    SpeechAudioConverter(const SpeechAudioFormat& format, std::unique_ptr<Resampler> resampler)
        : format_(format), resampler_(std::move(resampler)) {}

    SpeechAudioFormat format_;
    std::shared_ptr<Resampler> resampler_;  // none when the rates agree
    std::vector<float> samples_;
    std::vector<float> resampled_;
};

}  // namespace ovrin
