// Audio and speech: what capture costs per second of microphone audio, how fast the recognizer
// decodes and what small device buffers cost it, how long the final text takes once the recording ends, and how much memory
// `ovrin transcribe` needs. Goals: conversion and levels under 2 ms per second of 48 kHz audio;
// real-time factor under 0.15 on one core; finalization under 30 ms; peak memory under 150 MB.
#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "core/speech/AudioLevel.h"
#include "core/speech/LocalSpeech.h"
#include "core/speech/PCMEncoder.h"
#include "core/speech/WavFile.h"
#include "platform/pulse/SoxrResampler.h"
#include "platform/sphinx/PocketSphinxRecognizer.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <numbers>

using namespace ovrin;
using namespace ovrin::async;
using namespace std::chrono_literals;

extern char** environ;

namespace {

const std::filesystem::path testData = "/usr/share/pocketsphinx/test/data";

std::vector<std::int16_t> readRaw(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    const std::string bytes(std::istreambuf_iterator<char>(in), {});
    std::vector<std::int16_t> samples(bytes.size() / 2);
    std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
    return samples;
}

// Real recorded speech with pauses, repeated to `seconds`.
std::vector<std::int16_t> speech(double seconds) {
    std::vector<std::int16_t> one;
    for (const char* name : {"goforward.raw", "something.raw", "numbers.raw"}) {
        const auto part = readRaw(testData / name);
        one.insert(one.end(), part.begin(), part.end());
        one.insert(one.end(), 8000, 0);
    }
    std::vector<std::int16_t> all;
    while (all.size() < static_cast<std::size_t>(seconds * 16000)) all.insert(all.end(), one.begin(), one.end());
    all.resize(static_cast<std::size_t>(seconds * 16000));
    return all;
}

AudioChunk chunkOf(const std::vector<std::int16_t>& samples, std::size_t from, std::size_t count) {
    AudioChunk chunk(count * 2, '\0');
    std::memcpy(chunk.data(), samples.data() + from, count * 2);
    return chunk;
}

template <typename Done>
void driveUntil(ManualExecutor& executor, Done done) {
    while (true) {
        executor.runUntilIdle();
        if (done()) return;
        executor.waitForWork(5ms);
    }
}

// A session of `recognizer` with its decoder loaded.
std::shared_ptr<SpeechAnalyzer> loadedAnalyzer(platform::PocketSphinxRecognizer& recognizer, ManualExecutor& executor) {
    auto analyzer = recognizer.makeAnalyzer("en-US");
    auto prepare = [](std::shared_ptr<SpeechAnalyzer> a) -> Task<void> {
        const SpeechAudioFormat format;
        co_await a->prepareToAnalyze(format);
    };
    auto loaded = spawn(executor, prepare(analyzer));
    driveUntil(executor, [&] { return loaded.isDone(); });
    return analyzer;
}

Task<void> analyzeToTheEnd(std::shared_ptr<SpeechAnalyzer> analyzer, SpeechInput input) {
    co_await analyzer->analyzeSequence(input);
    co_await analyzer->finalizeAndFinishThroughEndOfInput();
}

// One second of 48 kHz stereo microphone audio, as 4096-frame buffers: conversion to chunks
// and the four levels of each.
void CaptureConversionAndLevels_PerSecondOf48kHz(benchmark::State& state) {
    PCMEncoder encoder({48000, 2, CaptureFormat::Sample::float32}, platform::SoxrResampler::factory());
    std::vector<float> second(48000 * 2);
    for (std::size_t i = 0; i < 48000; ++i)
        second[2 * i] = second[2 * i + 1] =
            static_cast<float>(0.3 * std::sin(2 * std::numbers::pi * 440 * static_cast<double>(i) / 48000));
    for (auto _ : state) {
        for (std::size_t frame = 0; frame < 48000; frame += 4096) {
            const std::size_t frames = std::min<std::size_t>(4096, 48000 - frame);
            auto chunk = encoder.encode(std::as_bytes(std::span<const float>(second.data() + 2 * frame, 2 * frames)));
            auto levels = AudioLevel::levels(chunk, 4);
            benchmark::DoNotOptimize(levels);
        }
    }
}
BENCHMARK(CaptureConversionAndLevels_PerSecondOf48kHz)->Unit(benchmark::kMillisecond);

// The decoder on 30 seconds of recorded speech, from the first buffer to the final results.
// Process CPU time counts the decoding thread; the real-time factor is wall time per second of
// audio.
void RecognizerRealTimeFactor_30Seconds(benchmark::State& state) {
    const auto audio = speech(30);
    auto recognizer = std::make_shared<platform::PocketSphinxRecognizer>();
    ManualExecutor executor;
    for (auto _ : state) {
        state.PauseTiming();
        auto analyzer = loadedAnalyzer(*recognizer, executor);
        auto input = Channel<SpeechAudioBuffer>::make(std::numeric_limits<std::size_t>::max());
        state.ResumeTiming();

        const auto start = std::chrono::steady_clock::now();
        for (std::size_t at = 0; at < audio.size(); at += 1365) {
            const auto count = std::min<std::size_t>(1365, audio.size() - at);
            input->send({chunkOf(audio, at, count), count});
        }
        input->finish();
        auto collect = [](RecognitionResults results) -> Task<std::size_t> {
            std::size_t count = 0;
            while (co_await results->next()) ++count;
            co_return count;
        };
        auto results = spawn(executor, collect(analyzer->results()));
        auto analysis = spawn(executor, analyzeToTheEnd(analyzer, input));
        driveUntil(executor, [&] { return analysis.isDone() && results.isDone(); });
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.counters["real_time_factor"] = seconds / 30.0;
        benchmark::DoNotOptimize(results.get());
    }
}
BENCHMARK(RecognizerRealTimeFactor_30Seconds)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

// CPU seconds this process has used so far, all threads.
double processCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The decoder fed 30 seconds of recorded speech in buffers as long as a device's (20 ms is
// PipeWire's period, 100 ms what the capture gathers them into): CPU per second of audio and
// partial results per second of audio.
void RecognizerCostByBuffer(benchmark::State& state) {
    const auto audio = speech(30);
    const auto bufferSamples = static_cast<std::size_t>(state.range(0) * 16);
    auto recognizer = std::make_shared<platform::PocketSphinxRecognizer>();
    ManualExecutor executor;
    double cpu = 0;
    std::size_t partials = 0;
    int runs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto analyzer = loadedAnalyzer(*recognizer, executor);
        auto input = Channel<SpeechAudioBuffer>::make(std::numeric_limits<std::size_t>::max());
        state.ResumeTiming();

        const double cpuBefore = processCpuSeconds();
        for (std::size_t at = 0; at < audio.size(); at += bufferSamples) {
            const auto count = std::min(bufferSamples, audio.size() - at);
            input->send({chunkOf(audio, at, count), count});
        }
        input->finish();
        auto countPartials = [](RecognitionResults results) -> Task<std::size_t> {
            std::size_t count = 0;
            while (auto result = co_await results->next())
                if (!result->isFinal) ++count;
            co_return count;
        };
        auto results = spawn(executor, countPartials(analyzer->results()));
        auto analysis = spawn(executor, analyzeToTheEnd(analyzer, input));
        driveUntil(executor, [&] { return analysis.isDone() && results.isDone(); });
        cpu += processCpuSeconds() - cpuBefore;
        partials += results.get();
        ++runs;
    }
    state.counters["cpu_ms_per_audio_second"] = cpu * 1000 / (30.0 * runs);
    state.counters["partials_per_audio_second"] = static_cast<double>(partials) / (30.0 * runs);
}
BENCHMARK(RecognizerCostByBuffer)->Arg(20)->Arg(100)->ArgName("buffer_ms")->Unit(benchmark::kMillisecond)->Iterations(3);

// A 10-second dictation through the speech component: once the recognizer has caught up with
// the audio, as it does while someone speaks, the time from the end of the chunk stream to the
// final text.
void FinalizationLatency_10SecondRecording(benchmark::State& state) {
    // Ends in the middle of speech, so finishing has a stretch of speech to settle.
    auto audio = speech(10);
    const auto tail = readRaw(testData / "goforward.raw");
    audio.insert(audio.end(), tail.begin(), tail.begin() + static_cast<std::ptrdiff_t>(tail.size() / 2));
    auto progress = std::make_shared<platform::DecodingProgress>();
    auto recognizer =
        std::make_shared<platform::PocketSphinxRecognizer>(platform::PocketSphinxModel::debianEnglish(), progress);
    ManualExecutor executor;
    for (auto _ : state) {
        LocalSpeech speech(recognizer);
        auto chunks = Channel<AudioChunk>::make(1000);
        auto prepare = [&]() -> Task<void> {
            const std::string locale = "en-US";
            SpeechTranscribing::StatusHandler onStatus;
            SpeechTranscribing::PartialHandler onPartial;
            SpeechTranscribing::ReadyHandler onReady;
            co_await speech.prepare(locale, onStatus, onPartial, onReady);
        };
        auto prepared = spawn(executor, prepare());
        driveUntil(executor, [&] { return prepared.isDone(); });
        auto text = spawn(executor, speech.transcribe(chunks));
        // Fed as a microphone would, never far ahead of the decoder.
        const auto before = progress->decoded();
        for (std::size_t at = 0; at < audio.size(); at += 1365) {
            driveUntil(executor, [&] { return text.isDone() || before + at - progress->decoded() < 16000; });
            chunks->send(chunkOf(audio, at, std::min<std::size_t>(1365, audio.size() - at)));
        }
        driveUntil(executor, [&] { return text.isDone() || progress->decoded() == before + audio.size(); });
        if (text.isDone()) {
            state.SkipWithError("the transcription ended early");
            break;
        }

        const auto start = std::chrono::steady_clock::now();
        chunks->finish();
        driveUntil(executor, [&] { return text.isDone(); });
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(text.get());
        auto cancel = spawn(executor, speech.cancel());
        driveUntil(executor, [&] { return cancel.isDone(); });
    }
}
BENCHMARK(FinalizationLatency_10SecondRecording)->Unit(benchmark::kMillisecond)->Iterations(10)->UseManualTime();

// `ovrin transcribe` on 30 seconds of speech, as a separate process: its peak resident memory.
void TranscribeCommandPeakMemory_30Seconds(benchmark::State& state) {
    const char* configured = std::getenv("OVRIN_BINARY");
    const auto binary = configured
        ? std::filesystem::path(configured)
        : std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() / "src" / "app" / "ovrin";
    if (!std::filesystem::exists(binary)) {
        state.SkipWithError(("no ovrin program at " + binary.string() + "; set OVRIN_BINARY").c_str());
        return;
    }
    const auto wav = std::filesystem::temp_directory_path() / "ovrin-bench-30s.wav";
    {
        const auto audio = speech(30);
        const std::string_view pcm(reinterpret_cast<const char*>(audio.data()), audio.size() * 2);
        std::ofstream(wav, std::ios::binary) << wavFileOf(pcm);
    }
    for (auto _ : state) {
        std::string program = binary.string(), command = "transcribe", file = wav.string(), option = "--no-cleanup";
        char* argv[] = {program.data(), command.data(), file.data(), option.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        if (posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ) != 0) {
            state.SkipWithError("could not run ovrin");
            break;
        }
        posix_spawn_file_actions_destroy(&actions);
        int status = 0;
        rusage usage{};
        wait4(pid, &status, 0, &usage);
        state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("ovrin failed");
    }
    std::filesystem::remove(wav);
}
BENCHMARK(TranscribeCommandPeakMemory_30Seconds)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
