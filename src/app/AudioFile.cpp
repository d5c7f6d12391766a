#include "app/AudioFile.h"

#include "core/speech/PCMEncoder.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

namespace ovrin::app {

namespace {

// At most this many interleaved samples are read at once, whatever the channel count.
constexpr std::size_t sliceSamples = 64 * 1024;

AudioFileError fileError(const std::filesystem::path& path, const std::string& why) {
    return AudioFileError(path.string() + ": " + why);
}

std::string notARegularFile(mode_t mode) {
    if (S_ISDIR(mode)) return "Is a directory, not an audio file";
    if (S_ISFIFO(mode)) return "Is a named pipe, not an audio file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "Is a device, not an audio file";
    if (S_ISSOCK(mode)) return "Is a socket, not an audio file";
    return "Is not a regular file";
}

std::string describeRate(int rate) {
    // libsndfile keeps a header's unsigned 32-bit rate in an int; show what the header says.
    return std::to_string(static_cast<std::uint32_t>(rate)) + " Hz";
}

bool sameContents(const struct stat& before, const struct stat& now) {
    return before.st_size == now.st_size && before.st_mtim.tv_sec == now.st_mtim.tv_sec &&
        before.st_mtim.tv_nsec == now.st_mtim.tv_nsec;
}

}  // namespace

struct AudioFile::Handle {
    int fd = -1;
    SNDFILE* file = nullptr;
    struct stat opened {};  // the file's size and modification time when it was opened

    ~Handle() {
        if (file) sf_close(file);
        if (fd >= 0) ::close(fd);
    }
};

AudioFile AudioFile::open(const std::filesystem::path& path) {
    auto handle = std::make_unique<Handle>();
    // Without O_NONBLOCK, opening a named pipe waits for a writer that may never come. The
    // checks that follow are made on the descriptor that is read, so nothing can be put in the
    // file's place between checking and reading.
    handle->fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (handle->fd < 0) {
        const int error = errno;
        if (error == ENOENT) throw fileError(path, "No such file");
        // What open() says of a socket, or of a device with nothing behind it.
        if (error == ENXIO) throw fileError(path, "Is not a regular file");
        throw fileError(path, std::strerror(error));
    }
    if (::fstat(handle->fd, &handle->opened) != 0) throw fileError(path, std::strerror(errno));
    if (!S_ISREG(handle->opened.st_mode)) throw fileError(path, notARegularFile(handle->opened.st_mode));
    // Reads of a regular file wait for the disk as usual (some FUSE file systems honour the flag).
    ::fcntl(handle->fd, F_SETFL, ::fcntl(handle->fd, F_GETFL) & ~O_NONBLOCK);

    SF_INFO info{};
    handle->file = sf_open_fd(handle->fd, SFM_READ, &info, SF_FALSE);
    if (!handle->file)
        throw fileError(path, std::string("Not an audio file that can be read (") + sf_strerror(nullptr) + ")");
    if (info.channels < 1 || info.channels > mostChannels) {
        throw fileError(path,
                        "Has " + std::to_string(info.channels) + " channels, which no recording has (1 to " +
                            std::to_string(mostChannels) + "): the file is damaged");
    }
    if (info.samplerate < lowestSampleRate || info.samplerate > highestSampleRate) {
        throw fileError(path,
                        "Has a sample rate of " + describeRate(info.samplerate) + ", which no recording has (" +
                            std::to_string(lowestSampleRate) + " Hz to " + std::to_string(highestSampleRate / 1000) +
                            " kHz): the file is damaged");
    }
    if (info.frames <= 0) throw fileError(path, "Contains no audio");
    // Nothing is sized from info.frames: a header may claim far more than the file holds, and
    // reading simply ends where the audio does.
    return AudioFile(path, handle.release(), info.samplerate, info.channels, info.frames);
}

AudioFile::AudioFile(std::filesystem::path path, Handle* handle, double sampleRate, int channels, std::int64_t frames)
    : path_(std::move(path)), handle_(handle), sampleRate_(sampleRate), channels_(channels), frames_(frames) {}

AudioFile::AudioFile(AudioFile&& other) noexcept
    : path_(std::move(other.path_)), handle_(std::exchange(other.handle_, nullptr)), sampleRate_(other.sampleRate_),
      channels_(other.channels_), frames_(other.frames_), interleaved_(std::move(other.interleaved_)) {}

AudioFile& AudioFile::operator=(AudioFile&& other) noexcept {
    if (this != &other) {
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

AudioFile::~AudioFile() { delete handle_; }

std::size_t AudioFile::readMono(std::span<float> out) {
    const auto channels = static_cast<std::size_t>(channels_);
    const std::size_t sliceFrames = std::max<std::size_t>(1, sliceSamples / channels);
    std::size_t done = 0;
    while (done < out.size()) {
        const std::size_t wanted = std::min(sliceFrames, out.size() - done);
        interleaved_.resize(wanted * channels);
        const sf_count_t read = sf_readf_float(handle_->file, interleaved_.data(), static_cast<sf_count_t>(wanted));
        if (read < 0 || (read == 0 && sf_error(handle_->file) != SF_ERR_NO_ERROR)) {
            expectUnchanged();
            throw fileError(path_, std::string("Could not be read to the end (") + sf_strerror(handle_->file) + ")");
        }
        const auto frames = static_cast<std::size_t>(read);
        for (std::size_t frame = 0; frame < frames; ++frame) {
            float sum = 0;
            // A sample that is not a number is silence: one would make the filter's every later
            // output not a number too, and the rest of the file would read as no speech.
            for (std::size_t channel = 0; channel < channels; ++channel) {
                const float sample = interleaved_[frame * channels + channel];
                if (std::isfinite(sample)) sum += sample;
            }
            out[done + frame] = sum / static_cast<float>(channels);
        }
        done += frames;
        if (frames < wanted) break;
    }
    // The end of what was read is only the end of the file if the file is still the one opened:
    // one cut short ends early, and one rewritten mixes two recordings.
    if (done == 0) expectUnchanged();
    return done;
}

void AudioFile::expectUnchanged() const {
    struct stat now {};
    if (::fstat(handle_->fd, &now) != 0) throw fileError(path_, std::strerror(errno));
    if (sameContents(handle_->opened, now)) return;
    if (now.st_size < handle_->opened.st_size) {
        throw fileError(path_, "Was cut short while it was being read; try again once nothing is writing to it");
    }
    throw fileError(path_, "Changed while it was being read; try again once nothing is writing to it");
}

FileChunks::FileChunks(AudioFile& file, const ResamplerFactory& makeResampler, std::size_t chunkSamples)
    : file_(file), resampler_(makeResampler(file.sampleRate(), chunkSampleRate)), chunkSamples_(chunkSamples) {
    if (!resampler_) throw AudioFileError("Audio at " + std::to_string(file.sampleRate()) + " Hz cannot be converted");
}

std::optional<AudioChunk> FileChunks::next() {
    // Enough input for one chunk, read at the file's own rate, and room for what it becomes at
    // 16 kHz: from a low rate one frame is many samples, which must not pile up in the resampler.
    const auto inputFrames =
        static_cast<std::size_t>(std::ceil(static_cast<double>(chunkSamples_) * file_.sampleRate() / chunkSampleRate));
    const auto outputRoom = 2 *
            static_cast<std::size_t>(
                                std::ceil(static_cast<double>(inputFrames) * chunkSampleRate / file_.sampleRate())) +
        64;
    std::vector<float> output;
    while (pending_.size() < chunkSamples_ && !flushed_) {
        input_.resize(inputFrames);
        const std::size_t read = file_.readMono(input_);
        output.resize(outputRoom);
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
