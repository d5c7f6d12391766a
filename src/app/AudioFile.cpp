#include "app/AudioFile.h"

#include "core/speech/PCMEncoder.h"

#include <sndfile.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>

namespace ovrin::app {

namespace {

AudioFileError fileError(const std::filesystem::path& path, const std::string& why) {
    return AudioFileError(path.string() + ": " + why);
}

}  // namespace

struct AudioFile::Handle {
    SNDFILE* file;
};

AudioFile AudioFile::open(const std::filesystem::path& path) {
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status)) throw fileError(path, "No such file");
    if (std::filesystem::is_directory(status)) throw fileError(path, "Is a directory, not an audio file");
    {
        std::ifstream probe(path, std::ios::binary);
        if (!probe) throw fileError(path, std::strerror(errno));
    }

    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) throw fileError(path, std::string("Not an audio file that can be read (") + sf_strerror(nullptr) + ")");
    if (info.frames <= 0 || info.channels <= 0 || info.samplerate <= 0) {
        sf_close(file);
        throw fileError(path, "Contains no audio");
    }
    return AudioFile(path, new Handle{file}, info.samplerate, info.channels, info.frames);
}

AudioFile::AudioFile(std::filesystem::path path, Handle* handle, double sampleRate, int channels, std::int64_t frames)
    : path_(std::move(path)), handle_(handle), sampleRate_(sampleRate), channels_(channels), frames_(frames) {}

AudioFile::AudioFile(AudioFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, nullptr)), sampleRate_(other.sampleRate_),
      channels_(other.channels_), frames_(other.frames_), interleaved_(std::move(other.interleaved_)) {}

AudioFile& AudioFile::operator=(AudioFile&& other) noexcept {
    if (this != &other) {
        if (handle_) sf_close(handle_->file);
        delete handle_;
        path_ = std::move(other.path_);
        handle_ = std::exchange(other.handle_, nullptr);
        sampleRate_ = other.sampleRate_;
        channels_ = other.channels_;
        frames_ = other.frames_;
        interleaved_ = std::move(other.interleaved_);
    }
    return *this;
}

AudioFile::~AudioFile() {
    if (handle_) sf_close(handle_->file);
    delete handle_;
}

std::size_t AudioFile::readMono(std::span<float> out) {
    interleaved_.resize(out.size() * static_cast<std::size_t>(channels_));
    const sf_count_t read = sf_readf_float(handle_->file, interleaved_.data(), static_cast<sf_count_t>(out.size()));
    if (read < 0 || (read == 0 && sf_error(handle_->file) != SF_ERR_NO_ERROR))
        throw fileError(path_, std::string("Could not be read to the end (") + sf_strerror(handle_->file) + ")");
    for (sf_count_t frame = 0; frame < read; ++frame) {
        float sum = 0;
        for (int channel = 0; channel < channels_; ++channel) sum += interleaved_[static_cast<std::size_t>(frame * channels_ + channel)];
        out[static_cast<std::size_t>(frame)] = sum / static_cast<float>(channels_);
    }
    return static_cast<std::size_t>(read);
}

FileChunks::FileChunks(AudioFile& file, const ResamplerFactory& makeResampler, std::size_t chunkSamples)
    : file_(file), resampler_(makeResampler(file.sampleRate(), chunkSampleRate)), chunkSamples_(chunkSamples) {
    if (!resampler_) throw AudioFileError("Audio at " + std::to_string(file.sampleRate()) + " Hz cannot be converted");
}

std::optional<AudioChunk> FileChunks::next() {
    // Enough input for one chunk, read at the file's own rate.
    const auto inputFrames = static_cast<std::size_t>(std::ceil(static_cast<double>(chunkSamples_) * file_.sampleRate() / chunkSampleRate));
    std::vector<float> output;
    while (pending_.size() < chunkSamples_ && !flushed_) {
        input_.resize(inputFrames);
        const std::size_t read = file_.readMono(input_);
        output.resize(inputFrames * 2 + 64);
        std::optional<std::size_t> made;
        if (read > 0) {
            made = resampler_->process(std::span<const float>(input_.data(), read), output);
        } else {
            made = resampler_->flush(output);
            // Whatever the filter held comes out in one go or a few; an empty answer ends it.
            flushed_ = made && *made == 0;
        }
        if (!made) throw AudioFileError("The audio could not be converted");
        pending_.insert(pending_.end(), output.begin(), output.begin() + static_cast<std::ptrdiff_t>(*made));
    }
    if (pending_.empty()) return std::nullopt;
    const std::size_t count = std::min(chunkSamples_, pending_.size());
    AudioChunk chunk;
    appendPCM16(std::span<const float>(pending_.data(), count), chunk);
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(count));
    return chunk;
}

}  // namespace ovrin::app
