// A long dictation without pauses: flite sentences joined by gaps too short for the decoder's
// voice activity detection to end the utterance (0.2 s, where it waits for 0.5 s), repeated to
// 20 minutes (or the minutes given as the first argument). It measures:
//
//   - the time per partial result in the first and the last two minutes, with the decoder fed as
//     fast as it decodes: the wall and processor time of the window over its partial results, and
//     the processor time per second of audio in the same windows; all should stay flat;
//   - the stretches of speech the decoder heard (final results: one when nothing ends the
//     utterance early) and the word error rate of the whole text;
//   - the peak resident memory of `ovrin transcribe --no-cleanup` on the recording, as a separate
//     process (OVRIN_BINARY names the program; else the one of this build).
//
// Goals: peak memory at most 150 MB; the last minutes' time per partial within noise of the
// first minutes'.
#include "support/DriveExecutor.h"
#include "support/SpeechSamples.h"

#include "core/async/ManualExecutor.h"
#include "core/async/Spawn.h"
#include "core/speech/WavFile.h"
#include "core/speech/WordErrorRate.h"
#include "platform/sphinx/PocketSphinxRecognizer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>

using namespace ovrin;
using namespace ovrin::async;
using namespace ovrin::platform;
using namespace std::chrono_literals;

extern char** environ;

namespace {

namespace fs = std::filesystem;

double cpuTime() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

constexpr double rate = 16000;
constexpr double gapSeconds = 0.2;
constexpr double windowSeconds = 120;

const std::vector<std::string> sentences = {
    "Please send the report before noon tomorrow.",
    "I think I will call you tomorrow morning.",
    "We need more time to finish the project.",
    "The meeting has been moved to Thursday afternoon.",
    "Can you book a table for four people at seven?",
    "She left her keys on the kitchen table again.",
    "Remember to water the plants while I am away.",
    "The train to the city leaves every twenty minutes.",
    "Our new office is close to the river.",
    "He wants to read the letter before dinner.",
    "The children played in the garden all afternoon.",
    "Send me the numbers when you have them.",
};

// A sentence without the silence flite puts around it.
std::vector<std::int16_t> trimmed(std::vector<std::int16_t> samples) {
    auto loud = [](std::int16_t s) { return std::abs(static_cast<int>(s)) > 200; };
    const auto first = std::find_if(samples.begin(), samples.end(), loud);
    const auto last = std::find_if(samples.rbegin(), samples.rend(), loud).base();
    if (first >= last) return {};
    return {first, last};
}

struct Recording {
    std::vector<std::int16_t> samples;
    std::string reference;
};

// Sentences back to back with short gaps, over a faint noise floor as a microphone has.
Recording pauseFree(double minutes, const fs::path& folder) {
    std::vector<std::vector<std::int16_t>> spoken;
    for (const auto& sentence : sentences) spoken.push_back(trimmed(test::speak(sentence, folder)));
    Recording recording;
    const auto total = static_cast<std::size_t>(minutes * 60 * rate);
    const auto gap = static_cast<std::size_t>(gapSeconds * rate);
    for (std::size_t i = 0; recording.samples.size() < total; ++i) {
        const auto& next = spoken[i % spoken.size()];
        recording.samples.insert(recording.samples.end(), next.begin(), next.end());
        recording.samples.insert(recording.samples.end(), gap, 0);
        recording.reference += (recording.reference.empty() ? "" : " ") + sentences[i % sentences.size()];
    }
    std::mt19937 noise(15);
    std::uniform_int_distribution<int> floor(-24, 24);
    for (auto& sample : recording.samples)
        sample = static_cast<std::int16_t>(std::clamp(sample + floor(noise), -32768, 32767));
    return recording;
}

void writeWav(const fs::path& path, const std::vector<std::int16_t>& samples) {
    const std::string_view pcm(reinterpret_cast<const char*>(samples.data()), samples.size() * 2);
    std::ofstream(path, std::ios::binary) << wavFileOf(pcm);
}

struct Arrival {
    double seconds;         // since decoding started
    double cpuSeconds;      // of the process (nearly all of it the decoding thread), since then
    std::uint64_t decoded;  // samples decoded when it arrived
    bool isFinal;
};

Task<void> analyze(std::shared_ptr<SpeechAnalyzer> analyzer, SpeechInput input) {
    co_await analyzer->prepareToAnalyze(SpeechAudioFormat{});
    co_await analyzer->analyzeSequence(input);
    co_await analyzer->finalizeAndFinishThroughEndOfInput();
}

struct Decoded {
    std::vector<Arrival> arrivals;
    std::string text;
    std::uint64_t seams = 0;
};

// The live recognizer on the whole recording, fed at most five seconds ahead of the decoder, as
// `ovrin transcribe` feeds it.
Decoded decode(const std::vector<std::int16_t>& samples) {
    auto progress = std::make_shared<DecodingProgress>();
    PocketSphinxRecognizer recognizer(PocketSphinxModel::debianEnglish(), progress);
    ManualExecutor executor;
    auto analyzer = recognizer.makeAnalyzer("en-US");
    auto input = Channel<SpeechAudioBuffer>::make(std::numeric_limits<std::size_t>::max());
    Decoded decoded;
    std::chrono::steady_clock::time_point start;
    double cpuStart = 0;
    auto watch = [&](RecognitionResults results) -> Task<void> {
        while (auto result = co_await results->next()) {
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            decoded.arrivals.push_back({seconds, cpuTime() - cpuStart, progress->decoded(), result->isFinal});
            if (result->isFinal) decoded.text += (decoded.text.empty() ? "" : " ") + result->text;
        }
    };
    start = std::chrono::steady_clock::now();
    cpuStart = cpuTime();
    auto watching = spawn(executor, watch(analyzer->results()));
    auto analysis = spawn(executor, analyze(analyzer, input));
    constexpr std::size_t chunk = 1600;
    for (std::size_t at = 0; at < samples.size(); at += chunk) {
        test::driveUntil(
            executor, [&] { return at < progress->decoded() + 5 * 16000; }, 60s);
        const auto count = std::min(chunk, samples.size() - at);
        input->send({test::bytesOf(samples, at, count), count});
    }
    input->finish();
    test::driveUntil(
        executor, [&] { return watching.isDone() && analysis.isDone(); }, 600s);
    decoded.seams = progress->seams();
    return decoded;
}

// The partial results whose audio lies in [from, to) seconds: the wall and processor time from
// the first to the last of them, per partial result and per second of audio.
void reportWindow(const char* name, const Decoded& decoded, double from, double to) {
    std::size_t partials = 0;
    const Arrival* first = nullptr;
    const Arrival* last = nullptr;
    for (const auto& arrival : decoded.arrivals) {
        const double at = static_cast<double>(arrival.decoded) / rate;
        if (arrival.isFinal || at < from || at >= to) continue;
        if (partials++ == 0) first = &arrival;
        last = &arrival;
    }
    if (partials < 2) {
        std::printf("  %-28s too few partial results (%zu)\n", name, partials);
        return;
    }
    const double wall = last->seconds - first->seconds;
    const double cpu = last->cpuSeconds - first->cpuSeconds;
    const double audio = static_cast<double>(last->decoded - first->decoded) / rate;
    const auto intervals = static_cast<double>(partials - 1);
    std::printf("  %-28s %5zu partials: %5.2f ms per partial (%5.2f ms processor), %5.1f ms processor per second "
                "of audio\n",
                name, partials, 1000 * wall / intervals, 1000 * cpu / intervals, 1000 * cpu / audio);
}

fs::path ovrinBinary() {
    if (const char* configured = std::getenv("OVRIN_BINARY")) return configured;
    return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "src" / "app" / "ovrin";
}

// `ovrin transcribe --no-cleanup` on the file: its peak resident memory in MB and its wall time.
std::optional<std::pair<double, double>> transcribeCommand(const fs::path& wav) {
    const auto binary = ovrinBinary();
    if (!fs::exists(binary)) {
        std::fprintf(stderr, "no ovrin program at %s; set OVRIN_BINARY\n", binary.c_str());
        return std::nullopt;
    }
    std::string program = binary.string(), command = "transcribe", file = wav.string(), option = "--no-cleanup";
    char* argv[] = {program.data(), command.data(), file.data(), option.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return std::nullopt;
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return std::pair{static_cast<double>(usage.ru_maxrss) / 1024.0, seconds};
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const double minutes = argc > 1 ? std::atof(argv[1]) : 20;
    if (!(minutes >= 5)) {
        std::fprintf(stderr, "bench_long_dictation: give at least 5 minutes\n");
        return 2;
    }
    const fs::path folder = fs::temp_directory_path() / ("ovrin-long-dictation-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    int status = 0;
    try {
        const auto recording = pauseFree(minutes, folder);
        const double seconds = static_cast<double>(recording.samples.size()) / rate;
        std::printf("== %.1f minutes of speech with %.1f s gaps\n", seconds / 60, gapSeconds);

        const auto decoded = decode(recording.samples);
        std::size_t finals = 0;
        for (const auto& arrival : decoded.arrivals) finals += arrival.isFinal ? 1 : 0;
        const auto errors = WordErrorRate::count(recording.reference, decoded.text);
        std::printf("  stretches of speech heard    %zu (final results), cut into %llu more utterances\n", finals,
                    static_cast<unsigned long long>(decoded.seams));
        std::printf("  word error rate              %.1f %% (%zu errors in %zu words)\n", errors.percent(),
                    errors.errors, errors.referenceWords);
        std::printf("  decoding time                %.1f s (real-time factor %.3f)\n",
                    decoded.arrivals.empty() ? 0.0 : decoded.arrivals.back().seconds,
                    decoded.arrivals.empty() ? 0.0 : decoded.arrivals.back().seconds / seconds);
        reportWindow("first two minutes", decoded, 0, windowSeconds);
        reportWindow("last two minutes", decoded, seconds - windowSeconds, seconds);

        const auto wav = folder / "long-dictation.wav";
        writeWav(wav, recording.samples);
        if (const auto command = transcribeCommand(wav))
            std::printf("  ovrin transcribe             peak %.0f MB resident, %.1f s\n", command->first,
                        command->second);
        else status = 1;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_long_dictation: %s\n", error.what());
        status = 1;
    }
    fs::remove_all(folder);
    return status;
}
