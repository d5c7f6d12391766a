/*
 * Checks AudioLevel::levels, which splits a chunk of little-endian 16-bit samples into equal
 * windows and gives each window a meter value, by feeding it synthesized waveforms of known RMS.
 * Each row names the samples, the window count and the expected values, and values are compared
 * within 0.002.
 */
#include "core/speech/AudioLevel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>

using namespace ovrin;

namespace {

// Builds little-endian 16-bit PCM from a sample function: each value is rounded, narrowed to int16
// and stored low byte first, so -32768.0 and 32767.0 are the extremes that survive.
std::string pcm(std::size_t samples, const std::function<double(std::size_t)>& sampleAt) {
    std::string chunk;
    for (std::size_t i = 0; i < samples; ++i) {
        const auto value = static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(sampleAt(i))));
        chunk.push_back(static_cast<char>(value & 0xff));
        chunk.push_back(static_cast<char>(value >> 8));
    }
    return chunk;
}

struct LevelsRow {
    std::string name;
    std::string chunk;
    int windows;
    std::vector<float> expected;
    friend void PrintTo(const LevelsRow& row, std::ostream* out) { *out << row.name; }
};

class Levels : public ::testing::TestWithParam<LevelsRow> {};

TEST_P(Levels, MatchTheMeterScale) {
    const auto& row = GetParam();
    const auto levels = AudioLevel::levels(row.chunk, row.windows);
    ASSERT_EQ(levels.size(), row.expected.size());
    for (std::size_t i = 0; i < levels.size(); ++i) EXPECT_NEAR(levels[i], row.expected[i], 0.002) << "window " << i;
}

// A sine whose RMS is -30 dBFS has a peak of 10^(-30/20) * sqrt(2) of full scale.
const double sineAtMinus30 = std::pow(10.0, -30.0 / 20.0) * std::numbers::sqrt2 * 32768.0;

// The expectations fit a scale linear in dB from -60 dBFS at 0 to -15 dBFS at 1, so -30 dBFS gives
// 30/45. A square of amplitude 5827 has RMS 20·log10(5827/32768) ≈ -15 dBFS and reads 1, while
// amplitude 16 is about -66 dBFS and reads 0. 1365 samples in 4 windows gives 341 each with one
// left over.
INSTANTIATE_TEST_SUITE_P(
    AudioLevel, Levels,
    ::testing::Values(
        LevelsRow{"Silence", pcm(1365, [](auto) { return 0.0; }), 4, {0, 0, 0, 0}},
        LevelsRow{
            "FullScaleSquare", pcm(1365, [](auto i) { return (i / 20) % 2 ? -32768.0 : 32767.0; }), 4, {1, 1, 1, 1}},
        // 400 Hz at 16 kHz: 40 samples a period, so each 400-sample window holds whole periods.
        LevelsRow{
            "SineAtMinus30dBFS",
            pcm(1600, [](auto i) { return sineAtMinus30 * std::sin(2 * std::numbers::pi * 400.0 * i / 16000.0); }),
            4,
            {30.0f / 45, 30.0f / 45, 30.0f / 45, 30.0f / 45}},
        // -60 dBFS and below read as 0; the windows keep their order.
        LevelsRow{"QuietThenLoud",
                  pcm(800, [](auto i) { return i < 400 ? (i % 2 ? -16.0 : 16.0) : (i % 2 ? -5827.0 : 5827.0); }),
                  2,
                  {0, 1}},
        LevelsRow{"FewerSamplesThanWindows", pcm(3, [](auto) { return 20000.0; }), 4, {}},
        LevelsRow{"NoWindows", pcm(100, [](auto) { return 20000.0; }), 0, {}},
        // The samples left over after equal windows are not measured.
        LevelsRow{"RemainderIgnored", pcm(9, [](auto i) { return i == 8 ? 32767.0 : 0.0; }), 4, {0, 0, 0, 0}}),
    [](const auto& info) { return info.param.name; });

TEST(AudioLevel, AnOddTrailingByteIsNotASample) {
    std::string chunk = pcm(4, [](auto) { return 32767.0; });
    chunk.push_back('\x7f');
    // Nine bytes hold four whole samples, one per window; seven bytes hold only three, fewer than
    // the windows, so nothing is measured.
    EXPECT_EQ(AudioLevel::levels(chunk, 4).size(), 4u);
    EXPECT_TRUE(AudioLevel::levels(chunk.substr(0, 7), 4).empty());
}

}  // namespace
