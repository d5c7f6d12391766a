/*
 * Converts captured buffers to chunks: encode reads each interleaved frame, averages its channels
 * into mono_, runs the encoder's one resampler into resampled_ and writes what it produced as
 * 16-bit PCM through appendPCM16. The constructor throws unless it obtains a resampler, and encode
 * relies on it being there.
 */
#include "core/speech/PCMEncoder.h"

#include "core/common/DictationFailure.h"
#include "core/speech/SpeechTexts.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <new>

namespace ovrin {

namespace {

// int16 is scaled by 1/32768, so -32768 maps to exactly -1; memcpy reads each value from its byte
// position with no alignment assumed.
float readSample(const std::byte* at, CaptureFormat::Sample sample) {
    if (sample == CaptureFormat::Sample::int16) {
        std::int16_t value;
        std::memcpy(&value, at, sizeof value);
        return static_cast<float>(value) / 32768.0f;
    }
    float value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

}  // namespace

// A resampler is asked for even at 16 kHz; a zero rate or channel count fails here, which also
// keeps encode from dividing by zero channels.
PCMEncoder::PCMEncoder(const CaptureFormat& input, const ResamplerFactory& makeResampler) : input_(input) {
    if (input.sampleRate > 0 && input.channels > 0 && makeResampler)
        resampler_ = makeResampler(input.sampleRate, chunkSampleRate);
    if (!resampler_) throw DictationFailure::message(std::string(SpeechTexts::unsupportedMicrophoneFormat));
}

std::size_t PCMEncoder::outputCapacity(std::size_t frames, double inputRate) {
    // E.g. 960 frames at 48 kHz: ceil(320) + 16 = 336 frames.
    return static_cast<std::size_t>(std::ceil(static_cast<double>(frames) * chunkSampleRate / inputRate)) + outputSlack;
}

AudioChunk PCMEncoder::encode(std::span<const std::byte> buffer) {
    const std::size_t frameBytes = input_.bytesPerFrame();
    // A trailing partial frame is ignored: 7 bytes of stereo int16 (4 bytes per frame) is 1 frame.
    const std::size_t frames = buffer.size() / frameBytes;
    const std::size_t sampleBytes = frameBytes / input_.channels;

    AudioChunk chunk;
    try {
        mono_.resize(frames);
        resampled_.resize(outputCapacity(frames, input_.sampleRate));
        chunk.reserve(resampled_.size() * 2);
    } catch (const std::bad_alloc&) {
        throw DictationFailure::message(std::string(SpeechTexts::cannotPrepareMicrophoneAudio));
    }

    const std::byte* frame = buffer.data();
    for (std::size_t i = 0; i < frames; ++i, frame += frameBytes) {
        float sum = 0;
        for (unsigned c = 0; c < input_.channels; ++c) sum += readSample(frame + c * sampleBytes, input_.sample);
        mono_[i] = sum / static_cast<float>(input_.channels);
    }

    const auto produced = resampler_->process(mono_, resampled_);
    if (!produced) throw AudioConversionError::unexplained();
    appendPCM16(std::span<const float>(resampled_.data(), *produced), chunk);
    return chunk;
}

void appendPCM16(std::span<const float> samples, AudioChunk& out) {
    const std::size_t start = out.size();
    out.resize(start + samples.size() * 2);
    char* at = out.data() + start;
    for (float sample : samples) {
        // 1.0 becomes 32768 and is clipped to 32767; each value is written low byte first whatever
        // the host's byte order.
        const long rounded = std::lrint(sample * 32768.0f);
        const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(rounded > 32767        ? 32767
                                                                                    : rounded < -32768 ? -32768
                                                                                                       : rounded));
        *at++ = static_cast<char>(value & 0xff);
        *at++ = static_cast<char>(value >> 8);
    }
}

}  // namespace ovrin
