#include "support/DriveExecutor.h"
#include "support/PulseServer.h"

#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "core/common/DictationFailure.h"
#include "core/log/RecordingLog.h"
#include "core/speech/ChunkGatherer.h"
#include "core/speech/SpeechTexts.h"
#include "platform/pulse/AudioCapture.h"
#include "platform/pulse/SoundServerMonitor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <numbers>

using namespace ovrin;
using namespace ovrin::async;
using namespace ovrin::platform;
using namespace std::chrono_literals;

namespace {

struct Collected {
    std::vector<AudioChunk> chunks;
    std::string ending = "running";  // "finished", the failure's text, or "running"
    std::size_t samples() const {
        std::size_t total = 0;
        for (const auto& chunk : chunks) total += chunk.size() / 2;
        return total;
    }
};

Task<void> collect(ChunkStream stream, std::shared_ptr<Collected> into) {
    try {
        while (auto chunk = co_await stream->next()) into->chunks.push_back(std::move(*chunk));
        into->ending = "finished";
    } catch (const std::exception& error) {
        into->ending = error.what();
    }
}

std::vector<std::int16_t> samplesOf(const std::vector<AudioChunk>& chunks) {
    std::vector<std::int16_t> samples;
    for (const auto& chunk : chunks) {
        for (std::size_t i = 0; i + 1 < chunk.size(); i += 2) {
            std::int16_t sample;
            std::memcpy(&sample, chunk.data() + i, 2);
            samples.push_back(sample);
        }
    }
    return samples;
}

// Stereo 48 kHz audio: a 400 Hz tone whose RMS is -30 dBFS on both channels, or silence.
std::vector<float> tone(double seconds) {
    const double amplitude = std::pow(10.0, -30.0 / 20.0) * std::numbers::sqrt2;
    std::vector<float> samples;
    for (int i = 0; i < static_cast<int>(seconds * 48000); ++i) {
        const auto value = static_cast<float>(amplitude * std::sin(2 * std::numbers::pi * 400.0 * i / 48000));
        samples.push_back(value);
        samples.push_back(value);
    }
    return samples;
}

std::vector<float> silence(double seconds) {
    return std::vector<float>(static_cast<std::size_t>(seconds * 48000) * 2, 0.0f);
}

class AudioCaptureTest : public ::testing::Test {
public:
    struct Report {
        std::vector<float> levels;
        double seconds;
    };

    void SetUp() override {
        try {
            server = std::make_unique<test::PulseServer>();
        } catch (const std::exception& error) {
            FAIL() << error.what();
        }
        capture = std::make_unique<AudioCapture>(executor, log);
        capture->onLevels = [this](const std::vector<float>& levels, double seconds) {
            std::lock_guard lock(mutex);
            reports.push_back({levels, seconds});
        };
        capture->onFailure = [this](const std::string& message) {
            std::lock_guard lock(mutex);
            failures.push_back(message);
        };
    }

    void TearDown() override {
        capture.reset();
        server.reset();
    }

    // The capture runs on the sound server's thread in real time; the consumer runs here.
    template <typename Done>
    bool driveUntil(Done done, std::chrono::milliseconds limit = 5000ms) {
        return test::driveUntil(executor, done, limit);
    }

    // start() returns before the recording is open; audio fed before then is lost.
    bool recordingOpens() {
        return driveUntil([&] { return capture->inputFormat().has_value() || !capture->isCapturing(); }) &&
            capture->inputFormat();
    }

    std::shared_ptr<Collected> collecting(ChunkStream stream) {
        auto collected = std::make_shared<Collected>();
        spawn(executor, collect(std::move(stream), collected));
        executor.runUntilIdle();
        return collected;
    }

    std::size_t reportCount() {
        std::lock_guard lock(mutex);
        return reports.size();
    }
    std::vector<std::string> failuresSeen() {
        std::lock_guard lock(mutex);
        return failures;
    }

    std::vector<std::string> errorsLogged() const {
        std::vector<std::string> lines;
        for (const auto& entry : log->entries())
            if (entry.level == LogLevel::error) lines.push_back(entry.message);
        return lines;
    }

    std::unique_ptr<test::PulseServer> server;
    ManualExecutor executor;
    std::shared_ptr<RecordingLog> log = std::make_shared<RecordingLog>();
    std::unique_ptr<AudioCapture> capture;
    std::mutex mutex;
    std::vector<Report> reports;
    std::vector<std::string> failures;
};

TEST_F(AudioCaptureTest, DeliversSixteenKilohertzMonoChunksWithTheirLevels) {
    auto collected = collecting(capture->start());
    ASSERT_TRUE(recordingOpens()) << collected->ending;
    ASSERT_EQ(capture->inputFormat(), (CaptureFormat{48000, 2, CaptureFormat::Sample::float32}));

    // The pipe source delivers as fast as it is fed, so the audio goes in small pieces, each
    // once the consumer has read the one before, as a microphone paces itself.
    auto audio = silence(0.5);
    for (const auto& part : {tone(1.0), silence(0.5)}) audio.insert(audio.end(), part.begin(), part.end());
    const std::size_t piece = 2 * 2400;
    for (std::size_t at = 0; at < audio.size(); at += piece) {
        server->feed(
            std::vector<float>(audio.begin() + static_cast<std::ptrdiff_t>(at),
                               audio.begin() + static_cast<std::ptrdiff_t>(std::min(at + piece, audio.size()))));
        // All but what the resampler still holds (a few milliseconds) and the chunk still being
        // gathered.
        const std::size_t expected = (at + piece) / 2 / 3;
        const std::size_t unsent = 1000 + ChunkGatherer::chunkBytes / 2;
        ASSERT_TRUE(
            driveUntil([&] { return collected->samples() + unsent >= expected || collected->ending != "running"; }));
        ASSERT_EQ(collected->ending, "running");
    }
    capture->stop();
    ASSERT_TRUE(driveUntil([&] { return collected->ending != "running"; }));
    EXPECT_EQ(collected->ending, "finished");
    EXPECT_TRUE(failuresSeen().empty());

    // One level report per captured buffer, four levels each, with the chunk's own duration.
    std::lock_guard lock(mutex);
    std::size_t reportedSamples = 0;
    for (const auto& report : reports) {
        EXPECT_EQ(report.levels.size(), report.seconds * 16000 >= 4 ? 4u : 0u);
        reportedSamples += static_cast<std::size_t>(std::lround(report.seconds * 16000));
    }
    EXPECT_EQ(reportedSamples, collected->samples());
    for (const auto& chunk : collected->chunks) EXPECT_EQ(chunk.size() % 2, 0u);
    // The server's small buffers reach the consumer gathered; only the last chunk is short.
    ASSERT_FALSE(collected->chunks.empty());
    for (std::size_t i = 0; i + 1 < collected->chunks.size(); ++i)
        EXPECT_GE(collected->chunks[i].size(), ChunkGatherer::chunkBytes) << "chunk " << i;
    EXPECT_GT(reports.size(), collected->chunks.size()) << "the server's buffers were not smaller than a chunk";

    // The null sink is silent before and after the tone, and the tone reads -30 dBFS.
    std::size_t silent = 0;
    std::size_t atMinus30 = 0;
    for (const auto& report : reports) {
        if (report.levels.empty()) continue;
        if (std::all_of(report.levels.begin(), report.levels.end(), [](float l) { return l == 0; })) ++silent;
        if (std::all_of(report.levels.begin(), report.levels.end(),
                        [](float l) { return std::abs(l - 30.0f / 45) < 0.02f; }))
            ++atMinus30;
    }
    EXPECT_GT(silent, 0u);
    EXPECT_GE(atMinus30, 5u);

    // 400 Hz at 16,000 samples a second: 80 sign changes in every tenth of a second of tone.
    const auto samples = samplesOf(collected->chunks);
    std::size_t toneWindows = 0;
    for (std::size_t at = 0; at + 1600 <= samples.size(); at += 1600) {
        // Only windows of steady tone: every hundredth of a second in them is at -30 dBFS.
        bool steady = true;
        int crossings = 0;
        for (std::size_t part = at; part < at + 1600; part += 160) {
            double sum = 0;
            for (std::size_t i = part; i < part + 160; ++i) sum += (samples[i] / 32768.0) * (samples[i] / 32768.0);
            steady = steady && std::abs(10 * std::log10(sum / 160 + 1e-12) + 30) < 0.5;
        }
        for (std::size_t i = at + 1; i < at + 1600; ++i)
            if ((samples[i - 1] < 0) != (samples[i] < 0)) ++crossings;
        if (!steady) continue;
        ++toneWindows;
        EXPECT_NEAR(crossings, 80, 2) << "window at sample " << at;
    }
    EXPECT_GE(toneWindows, 5u);
}

TEST_F(AudioCaptureTest, RemovingTheSourceEndsTheCaptureWithTheChangeFailure) {
    auto collected = collecting(capture->start());
    ASSERT_TRUE(recordingOpens());
    server->feed(silence(0.4));
    ASSERT_TRUE(driveUntil([&] { return collected->chunks.size() >= 3; }));

    ASSERT_EQ(server->unplug(), 0);
    ASSERT_TRUE(driveUntil([&] { return collected->ending != "running"; })) << "the capture did not notice";
    EXPECT_EQ(collected->ending, SpeechTexts::microphoneChanged);
    EXPECT_EQ(failuresSeen(), std::vector<std::string>{std::string(SpeechTexts::microphoneChanged)});
    EXPECT_FALSE(capture->isCapturing());
    EXPECT_GE(collected->chunks.size(), 3u) << "chunks from before the failure stay with the consumer";
}

TEST_F(AudioCaptureTest, ChangingTheDefaultSourceEndsTheCaptureWithTheChangeFailure) {
    ASSERT_EQ(server->pactl("load-module module-null-sink sink_name=other_sink"), 0);
    auto collected = collecting(capture->start());
    ASSERT_TRUE(recordingOpens());
    server->feed(silence(0.2));
    ASSERT_TRUE(driveUntil([&] { return !collected->chunks.empty(); }));

    ASSERT_EQ(server->pactl("set-default-source other_sink.monitor"), 0);
    ASSERT_TRUE(driveUntil([&] { return collected->ending != "running"; })) << "the capture did not notice";
    EXPECT_EQ(collected->ending, SpeechTexts::microphoneChanged);
    EXPECT_EQ(failuresSeen(), std::vector<std::string>{std::string(SpeechTexts::microphoneChanged)});
    EXPECT_FALSE(capture->isCapturing());
}

TEST_F(AudioCaptureTest, ASecondStartReplacesTheFirstAndStopEndsNormally) {
    capture->stop();  // never started: nothing happens
    auto first = collecting(capture->start());
    ASSERT_TRUE(recordingOpens());
    server->feed(silence(0.2));
    ASSERT_TRUE(driveUntil([&] { return !first->chunks.empty(); }));
    auto second = collecting(capture->start());
    ASSERT_TRUE(recordingOpens());
    server->feed(silence(0.2));
    ASSERT_TRUE(driveUntil([&] { return first->ending != "running" && !second->chunks.empty(); }));
    EXPECT_EQ(first->ending, "finished");

    // Exactly one recording stream is left on the server.
    const auto outputs = server->pactlOutput("list short source-outputs");
    EXPECT_EQ(std::count(outputs.begin(), outputs.end(), '\n'), 1) << outputs;

    capture->stop();
    capture->stop();
    ASSERT_TRUE(driveUntil([&] { return second->ending != "running"; }));
    EXPECT_EQ(second->ending, "finished");
    EXPECT_TRUE(failuresSeen().empty());
    EXPECT_FALSE(capture->isCapturing());
}

TEST_F(AudioCaptureTest, AConsumerThatFallsBehindEndsTheStreamButLevelsGoOn) {
    auto stream = capture->start();
    ASSERT_TRUE(recordingOpens());
    // Nobody reads the stream while more audio than it holds arrives: second by second, each
    // once the capture has taken the one before, since the server keeps only a few seconds for
    // a recording stream and drops what it cannot hand on.
    double heard = 0;
    const auto secondsReported = [&] {
        std::lock_guard lock(mutex);
        double seconds = 0;
        for (const auto& report : reports) seconds += report.seconds;
        return seconds;
    };
    for (int second = 0; second < static_cast<int>(chunkStreamSeconds) + 5 && failuresSeen().empty(); ++second) {
        server->feed(tone(1.0));
        heard += 1;
        ASSERT_TRUE(driveUntil([&] { return secondsReported() > heard - 0.1 || !failuresSeen().empty(); }));
    }
    ASSERT_FALSE(failuresSeen().empty()) << "the stream never filled up";
    EXPECT_EQ(failuresSeen(), std::vector<std::string>{std::string(SpeechTexts::captureFellBehind)});

    const auto reportsAtFailure = reportCount();
    server->feed(tone(1.0));
    ASSERT_TRUE(driveUntil([&] { return reportCount() > reportsAtFailure + 3; })) << "levels stopped with the failure";
    EXPECT_EQ(failuresSeen().size(), 1u);

    // The consumer still gets every chunk that was waiting, then the failure.
    auto collected = collecting(stream);
    ASSERT_TRUE(driveUntil([&] { return collected->ending != "running"; }));
    // Bounded by the audio held, gathered into tenths of a second.
    const double held = static_cast<double>(collected->samples()) / 16000;
    EXPECT_LE(held, chunkStreamSeconds);
    EXPECT_GE(held, chunkStreamSeconds - 0.2);
    for (const auto& chunk : collected->chunks) EXPECT_GE(chunk.size(), ChunkGatherer::chunkBytes);
    EXPECT_EQ(collected->ending, SpeechTexts::captureFellBehind);
    EXPECT_TRUE(capture->isCapturing()) << "the owner stops the capture, not the failure";
    capture->stop();
}

// A resampler that fails on the first buffer, as a broken converter would.
class FailingResampler : public Resampler {
public:
    std::optional<std::size_t> process(std::span<const float>, std::span<float>) override {
        throw AudioConversionError("test", 7, "the filter lost its state");
    }
    std::optional<std::size_t> flush(std::span<float>) override { return 0; }
};

TEST_F(AudioCaptureTest, AConversionFailureEndsTheStreamWithTheProcessingSentence) {
    capture = std::make_unique<AudioCapture>(executor, log,
                                             [](double, double) { return std::make_unique<FailingResampler>(); });
    capture->onFailure = [this](const std::string& message) {
        std::lock_guard lock(mutex);
        failures.push_back(message);
    };
    auto collected = collecting(capture->start());
    ASSERT_TRUE(recordingOpens());
    server->feed(silence(0.2));
    // The stream ends first, then onFailure is called, both on the capture's thread.
    ASSERT_TRUE(driveUntil([&] { return collected->ending != "running" && !failuresSeen().empty(); }));

    // The user reads a sentence; the converter's own words are for the log.
    EXPECT_EQ(collected->ending, SpeechTexts::microphoneAudioNotProcessed);
    EXPECT_EQ(failuresSeen(), std::vector<std::string>{std::string(SpeechTexts::microphoneAudioNotProcessed)});
    const auto errors = errorsLogged();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("the filter lost its state"), std::string::npos) << errors[0];
    EXPECT_TRUE(capture->isCapturing()) << "the owner stops the capture, not the failure";
}

TEST_F(AudioCaptureTest, ASoundServerThatDiesEndsTheCaptureWithTheSoundServerSentence) {
    auto collected = collecting(capture->start());
    ASSERT_TRUE(recordingOpens());
    server->feed(silence(0.2));
    ASSERT_TRUE(driveUntil([&] { return !collected->chunks.empty(); }));

    server->crash();
    ASSERT_TRUE(driveUntil([&] { return collected->ending != "running"; })) << "the capture did not notice";
    EXPECT_EQ(collected->ending, SpeechTexts::soundServerStopped);
    EXPECT_EQ(failuresSeen(), std::vector<std::string>{std::string(SpeechTexts::soundServerStopped)});
    EXPECT_FALSE(capture->isCapturing());
    // What the server library said stays in the log.
    const auto errors = errorsLogged();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Connection terminated"), std::string::npos) << errors[0];
}

TEST_F(AudioCaptureTest, AFrozenServerHoldsUpNoCallAndEndsTheCaptureWithTheSoundServerSentence) {
    server->freeze();
    ChunkStream stream;
    EXPECT_LT(test::timeOf([&] { stream = capture->start(); }, *server), 200ms);
    ASSERT_TRUE(stream);
    EXPECT_TRUE(capture->isCapturing());
    auto collected = collecting(stream);

    // Nothing answers: after the server's time the capture gives up by itself.
    ASSERT_TRUE(driveUntil([&] { return collected->ending != "running"; }, AudioCapture::serverTimeout + 5s));
    EXPECT_EQ(collected->ending, SpeechTexts::soundServerStopped);
    EXPECT_EQ(failuresSeen(), std::vector<std::string>{std::string(SpeechTexts::soundServerStopped)});
    EXPECT_FALSE(capture->isCapturing());
    server->thaw();
}

TEST_F(AudioCaptureTest, ACaptureOnAFrozenServerStopsAndGoesAwayAtOnce) {
    server->freeze();
    ChunkStream first;
    EXPECT_LT(test::timeOf([&] { first = capture->start(); }, *server), 200ms);
    EXPECT_LT(test::timeOf([&] { capture->stop(); }, *server), 200ms);
    EXPECT_TRUE(first->isEnded());
    auto collected = collecting(first);
    EXPECT_EQ(collected->ending, "finished");

    ChunkStream second;
    EXPECT_LT(test::timeOf([&] { second = capture->start(); }, *server), 200ms);
    EXPECT_LT(test::timeOf([&] { capture.reset(); }, *server), 200ms);
    EXPECT_TRUE(second->isEnded());
    executor.runUntilIdle();
    EXPECT_TRUE(failuresSeen().empty());

    // Back on its feet, the server finds both connections closed: its only client is the pactl
    // that asks.
    server->thaw();
    auto clients = [&] {
        const auto list = server->pactlOutput("list short clients");
        return std::count(list.begin(), list.end(), '\n');
    };
    EXPECT_TRUE(driveUntil([&] { return clients() == 1; })) << server->pactlOutput("list short clients");
    EXPECT_EQ(server->pactlOutput("list short source-outputs"), "");
}

TEST(AudioCaptureWithoutServer, FindsNoMicrophone) {
    const auto folder = std::filesystem::temp_directory_path() / "ovrin-no-pulse";
    ::setenv("PULSE_SERVER", ("unix:" + (folder / "missing").string()).c_str(), 1);
    // Known as soon as the monitor exists: nothing to wait for.
    EXPECT_EQ(SoundServerMonitor().answer(), SoundServerMonitor::Answer::unavailable);

    ManualExecutor executor;
    AudioCapture capture(executor);
    std::vector<std::string> failures;
    capture.onFailure = [&](const std::string& message) { failures.push_back(message); };
    auto collected = std::make_shared<Collected>();
    spawn(executor, collect(capture.start(), collected));
    ASSERT_TRUE(test::driveUntil(executor, [&] { return collected->ending != "running"; }));
    EXPECT_EQ(collected->ending, SpeechTexts::noMicrophone);
    EXPECT_EQ(failures, std::vector<std::string>{std::string(SpeechTexts::noMicrophone)});
    EXPECT_FALSE(capture.isCapturing());
    capture.stop();
}

}  // namespace
