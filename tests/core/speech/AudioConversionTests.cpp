/*
 * Checks the two audio paths that feed speech recognition: PCMEncoder, which turns microphone
 * frames into mono 16-bit samples at 16 kHz through a resampler, and SpeechAudioConverter, which
 * turns those 16-bit chunks into the format a recognizer asks for. Both take a ResamplerFactory.
 * The tests hand them one that builds a FakeResampler keeping every n-th sample, where n is the
 * input rate divided by the output rate, so output lengths are easy to predict. The fake can also
 * record the output room it was offered, or fail with or without a reason, so the tests can check
 * buffer sizing and how each failure surfaces.
 */
#include "core/common/DictationFailure.h"
#include "core/speech/PCMEncoder.h"
#include "core/speech/SpeechAudioConverter.h"
#include "core/speech/SpeechTexts.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace ovrin;

namespace {

// Keeps every n-th sample, or fails as told; records the room it was given.
class FakeResampler : public Resampler {
public:
    // How process ends: never writes the kept samples, silently returns no count, and withReason
    // throws an AudioConversionError with domain "test" and code 7.
    enum class Fails { never, silently, withReason };

    FakeResampler(int keepEvery, Fails fails, std::vector<std::size_t>* roomSeen)
        : keepEvery_(keepEvery), fails_(fails), roomSeen_(roomSeen) {}

    // Records output.size() before anything else, so the room is seen even when the call then
    // fails. Writes input[0], input[n], input[2n] and so on; for 4096 inputs and n = 3 that is
    // ceil(4096 / 3) = 1366 samples.
    std::optional<std::size_t> process(std::span<const float> input, std::span<float> output) override {
        if (roomSeen_) roomSeen_->push_back(output.size());
        if (fails_ == Fails::silently) return std::nullopt;
        if (fails_ == Fails::withReason) throw AudioConversionError("test", 7, "Resampler exploded.");
        std::size_t written = 0;
        for (std::size_t i = 0; i < input.size(); i += static_cast<std::size_t>(keepEvery_))
            output[written++] = input[i];
        return written;
    }
    // Holds nothing back, so a flush adds no samples to what process produced.
    std::optional<std::size_t> flush(std::span<float>) override { return 0; }

private:
    int keepEvery_;
    Fails fails_;
    // Optional and not owned; null means the room is not recorded, and the vector must outlive
    // every resampler made with it.
    std::vector<std::size_t>* roomSeen_;
};

// Both captures are copied into each resampler, so every resampler this factory makes shares one
// record of room and one failure mode. n is truncated: 48000 to 16000 gives 3.
ResamplerFactory decimating(FakeResampler::Fails fails = FakeResampler::Fails::never,
                            std::vector<std::size_t>* roomSeen = nullptr) {
    return [fails, roomSeen](double inputRate, double outputRate) -> std::unique_ptr<Resampler> {
        return std::make_unique<FakeResampler>(static_cast<int>(inputRate / outputRate), fails, roomSeen);
    };
}

template <typename T>
std::span<const std::byte> bytesOf(const std::vector<T>& samples) {
    return std::as_bytes(std::span<const T>(samples));
}

std::vector<std::int16_t> samplesOf(const std::string& bytes) {
    // Reads the encoded bytes back as native-order 16-bit samples; the division drops an odd last
    // byte.
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// ---- PCMEncoder ----

TEST(PCMEncoder, OutputCapacityIsTheResampledLengthRoundedUpPlusSlack) {
    EXPECT_EQ(PCMEncoder::outputCapacity(4096, 48000), 1382u);  // 1365.33 -> 1366, + 16
    // 4410 frames at 44100 resample to exactly 1600 and 1024 at 16000 keep their 1024, each plus
    // the 16 of slack; an empty input still gets the slack.
    EXPECT_EQ(PCMEncoder::outputCapacity(4410, 44100), 1616u);
    EXPECT_EQ(PCMEncoder::outputCapacity(1024, 16000), 1040u);
    EXPECT_EQ(PCMEncoder::outputCapacity(0, 48000), 16u);
}

TEST(PCMEncoder, GivesTheResamplerTheCapacityOfTheBuffer) {
    std::vector<std::size_t> room;
    PCMEncoder encoder({48000, 1, CaptureFormat::Sample::float32}, decimating(FakeResampler::Fails::never, &room));
    // 4096 float frames at 48 kHz: the resampler is offered 1382 slots, the capacity from
    // outputCapacity, and writes 1366 of them, so the chunk holds 2 bytes for each of 1366
    // samples.
    const auto chunk = encoder.encode(bytesOf(std::vector<float>(4096, 0.25f)));
    EXPECT_EQ(room, std::vector<std::size_t>{1382});
    EXPECT_EQ(chunk.size(), 2u * 1366);
}

TEST(PCMEncoder, AveragesChannelsAndRoundsAndClipsTo16Bits) {
    PCMEncoder stereo({16000, 2, CaptureFormat::Sample::int16}, decimating());
    // Stereo frames are averaged: (1000 + 3000) / 2 = 2000, two -32768s stay -32768, and (7 + 8) /
    // 2 = 7.5 rounds to 8.
    EXPECT_EQ(samplesOf(stereo.encode(bytesOf(std::vector<std::int16_t>{1000, 3000, -32768, -32768, 7, 8}))),
              (std::vector<std::int16_t>{2000, -32768, 8}));

    PCMEncoder mono({16000, 1, CaptureFormat::Sample::float32}, decimating());
    // Floats scale by 32768: 0.5 gives 16384 and -1.0 gives -32768. 1.0 and 1.7 clip to 32767,
    // -3.0 clips to -32768, and 0.00001 gives 0.33, which rounds to 0.
    EXPECT_EQ(samplesOf(mono.encode(bytesOf(std::vector<float>{0.5f, -1.0f, 1.0f, 1.7f, -3.0f, 0.00001f}))),
              (std::vector<std::int16_t>{16384, -32768, 32767, 32767, -32768, 0}));
}

TEST(PCMEncoder, IgnoresAPartialFrame) {
    PCMEncoder stereo({16000, 2, CaptureFormat::Sample::int16}, decimating());
    // With two channels, three values make one whole frame (100, 300), averaged to 200; the lone 5
    // is dropped.
    EXPECT_EQ(samplesOf(stereo.encode(bytesOf(std::vector<std::int16_t>{100, 300, 5}))),
              std::vector<std::int16_t>{200});
}

// One constructor input that must be refused; hasFactory false passes an empty ResamplerFactory.
struct UnsupportedRow {
    std::string name;
    CaptureFormat format;
    bool hasFactory;
    friend void PrintTo(const UnsupportedRow& row, std::ostream* out) { *out << row.name; }
};

class UnsupportedMicrophone : public ::testing::TestWithParam<UnsupportedRow> {};

TEST_P(UnsupportedMicrophone, IsRefusedWithTheFormatText) {
    const auto& row = GetParam();
    try {
        // The constructor itself must throw a DictationFailure; reaching FAIL means the format was
        // accepted.
        PCMEncoder encoder(row.format, row.hasFactory ? decimating() : ResamplerFactory{});
        FAIL() << "made an encoder";
    } catch (const DictationFailure& failure) {
        EXPECT_EQ(failure.text(), SpeechTexts::unsupportedMicrophoneFormat);
    }
}

// Refused cases: a 48 kHz source with no way to resample, a zero sample rate, and zero channels.
// The last two get a working factory, so only the format is at fault.
INSTANTIATE_TEST_SUITE_P(
    PCMEncoder, UnsupportedMicrophone,
    ::testing::Values(UnsupportedRow{"NoResampler", {48000, 1, CaptureFormat::Sample::float32}, false},
                      UnsupportedRow{"ZeroRate", {0, 1, CaptureFormat::Sample::float32}, true},
                      UnsupportedRow{"NoChannels", {48000, 0, CaptureFormat::Sample::float32}, true}),
    [](const auto& info) { return info.param.name; });

TEST(PCMEncoder, ReportsTheConvertersErrorOrAnUnexplainedOne) {
    PCMEncoder silent({48000, 1, CaptureFormat::Sample::float32}, decimating(FakeResampler::Fails::silently));
    try {
        // A resampler that returns no count becomes an AudioConversionError in domain
        // "AudioConversion" with code 1.
        silent.encode(bytesOf(std::vector<float>(480, 0.1f)));
        FAIL() << "encoded";
    } catch (const AudioConversionError& error) {
        EXPECT_EQ(error.domain(), "AudioConversion");
        EXPECT_EQ(error.code(), 1);
    }

    PCMEncoder loud({48000, 1, CaptureFormat::Sample::float32}, decimating(FakeResampler::Fails::withReason));
    try {
        // An error thrown by the resampler reaches the caller with its own domain and message.
        loud.encode(bytesOf(std::vector<float>(480, 0.1f)));
        FAIL() << "encoded";
    } catch (const AudioConversionError& error) {
        EXPECT_EQ(error.domain(), "test");
        EXPECT_STREQ(error.what(), "Resampler exploded.");
    }
}

// ---- SpeechAudioConverter ----

TEST(SpeechAudioConverter, HandsTheChunkFormatOnAsItIs) {
    // A default SpeechAudioFormat needs no resampling, so an empty factory is enough. The chunk's
    // bytes come back unchanged, and four bytes count as two frames of two bytes each.
    auto converter = SpeechAudioConverter::make(SpeechAudioFormat{}, ResamplerFactory{});
    ASSERT_TRUE(converter);
    const AudioChunk chunk("\x01\x02\x03\x04", 4);
    const auto buffer = converter->convert(chunk);
    EXPECT_EQ(buffer.bytes, chunk);
    EXPECT_EQ(buffer.frames, 2u);
}

TEST(SpeechAudioConverter, ResamplesWithRoomForTheRateAndLaysOutTheChannels) {
    std::vector<std::size_t> room;
    auto converter = SpeechAudioConverter::make({8000, 2, SpeechAudioFormat::Sample::float32},
                                                decimating(FakeResampler::Fails::never, &room));
    ASSERT_TRUE(converter);
    AudioChunk chunk;
    // Four 16-bit samples; for an 8 kHz target the fake keeps every second one, 16384 and -16384.
    for (std::int16_t sample : {16384, 0, -16384, 0}) chunk.append(reinterpret_cast<const char*>(&sample), 2);
    const auto buffer = converter->convert(chunk);
    // The resampler is offered room for the 2 frames at 8 kHz plus 32.
    EXPECT_EQ(room, std::vector<std::size_t>{2 + 32});
    ASSERT_EQ(buffer.frames, 2u);
    std::vector<float> samples(4);
    ASSERT_EQ(buffer.bytes.size(), sizeof(float) * 4);
    std::memcpy(samples.data(), buffer.bytes.data(), buffer.bytes.size());
    // Each kept sample is scaled by 1/32768 and written to both channels, interleaved, so 16384
    // becomes 0.5 twice.
    EXPECT_EQ(samples, (std::vector<float>{0.5f, 0.5f, -0.5f, -0.5f}));
}

TEST(SpeechAudioConverter, CannotBeMadeForAnotherRateWithoutAResampler) {
    // make returns an empty converter instead of throwing when a different rate has no resampler
    // or the format has no channels.
    EXPECT_FALSE(SpeechAudioConverter::make({8000, 1, SpeechAudioFormat::Sample::int16}, ResamplerFactory{}));
    EXPECT_FALSE(SpeechAudioConverter::make({16000, 0, SpeechAudioFormat::Sample::int16}, decimating()));
}

// One failing conversion: the target format, how the fake fails, the chunk, and the exact what()
// text expected.
struct ConversionFailureRow {
    std::string name;
    SpeechAudioFormat format;
    FakeResampler::Fails fails;
    AudioChunk chunk;
    std::string expected;
    friend void PrintTo(const ConversionFailureRow& row, std::ostream* out) { *out << row.name; }
};

class ConversionFailure : public ::testing::TestWithParam<ConversionFailureRow> {};

TEST_P(ConversionFailure, FailsWithTheRowsText) {
    const auto& row = GetParam();
    auto converter = SpeechAudioConverter::make(row.format, decimating(row.fails));
    ASSERT_TRUE(converter);
    try {
        converter->convert(row.chunk);
        FAIL() << "converted";
    } catch (const std::exception& error) {
        // Catches std::exception so the SpeechTexts failures and the resampler's own
        // AudioConversionError are compared the same way, by message.
        EXPECT_EQ(std::string(error.what()), row.expected);
    }
}

// A three-byte chunk is not whole 16-bit samples and is refused whether or not resampling is
// needed. When resampling, a silent failure gives the conversionFailed text, while a thrown error
// keeps its own message.
INSTANTIATE_TEST_SUITE_P(SpeechAudioConverter, ConversionFailure,
                         ::testing::Values(ConversionFailureRow{"OddByteCount",
                                                                {},
                                                                FakeResampler::Fails::never,
                                                                AudioChunk("abc"),
                                                                std::string(SpeechTexts::cannotConvertMicrophoneAudio)},
                                           ConversionFailureRow{"OddByteCountBeforeResampling",
                                                                {8000},
                                                                FakeResampler::Fails::never,
                                                                AudioChunk("abc"),
                                                                std::string(SpeechTexts::cannotConvertMicrophoneAudio)},
                                           ConversionFailureRow{"ConverterFailsWithoutAReason",
                                                                {8000},
                                                                FakeResampler::Fails::silently,
                                                                AudioChunk("abcd"),
                                                                std::string(SpeechTexts::conversionFailed)},
                                           ConversionFailureRow{"ConverterFailsWithItsReason",
                                                                {8000},
                                                                FakeResampler::Fails::withReason,
                                                                AudioChunk("abcd"),
                                                                "Resampler exploded."}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
