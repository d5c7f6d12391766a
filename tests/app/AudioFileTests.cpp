/*
 * Tests AudioFile against WAV files written for each case into a fresh temporary folder. The cases
 * cover mixing any number of channels to mono, reading non-finite samples as silence, failing when
 * the file changes during a read, and FileChunks producing whole chunks at any sample rate. A
 * counting Resampler stands in for the converter and records how many samples it made but could
 * not hand out.
 */
#include "app/AudioFile.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sndfile.h>

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace ovrin::app {
namespace {

namespace fs = std::filesystem;

// A fresh directory for one test, removed with everything in it.
class AudioFileTest : public ::testing::Test {
public:
    // mkdtemp replaces the XXXXXX in place, so it needs the string's writable buffer.
    AudioFileTest() {
        std::string pattern = (fs::temp_directory_path() / "ovrin-audio-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
    }
    ~AudioFileTest() override { fs::remove_all(folder); }

    // A float WAV whose every sample is `value(frame, channel)`, last modified an hour ago as a
    // file about to be transcribed usually was: a change made during the test then shows in the
    // modification time whatever the clock's resolution.
    fs::path wav(const std::string& name, int rate, int channels, std::size_t frames,
                 const std::function<float(std::size_t, int)>& value) {
        const fs::path path = folder / name;
        SF_INFO info{};
        info.samplerate = rate;
        info.channels = channels;
        // Float samples come back exactly as written, which lets the mix be checked to 1e-5.
        info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
        SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
        // sf_strerror(nullptr) reports why the last sf_open failed.
        if (!file) throw std::runtime_error(std::string("cannot write the fixture: ") + sf_strerror(nullptr));
        // Frames are laid out one after another with their channels inside: stereo frame 3,
        // channel 1 is element 7.
        std::vector<float> interleaved(frames * static_cast<std::size_t>(channels));
        for (std::size_t frame = 0; frame < frames; ++frame) {
            for (int channel = 0; channel < channels; ++channel) {
                interleaved[frame * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)] =
                    value(frame, channel);
            }
        }
        sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames));
        sf_close(file);
        // The file is backdated an hour so that any change made during the test moves its
        // modification time.
        fs::last_write_time(path, fs::file_time_type::clock::now() - std::chrono::hours(1));
        return path;
    }

    fs::path folder;
};

// Each channel its own level, so that a frame mixed from the wrong channels or the wrong frame
// comes out different from the plain average.
float level(std::size_t frame, int channel) {
    // Frame 2, channel 0 gives 14 % 101 / 128 − 0.39 = −0.280625. The values range from −0.39 to
    // about 0.391, so they stay within [−1, 1].
    return static_cast<float>((frame * 7 + static_cast<std::size_t>(channel) * 13) % 101) / 128.0f - 0.39f;
}

// Only the count that readMono returns is appended, since the last read may fill just part of the
// buffer. Reading stops at the first 0.
std::vector<float> readToTheEnd(AudioFile& file, std::size_t piece) {
    std::vector<float> mono;
    std::vector<float> buffer(piece);
    while (const std::size_t read = file.readMono(buffer))
        mono.insert(mono.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(read));
    return mono;
}

struct MixCase {
    const char* name;
    int channels;
    std::size_t frames;
    std::size_t piece;  // frames asked for per read
};

TEST_F(AudioFileTest, ReadsEveryFrameAsTheAverageOfItsChannels) {
    // The piece sizes need not divide the frame count: 5000 frames in pieces of 1600 is three full
    // reads, then 200, then 0.
    const MixCase cases[] = {
        {"mono", 1, 5000, 1600},
        {"stereo", 2, 5000, 4800},
        // More channels than fit in one read from the file: each piece is read in slices.
        {"manyChannelsInSlices", 200, 3000, 2000},
        {"mostChannels", mostChannels, 700, 700},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        AudioFile file = AudioFile::open(wav(std::string(row.name) + ".wav", 16000, row.channels, row.frames, level));
        EXPECT_EQ(file.channels(), row.channels);
        EXPECT_EQ(file.frames(), static_cast<std::int64_t>(row.frames));

        const std::vector<float> mono = readToTheEnd(file, row.piece);
        ASSERT_EQ(mono.size(), row.frames);
        for (std::size_t frame = 0; frame < row.frames; ++frame) {
            float sum = 0;
            for (int channel = 0; channel < row.channels; ++channel) sum += level(frame, channel);
            // Each mono sample must equal the plain mean of that frame's channels.
            ASSERT_NEAR(mono[frame], sum / static_cast<float>(row.channels), 1e-5) << "frame " << frame;
        }
        std::vector<float> more(10);
        // Reads past the end keep returning 0.
        EXPECT_EQ(file.readMono(more), 0u) << "the end stays the end";
    }
}

TEST_F(AudioFileTest, SamplesThatAreNoNumberReadAsSilence) {
    const float notANumber = std::numeric_limits<float>::quiet_NaN();
    const float infinite = std::numeric_limits<float>::infinity();
    const auto value = [&](std::size_t frame, int channel) {
        // At frames 7 and 8 of every hundred, channel 0 holds NaN or −∞ and channel 1 holds 0.5.
        if (frame % 100 == 7) return channel == 0 ? notANumber : 0.5f;
        if (frame % 100 == 8) return channel == 0 ? -infinite : 0.5f;
        return level(frame, channel);
    };
    AudioFile file = AudioFile::open(wav("nan.wav", 16000, 2, 1000, value));
    const std::vector<float> mono = readToTheEnd(file, 160);
    ASSERT_EQ(mono.size(), 1000u);
    for (std::size_t frame = 0; frame < mono.size(); ++frame) {
        ASSERT_TRUE(std::isfinite(mono[frame])) << "frame " << frame;
        // The expected 0.25 is (0 + 0.5) / 2: the bad sample counts as zero and the frame still
        // averages over both channels.
        const float expected = frame % 100 == 7 || frame % 100 == 8 ? 0.25f : (level(frame, 0) + level(frame, 1)) / 2;
        ASSERT_NEAR(mono[frame], expected, 1e-5) << "frame " << frame;
    }
}

struct ChangeCase {
    const char* name;
    std::function<void(const fs::path&)> change;
    std::string message;
};

// Each row reads the first 1600 frames, changes the file on disk, and then expects the next reads
// to throw with the path and the row's message.
TEST_F(AudioFileTest, AFileChangedWhileBeingReadFailsTheReadInsteadOfEndingEarly) {
    const ChangeCase cases[] = {
        {"cutShortPartWay", [](const fs::path& path) { fs::resize_file(path, fs::file_size(path) / 3); },
         "Was cut short while it was being read"},
        {"cutToNothing", [](const fs::path& path) { fs::resize_file(path, 0); },
         "Was cut short while it was being read"},
        {"rewrittenInPlace",
         [](const fs::path& path) {
             // Overwrites 64 bytes in the middle with zeros, leaving the size unchanged.
             std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
             file.seekp(static_cast<std::streamoff>(fs::file_size(path) / 2));
             file << std::string(64, '\0');
         },
         "Changed while it was being read"},
        {"grown",
         [](const fs::path& path) { std::ofstream(path, std::ios::app | std::ios::binary) << std::string(4000, '\0'); },
         "Changed while it was being read"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        const fs::path path = wav(std::string(row.name) + ".wav", 16000, 1, 16000, level);
        AudioFile file = AudioFile::open(path);
        std::vector<float> buffer(1600);
        ASSERT_EQ(file.readMono(buffer), 1600u);

        row.change(path);
        try {
            readToTheEnd(file, buffer.size());
            // Reached only when the reads end without throwing.
            ADD_FAILURE() << "the read ended as if the file were whole";
        } catch (const AudioFileError& error) {
            EXPECT_NE(std::string(error.what()).find(path.string() + ": " + row.message), std::string::npos)
                << error.what();
        }
    }
}

// Stands in for the converter and keeps count of what it made but had no room to hand out, as
// a real one keeps it in memory until a later call.
class CountingResampler final : public Resampler {
public:
    // mostHeld belongs to the test, which reads it after the file has been chunked.
    CountingResampler(double ratio, std::size_t& mostHeld) : ratio_(ratio), mostHeld_(mostHeld) {}

    std::optional<std::size_t> process(std::span<const float> input, std::span<float> output) override {
        taken_ += static_cast<double>(input.size());
        // The input is counted cumulatively, so fractions carry across calls. At ratio 0.5, inputs
        // of 3 and then 3 make floor(1.5) = 1, then floor(3) − 1 = 2.
        const auto made = static_cast<std::size_t>(std::floor(taken_ * ratio_)) - made_;
        made_ += made;
        held_ += made;
        const std::size_t handedOut = handOut(output);
        // Recorded after handing out, so it stays 0 only if every call's output had room for all
        // it made.
        mostHeld_ = std::max(mostHeld_, held_);
        return handedOut;
    }

    // Hands out whatever was held back.
    std::optional<std::size_t> flush(std::span<float> output) override { return handOut(output); }

private:
    std::size_t handOut(std::span<float> output) {
        const std::size_t count = std::min(held_, output.size());
        // The samples themselves are zeros; only their count matters to the test.
        std::fill_n(output.begin(), count, 0.0f);
        held_ -= count;
        return count;
    }

    double ratio_;
    std::size_t& mostHeld_;
    double taken_ = 0;
    std::size_t made_ = 0;
    std::size_t held_ = 0;
};

struct RateCase {
    const char* name;
    int rate;
    std::size_t frames;
};

// Each rate must come out as whole chunks of at most 1600 samples, with the total equal to
// floor(frames × chunkSampleRate / rate).
TEST_F(AudioFileTest, EveryRateARecordingCanHaveBecomesWholeChunksWithoutSamplesPilingUp) {
    const RateCase cases[] = {
        {"lowestRate", lowestSampleRate, 3},
        {"infrasound", 50, 100},
        {"telephone", 8000, 12000},
        {"compactDisc", 44100, 50000},
        {"highestRate", highestSampleRate, 400000},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        AudioFile file = AudioFile::open(wav(std::string(row.name) + ".wav", row.rate, 1, row.frames, level));
        std::size_t mostHeld = 0;
        // The factory builds a counter with the output-to-input rate ratio, sharing this row's
        // mostHeld.
        const ResamplerFactory counting = [&](double inputRate, double outputRate) -> std::unique_ptr<Resampler> {
            return std::make_unique<CountingResampler>(outputRate / inputRate, mostHeld);
        };
        FileChunks chunks(file, counting);

        std::size_t samples = 0;
        while (auto chunk = chunks.next()) {
            // Each sample takes two elements of a chunk, so size() / 2 counts samples and 3200
            // elements is 1600 samples.
            ASSERT_LE(chunk->size(), 1600u * 2);
            samples += chunk->size() / 2;
        }
        EXPECT_EQ(samples,
                  static_cast<std::size_t>(std::floor(static_cast<double>(row.frames) * chunkSampleRate / row.rate)));
        // What a read turns into always has room to come out at once.
        EXPECT_EQ(mostHeld, 0u);
    }
}

}  // namespace
}  // namespace ovrin::app
