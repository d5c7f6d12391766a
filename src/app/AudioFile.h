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

// The sample rates and channel counts a recording can have. A header outside them is damaged or
// made up, and is refused before anything is sized from it.
//
// 768 kHz is the highest rate that converters and recording formats offer (the 705.6/768 kHz
// family, twice DXD's 352.8/384 kHz); it also caps what one chunk reads, 76,800 frames. Any
// positive rate below that is a rate something records at (sensor and infrasound recordings go
// down to a few Hz, 1 Hz included), and a low rate costs only the time its stated duration
// takes: each frame becomes at most 16,000 samples, converted a few at a time.
//
// 256 channels is twice the largest layouts that recorders and mastering formats write to one
// file (128: Dolby Atmos masters, MADI and Dante multitrack recorders; seventh-order Ambisonics
// is 64). Reading never holds more than a bounded slice of interleaved samples, so the bound
// is there to name a damaged header, not to save memory.
inline constexpr int lowestSampleRate = 1;
inline constexpr int highestSampleRate = 768000;
inline constexpr int mostChannels = 256;

// An audio file in any format libsndfile reads (WAV, FLAC, Ogg Vorbis, AIFF, ...), read in
// pieces and mixed down to mono.
//
// Only regular files are read: a named pipe or a device would block or never end. A file that
// changes while it is read (cut short, rewritten or grown by another program) fails the read
// rather than yield the text of some of it.
class AudioFile {
public:
    // Fails with AudioFileError when the file is missing, unreadable, not a regular file, not
    // audio, empty, or has a sample rate or channel count no recording has.
    static AudioFile open(const std::filesystem::path& path);

    AudioFile(AudioFile&&) noexcept;
    AudioFile& operator=(AudioFile&&) noexcept;
    ~AudioFile();

    double sampleRate() const { return sampleRate_; }
    int channels() const { return channels_; }
    std::int64_t frames() const { return frames_; }
    double duration() const { return static_cast<double>(frames_) / sampleRate_; }

    // Reads up to out.size() frames as mono samples in -1...1, a sample that is not a finite
    // number counting as silence; 0 at the end. Fails with
    // AudioFileError when the file cannot be read further, or when at the end it is not the
    // file that was opened any more.
    std::size_t readMono(std::span<float> out);

private:
    struct Handle;
    AudioFile(std::filesystem::path path, Handle* handle, double sampleRate, int channels, std::int64_t frames);
    // Fails with AudioFileError when the file's size or modification time is not what it was
    // when opened.
    void expectUnchanged() const;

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
