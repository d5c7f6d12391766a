#pragma once

#include "core/speech/AudioCapturing.h"
#include "core/speech/Resampler.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace ovrin::app {

// Why a file cannot be transcribed, in a sentence for the person who named it.
class AudioFileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An audio file in any format libsndfile reads (WAV, FLAC, Ogg Vorbis, AIFF, ...), read in
// pieces and mixed down to mono.
class AudioFile {
public:
    // Fails with AudioFileError when the file is missing, unreadable, not audio or empty.
    static AudioFile open(const std::filesystem::path& path);

    AudioFile(AudioFile&&) noexcept;
    AudioFile& operator=(AudioFile&&) noexcept;
    ~AudioFile();

    double sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    std::int64_t frames() const { return frames_; }
    double duration() const { return static_cast<double>(frames_) / sampleRate_; }

    // Reads up to out.size() frames as mono samples in -1...1; 0 at the end. Fails with
    // AudioFileError when the file cannot be read further.
    std::size_t readMono(std::span<float> out);

private:
    struct Handle;
    AudioFile(std::filesystem::path path, Handle* handle, double sampleRate, int channels, std::int64_t frames);

    std::filesystem::path path_;
    Handle* handle_;
    double sampleRate_;
    int channels_;
    std::int64_t frames_;
    std::vector<float> interleaved_;
};

// The chunks of an audio file: mono, resampled to 16 kHz, 16-bit, each `chunkSamples` long
// (the last one shorter), ending with what the resampler still held.
class FileChunks {
public:
    FileChunks(AudioFile& file, const ResamplerFactory& makeResampler, std::size_t chunkSamples = 1600);

    // The next chunk; nothing once the file is done.
    std::optional<AudioChunk> next();

private:
    AudioFile& file_;
    std::unique_ptr<Resampler> resampler_;
    std::size_t chunkSamples_;
    std::vector<float> input_;
    std::vector<float> pending_;  // resampled and not yet handed out
    bool flushed_ = false;
};

}  // namespace ovrin::app
