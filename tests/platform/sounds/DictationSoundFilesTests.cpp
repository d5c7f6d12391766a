/*
 * Reads the two cue WAV files from OVRIN_SOUNDS_DIR and checks their format, length, loudness,
 * silent edges and pitch direction. readCue accepts only a 44-byte canonical header whose size
 * fields match the file length; otherwise it returns a Cue with no samples, which the test reports
 * as not canonical. crossings counts sign changes inside a time window, and the test compares an
 * early window with a late one to tell whether the second note is higher or lower than the first.
 */
#include "WavFiles.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The cues the build writes, read back sample by sample.
struct Cue {
    std::uint16_t format = 0;
    std::uint16_t channels = 0;
    std::uint32_t rate = 0;
    std::uint16_t bits = 0;
    std::vector<std::int16_t> samples;
};

// Copies raw bytes in host byte order through memcpy, which needs no alignment; an offset that
// would run past the end gives a value-initialized zero.
template <typename Value>
Value at(const std::string& bytes, std::size_t offset) {
    Value value{};
    if (offset + sizeof value <= bytes.size()) std::memcpy(&value, bytes.data() + offset, sizeof value);
    return value;
}

Cue readCue(const std::string& name) {
    const auto bytes = ovrin::test::readBytes(std::filesystem::path(OVRIN_SOUNDS_DIR) / (name + ".wav"));
    Cue cue;
    if (bytes.size() < 44 || bytes.compare(0, 4, "RIFF") != 0 || bytes.compare(8, 4, "WAVE") != 0) return cue;
    // The RIFF size field at offset 4 counts every byte after the first 8.
    if (at<std::uint32_t>(bytes, 4) != bytes.size() - 8) return cue;
    cue.format = at<std::uint16_t>(bytes, 20);
    cue.channels = at<std::uint16_t>(bytes, 22);
    cue.rate = at<std::uint32_t>(bytes, 24);
    cue.bits = at<std::uint16_t>(bytes, 34);
    // The data chunk must sit directly at offset 36, with a size equal to the rest of the file.
    if (bytes.compare(36, 4, "data") != 0 || at<std::uint32_t>(bytes, 40) != bytes.size() - 44) return cue;
    // Two bytes per 16-bit sample; integer division drops an odd trailing byte.
    cue.samples.resize((bytes.size() - 44) / 2);
    std::memcpy(cue.samples.data(), bytes.data() + 44, cue.samples.size() * 2);
    return cue;
}

// Sign changes between two times: twice the pitch of what sounds there, roughly.
int crossings(const Cue& cue, double fromSeconds, double toSeconds) {
    int count = 0;
    // At 48000 Hz, the window from 0.005 to 0.045 seconds covers samples 240 to 2160; the end is
    // clamped to the number of samples.
    const auto from = static_cast<std::size_t>(fromSeconds * cue.rate);
    const auto to = std::min(cue.samples.size(), static_cast<std::size_t>(toSeconds * cue.rate));
    // Counts neighbours on opposite sides of zero; a zero sample counts as non-negative.
    for (std::size_t i = from + 1; i < to; ++i) count += (cue.samples[i - 1] < 0) != (cue.samples[i] < 0);
    return count;
}

struct Expected {
    const char* name;
    bool rises;
};

class DictationSoundFilesTest : public ::testing::TestWithParam<Expected> {};

TEST_P(DictationSoundFilesTest, IsAShortQuietChimeThatStartsAndEndsOnSilence) {
    const auto cue = readCue(GetParam().name);
    ASSERT_FALSE(cue.samples.empty()) << "not a canonical WAV file";
    EXPECT_EQ(cue.format, 1);
    EXPECT_EQ(cue.channels, 1);
    EXPECT_EQ(cue.rate, 48000u);
    EXPECT_EQ(cue.bits, 16);

    const double seconds = static_cast<double>(cue.samples.size()) / cue.rate;
    EXPECT_GE(seconds, 0.100);
    EXPECT_LE(seconds, 0.250);

    int peak = 0;
    for (const auto sample : cue.samples) peak = std::max(peak, std::abs(int(sample)));
    // Integer division makes the bounds 3276 and 16384.
    EXPECT_GT(peak, 32768 / 10) << "too quiet to hear";
    EXPECT_LT(peak, 32768 / 2) << "a cue is heard under the voice, not over it";

    // No click at either edge: the first and last milliseconds stay near silence.
    const int nearSilence = 32768 / 100;
    // At 48000 Hz, 24 samples is 0.5 ms at each edge.
    for (std::size_t i = 0; i < 24; ++i) {
        EXPECT_LT(std::abs(int(cue.samples[i])), nearSilence) << "sample " << i;
        EXPECT_LT(std::abs(int(cue.samples[cue.samples.size() - 1 - i])), nearSilence) << "from the end " << i;
    }

    // The start rises and the stop falls: the second note is higher, or lower, than the first.
    const int early = crossings(cue, 0.005, 0.045);
    const int late = crossings(cue, 0.070, 0.110);
    // A rise needs more than 25% more crossings late than early: with early at 40, 40 * 5 / 4 is
    // 50, so late must exceed 50. A fall is the mirror case.
    if (GetParam().rises) EXPECT_GT(late, early * 5 / 4);
    else EXPECT_LT(late * 5 / 4, early);
}

// Test names end in Start or Stop, taken from rises.
INSTANTIATE_TEST_SUITE_P(Cues, DictationSoundFilesTest,
                         ::testing::Values(Expected{"dictation-start", true}, Expected{"dictation-stop", false}),
                         [](const auto& info) { return std::string(info.param.rises ? "Start" : "Stop"); });

}  // namespace
