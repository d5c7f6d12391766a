#pragma once

#include "core/speech/AudioCapturing.h"

#include <cstddef>
#include <optional>

namespace ovrin {

// Joins a microphone's buffers into chunks of about a tenth of a second. Sound servers hand a
// recording stream whatever their own period is (PipeWire's is about 21 ms), and every chunk
// costs a hop between threads, a resampler call and a look at the recognizer's hypothesis; a
// tenth of a second keeps that cost the same on every device while the words still show as
// they are spoken. Buffers already that long pass through whole.
class ChunkGatherer {
public:
    static constexpr std::size_t chunkBytes = chunkBytesPerSecond / 10;

    // The gathered chunk once `buffer` completes one, nothing while it is still short.
    std::optional<AudioChunk> add(AudioChunk buffer);

    // What is gathered and not yet handed on, when the recording ends.
    std::optional<AudioChunk> rest();

private:
    AudioChunk pending_;
};

}  // namespace ovrin
