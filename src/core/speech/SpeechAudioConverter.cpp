/*
 * Turns each chunk, read as little-endian signed 16-bit mono samples at chunkSampleRate, into the
 * recognizer's format. make() checks the format and creates a resampler only when the rates
 * differ. convert() decodes a chunk into floats in samples_, resamples them into resampled_ when
 * needed, and encodes them as int16 or float32, writing each sample once per channel. Both float
 * vectors are reused from chunk to chunk.
 */
#include "core/speech/SpeechAudioConverter.h"

#include "core/common/DictationFailure.h"
#include "core/speech/PCMEncoder.h"
#include "core/speech/SpeechTexts.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace ovrin {

namespace {

DictationFailure cannotConvert() {
    return DictationFailure::message(std::string(SpeechTexts::cannotConvertMicrophoneAudio));
}

float chunkSample(const AudioChunk& chunk, std::size_t index) {
    const auto low = static_cast<std::uint8_t>(chunk[2 * index]);
    const auto high = static_cast<std::uint8_t>(chunk[2 * index + 1]);
    // Byte 2i is the low half and byte 2i+1 the high half. Going through uint16 to int16 restores
    // the sign, and dividing by 32768 maps the sample into [-1, 1): bytes 00 80 give -32768, which
    // becomes -1.0.
    return static_cast<float>(static_cast<std::int16_t>(static_cast<std::uint16_t>(low | (high << 8)))) / 32768.0f;
}

}  // namespace

std::optional<SpeechAudioConverter> SpeechAudioConverter::make(const SpeechAudioFormat& format,
                                                               const ResamplerFactory& makeResampler) {
    // The negated comparison also rejects a NaN rate, because NaN fails every comparison.
    if (format.channels == 0 || !(format.sampleRate > 0)) return std::nullopt;
    std::unique_ptr<Resampler> resampler;
    if (format.sampleRate != chunkSampleRate) {
        if (makeResampler) resampler = makeResampler(chunkSampleRate, format.sampleRate);
        // If there is no factory, or the factory returns nothing for this pair of rates, the
        // format cannot be produced.
        if (!resampler) return std::nullopt;
    }
    return SpeechAudioConverter(format, std::move(resampler));
}

std::size_t SpeechAudioConverter::outputCapacity(std::size_t frames) const {
    // Rounds the rate ratio up and adds outputSlack frames: with chunks at 16000 Hz and a 48000 Hz
    // format, 160 frames get room for 480 + 32 = 512.
    return static_cast<std::size_t>(std::ceil(format_.sampleRate * static_cast<double>(frames) / chunkSampleRate)) +
        outputSlack;
}

SpeechAudioBuffer SpeechAudioConverter::convert(const AudioChunk& chunk) {
    // An odd byte count would leave half a sample.
    if (chunk.size() % 2 != 0) throw cannotConvert();
    const std::size_t frames = chunk.size() / 2;

    // The recognizer's usual format is the chunk format itself: nothing to convert.
    if (!resampler_ && format_.channels == 1 && format_.sample == SpeechAudioFormat::Sample::int16)
        return SpeechAudioBuffer{chunk, frames};

    std::span<const float> mono;
    SpeechAudioBuffer buffer;
    try {
        samples_.resize(frames);
        for (std::size_t i = 0; i < frames; ++i) samples_[i] = chunkSample(chunk, i);
        mono = samples_;
        if (resampler_) {
            resampled_.resize(outputCapacity(frames));
            const auto produced = resampler_->process(samples_, resampled_);
            if (!produced) throw DictationFailure::message(std::string(SpeechTexts::conversionFailed));
            // Only the frames the resampler reports are used, which may be none.
            mono = std::span<const float>(resampled_.data(), *produced);
        }
        buffer.frames = mono.size();
        buffer.bytes.reserve(mono.size() * format_.bytesPerFrame());
    } catch (const std::bad_alloc&) {
        throw cannotConvert();
    }

    if (format_.sample == SpeechAudioFormat::Sample::int16) {
        AudioChunk pcm;
        appendPCM16(mono, pcm);
        if (format_.channels == 1) {
            buffer.bytes = std::move(pcm);
        } else {
            for (std::size_t i = 0; i < mono.size(); ++i)
                for (unsigned c = 0; c < format_.channels; ++c) buffer.bytes.append(pcm, 2 * i, 2);
        }
    } else {
        for (float sample : mono) {
            char bytes[sizeof(float)];
            std::memcpy(bytes, &sample, sizeof bytes);
            for (unsigned c = 0; c < format_.channels; ++c) buffer.bytes.append(bytes, sizeof bytes);
        }
    }
    return buffer;
}

}  // namespace ovrin
