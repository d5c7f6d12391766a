#pragma once

#include "core/speech/AudioCapturing.h"
#include "core/speech/Resampler.h"

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace ovrin {

// The layout of the buffers a microphone delivers: interleaved frames of `channels` samples.
struct CaptureFormat {
    enum class Sample { int16, float32 };  // little-endian

    double sampleRate = 0;
    unsigned channels = 0;
    Sample sample = Sample::float32;

    std::size_t bytesPerFrame() const { return channels * (sample == Sample::int16 ? 2u : 4u); }
    friend bool operator==(const CaptureFormat&, const CaptureFormat&) = default;
};

// Turns each captured buffer of one capture into a chunk: channels averaged to mono, resampled
// to 16 kHz, rounded to 16-bit. The resampler lives as long as the encoder, so one capture
// resamples as one continuous signal with no seams between buffers.
class PCMEncoder {
public:
    static constexpr std::size_t outputSlack = 16;

    // Fails with DictationFailure "This microphone format is not supported." when there is no
    // resampler for the format's rate.
    PCMEncoder(const CaptureFormat& input, const ResamplerFactory& makeResampler);

    const CaptureFormat& inputFormat() const { return input_; }

    // Frames of room the chunk of a buffer of `frames` input frames is given:
    // ceil(frames * 16000 / rate) plus a little slack for the resampler's jitter.
    static std::size_t outputCapacity(std::size_t frames, double inputRate);

    // One captured buffer (whole frames in the input format) to one chunk, possibly empty while
    // the resampler fills up. Fails with DictationFailure "Could not prepare microphone audio."
    // when no room can be made for the output, or with the resampler's AudioConversionError.
    AudioChunk encode(std::span<const std::byte> buffer);

private:
    CaptureFormat input_;
    std::unique_ptr<Resampler> resampler_;
    // Reused from buffer to buffer so steady capture allocates only the chunk itself.
    std::vector<float> mono_;
    std::vector<float> resampled_;
};

// Writes float samples in -1...1 as 16-bit little-endian PCM, rounding and clipping.
void appendPCM16(std::span<const float> samples, AudioChunk& out);

}  // namespace ovrin
