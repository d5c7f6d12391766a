#include "core/speech/PCMEncoder.h"
#include "platform/pulse/SoxrResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

using namespace ovrin;
using namespace ovrin::platform;

namespace {

constexpr double inputRate = 48000;

std::vector<float> sine(std::size_t frames, double frequency = 440, double amplitude = 0.5) {
    std::vector<float> samples(frames);
    for (std::size_t i = 0; i < frames; ++i)
        samples[i] = static_cast<float>(
            amplitude * std::sin(2 * std::numbers::pi * frequency * static_cast<double>(i) / inputRate));
    return samples;
}

std::vector<std::int16_t> samplesOf(const AudioChunk& chunk) {
    std::vector<std::int16_t> samples(chunk.size() / 2);
    if (!samples.empty()) std::memcpy(samples.data(), chunk.data(), samples.size() * 2);
    return samples;
}

std::span<const std::byte> bytes(const std::vector<float>& samples, std::size_t from, std::size_t count) {
    return std::as_bytes(std::span<const float>(samples.data() + from, count));
}

PCMEncoder encoder() { return PCMEncoder({inputRate, 1, CaptureFormat::Sample::float32}, SoxrResampler::factory()); }

TEST(PCMEncoderWithSoxr, A48kHzBufferOf4096FramesBecomesAbout1365Samples) {
    auto pcm = encoder();
    const auto signal = sine(4096 * 30);
    std::size_t total = 0;
    for (std::size_t buffer = 0; buffer < 30; ++buffer) {
        const auto samples = pcm.encode(bytes(signal, buffer * 4096, 4096)).size() / 2;
        // The resampler hands out whole blocks of its own, so single chunks vary around a third
        // of the input, within the room the encoder gives them.
        EXPECT_LE(samples, PCMEncoder::outputCapacity(4096, inputRate)) << "buffer " << buffer;
        total += samples;
        // Nothing piles up: the output never lags the input by more than half a buffer.
        EXPECT_LT((buffer + 1) * 4096 / 3.0 - static_cast<double>(total), 683) << "buffer " << buffer;
    }
}

TEST(PCMEncoderWithSoxr, ASignalSplitOverManyBuffersResamplesLikeOneBuffer) {
    const auto signal = sine(48000);
    auto whole = encoder();
    const auto once = samplesOf(whole.encode(bytes(signal, 0, signal.size())));

    // Buffers of uneven sizes, as a sound server delivers them.
    auto pieces = encoder();
    std::vector<std::int16_t> split;
    const std::size_t sizes[] = {4096, 1, 333, 4096, 2048, 17, 4410, 960};
    std::size_t at = 0;
    for (std::size_t i = 0; at < signal.size(); ++i) {
        const auto count = std::min(sizes[i % std::size(sizes)], signal.size() - at);
        const auto chunk = samplesOf(pieces.encode(bytes(signal, at, count)));
        split.insert(split.end(), chunk.begin(), chunk.end());
        at += count;
    }

    const auto common = std::min(once.size(), split.size());
    ASSERT_GT(common, 15000u);
    int worst = 0;
    for (std::size_t i = 0; i < common; ++i) worst = std::max(worst, std::abs(once[i] - split[i]));
    EXPECT_LE(worst, 1) << "the split signal differs from the whole one";
}

TEST(PCMEncoderWithSoxr, StartsWithTheSignalNotWithSilenceAndHasNoClicks) {
    auto pcm = encoder();
    const auto signal = sine(48000);
    std::vector<std::int16_t> output;
    for (std::size_t at = 0; at < signal.size(); at += 4096) {
        const auto chunk = samplesOf(pcm.encode(bytes(signal, at, std::min<std::size_t>(4096, signal.size() - at))));
        output.insert(output.end(), chunk.begin(), chunk.end());
    }
    ASSERT_GT(output.size(), 15000u);

    // Output sample n is the signal at n / 16000 seconds: no priming zeros, no delay.
    for (std::size_t n = 1; n < 200; ++n) {
        const double expected = 0.5 * 32768 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(n) / 16000);
        EXPECT_NEAR(output[n], expected, 300) << "sample " << n;
    }
    // A 440 Hz sine at half scale moves at most 0.5 * 2π * 440 / 16000 of full scale a sample.
    const double steepest = 0.5 * 32768 * 2 * std::numbers::pi * 440 / 16000;
    for (std::size_t n = 1; n < output.size(); ++n)
        ASSERT_LE(std::abs(output[n] - output[n - 1]), steepest * 1.05) << "click at " << n;
}

TEST(SoxrResampler, FlushingGivesTheTailSoNoInputIsLost) {
    auto resampler = SoxrResampler::make(44100, 16000);
    ASSERT_TRUE(resampler);
    std::vector<float> input(44100, 0.25f);
    std::vector<float> output(20000);
    std::size_t total = 0;
    // Room for only a few samples at a time: what does not fit waits for the next call.
    for (std::size_t at = 0; at < input.size(); at += 441) {
        auto made = resampler->process(std::span<const float>(input.data() + at, 441),
                                       std::span<float>(output.data() + total, 50));
        ASSERT_TRUE(made);
        total += *made;
    }
    while (true) {
        auto made = resampler->flush(std::span<float>(output.data() + total, 100));
        ASSERT_TRUE(made);
        if (*made == 0) break;
        total += *made;
    }
    EXPECT_NEAR(static_cast<double>(total), 16000, 1);
}

TEST(SoxrResampler, RefusesRatesThatAreNotPositive) {
    EXPECT_FALSE(SoxrResampler::make(0, 16000));
    EXPECT_FALSE(SoxrResampler::make(48000, -1));
}

}  // namespace
