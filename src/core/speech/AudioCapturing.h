#pragma once

#include "core/async/Channel.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ovrin {

// One piece of captured audio: little-endian signed 16-bit samples, mono, 16,000 per second,
// no header. Bytes rather than samples so it can be handed on without copying or reinterpreting.
using AudioChunk = std::string;

// The chunks of one capture, produced on the sound server's thread and read by one task. It ends
// normally after stop() and with an error after a failure.
using ChunkStream = std::shared_ptr<async::Channel<AudioChunk>>;

inline constexpr double chunkSampleRate = 16000;
inline constexpr std::size_t chunkBytesPerSecond = 32000;

// A chunk's duration in seconds: (bytes / 2) / 16000.
inline double chunkDuration(const AudioChunk& chunk) {
    return static_cast<double>(chunk.size() >> 1) / chunkSampleRate;
}

// How much audio a chunk stream keeps for a consumer that is busy elsewhere before the producer
// gives up on it. Counted in audio, not in chunks, so that a microphone delivering 20 ms buffers
// gets the same slack as one delivering 100 ms ones: long enough to ride out a recognizer that
// is still loading its model or a machine busy compiling, short enough that a stream nobody
// reads is noticed within a dictation.
inline constexpr std::size_t chunkStreamSeconds = 40;

// An empty stream bounded by chunkStreamSeconds of audio.
inline ChunkStream makeChunkStream() {
    return async::Channel<AudioChunk>::make(chunkStreamSeconds * chunkBytesPerSecond,
                                            [](const AudioChunk& chunk) { return chunk.size(); });
}

// The microphone as the dictation controller sees it: start a capture that yields chunks, stop
// it. One instance serves the whole run.
class AudioCapturing {
public:
    // Four meter levels in 0...1, oldest first, and the captured buffer's duration in seconds.
    using LevelsHandler = std::function<void(const std::vector<float>& levels, double seconds)>;
    // A user-facing sentence; the capture has already ended its stream.
    using FailureHandler = std::function<void(const std::string& message)>;
    using StartedHandler = std::function<void()>;

    virtual ~AudioCapturing() = default;

    // All three may be called on the capture's own thread (onFailure also from the main executor), so
    // owners move work across themselves. Set them before start(); a running capture keeps the
    // values it started with.
    LevelsHandler onLevels;
    // Called at most once per capture, when it fails, whether while opening the microphone or
    // later.
    FailureHandler onFailure;
    // Called once per capture, on the capture's own thread, when the microphone is open and its
    // audio starts to flow: from then on what the user says is recorded.
    StartedHandler onStarted;

    // Begins a capture and returns its chunks at once: opening the microphone goes on elsewhere
    // and never holds up the caller. A microphone that cannot be opened ends the returned stream
    // with a DictationFailure and calls onFailure with the same sentence. A second start
    // replaces the first, whose stream ends normally.
    virtual ChunkStream start() = 0;

    // Ends the capture and its stream. Never fails; does nothing when not capturing.
    virtual void stop() = 0;

protected:
    AudioCapturing() = default;
    AudioCapturing(const AudioCapturing&) = delete;
    AudioCapturing& operator=(const AudioCapturing&) = delete;
};

}  // namespace ovrin
