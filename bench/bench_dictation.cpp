// The whole program as a user meets it, on a desktop of the benchmark's own: how long after the
// dictation key goes up the words show in a GTK field (20 dictations), how much of a core the
// program uses in the minute after a paste and in the minute after that, when nobody dictates,
// and how much memory it keeps with the recognizer loaded.

#include "support/BusyProcesses.h"
#include "support/OvrinOnDesktop.h"

#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

using namespace ovrin;
using namespace std::chrono_literals;
using test::operator+;
using Clock = std::chrono::steady_clock;

struct Setup {
    test::DictationDesktop desktop;
    test::OvrinOnDesktop ovrin{desktop, desktop.session->folder() / "bench"};
    const std::vector<std::int16_t> speech =
        test::readRaw(test::pocketsphinxTestData / "goforward.raw") + test::silence(0.3);
};

Setup& setup() {
    static Setup instance;
    return instance;
}

double percentile(std::vector<double> values, double fraction) {
    std::sort(values.begin(), values.end());
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

// User and system time of `pid` so far, in seconds.
double cpuSeconds(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string content((std::istreambuf_iterator<char>(stat)), {});
    // Fields after the command name, which may hold spaces and ends at the last ')'.
    std::istringstream fields(content.substr(content.rfind(')') + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int index = 3; fields >> field; ++index) {
        if (index == 14) user = std::stoull(field);
        if (index == 15) {
            system = std::stoull(field);
            break;
        }
    }
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// A line of /proc/PID/status in megabytes ("VmRSS", "VmHWM").
double statusMegabytes(pid_t pid, const std::string& key) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind(key + ":", 0) != 0) continue;
        std::istringstream value(line.substr(key.size() + 1));
        double kilobytes = 0;
        value >> kilobytes;
        return kilobytes / 1024.0;
    }
    return 0;
}

// Dictations of the sentence in `buffer`-long device buffers, each timed from the key going up
// to the words in the field; the percentiles go to the state's counters.
void measureReleaseToText(benchmark::State& state, std::chrono::milliseconds buffer) {
    auto& s = setup();
    std::vector<double> latencies;
    for (auto _ : state) {
        if (!s.ovrin.focusField("")) {
            state.SkipWithError("the field could not be focused");
            return;
        }
        const auto released = s.ovrin.dictate(s.speech, {}, buffer);
        // The field is read over its own pipe every millisecond or two.
        const bool landed =
            test::waitUntil([&] { return s.ovrin.fieldText().find("meters") != std::string::npos; }, 30s, 1ms);
        const double taken = std::chrono::duration<double>(Clock::now() - released).count();
        if (!landed) {
            state.SkipWithError(("no text arrived; the field holds: " + s.ovrin.fieldText()).c_str());
            return;
        }
        state.SetIterationTime(taken);
        latencies.push_back(taken * 1000);
        // Let the clipboard lease end before the next key press, as a person's pause does.
        std::this_thread::sleep_for(1500ms);
    }
    state.counters["p50_ms"] = percentile(latencies, 0.5);
    state.counters["p95_ms"] = percentile(latencies, 0.95);
    state.counters["max_ms"] = percentile(latencies, 1.0);
}

void BM_KeyReleaseToTextInField(benchmark::State& state) { measureReleaseToText(state, 100ms); }
BENCHMARK(BM_KeyReleaseToTextInField)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// Sets the nice value of every thread the process has; threads it starts later inherit it.
void niceAllThreads(pid_t pid, int value) {
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task"))
        ::setpriority(PRIO_PROCESS, static_cast<id_t>(std::stoi(task.path().filename().string())), value);
}

// The same on a laptop compiling in the background: four processes as busy as they can be, and
// the microphone delivering 20 ms buffers, PipeWire's period. With an argument of 10 the program
// runs below the desktop's priority (nice 10), as it would if the recognizer were lowered.
void BM_KeyReleaseToTextInField_FourBusyProcesses(benchmark::State& state) {
    const pid_t program = setup().ovrin.program;
    niceAllThreads(program, static_cast<int>(state.range(0)));
    {
        test::BusyProcesses busy(4);
        measureReleaseToText(state, 20ms);
    }
    niceAllThreads(program, 0);
}
BENCHMARK(BM_KeyReleaseToTextInField_FourBusyProcesses)
    ->Arg(0)
    ->Arg(10)
    ->ArgName("nice")
    ->Iterations(20)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A foreground application drawing at 60 frames a second while the user dictates into another
// window, and while nobody dictates: how late its frames start. The recognizer runs at the
// desktop's priority; this is what that costs the application in front.
void BM_ForegroundFramesDuringADictation(benchmark::State& state) {
    auto& s = setup();
    const bool dictating = state.range(0) != 0;
    std::vector<double> lateness;
    for (auto _ : state) {
        std::atomic<bool> running{true};
        std::thread frames([&] {
            auto due = Clock::now();
            while (running) {
                due += std::chrono::microseconds(16667);
                std::this_thread::sleep_until(due);
                lateness.push_back(std::chrono::duration<double, std::milli>(Clock::now() - due).count());
            }
        });
        if (dictating) {
            if (!s.ovrin.focusField("")) state.SkipWithError("the field could not be focused");
            else s.ovrin.dictate(s.speech);
            test::waitUntil([&] { return s.ovrin.fieldText().find("meters") != std::string::npos; }, 15s, 5ms);
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<int>(s.speech.size() / 16)));
        }
        running = false;
        frames.join();
        std::this_thread::sleep_for(1500ms);
    }
    state.counters["frames"] = static_cast<double>(lateness.size());
    state.counters["late_p50_ms"] = percentile(lateness, 0.5);
    state.counters["late_p99_ms"] = percentile(lateness, 0.99);
    state.counters["late_max_ms"] = percentile(lateness, 1.0);
}
BENCHMARK(BM_ForegroundFramesDuringADictation)->Arg(0)->Arg(1)->ArgName("dictating")->Iterations(5)->Unit(benchmark::kSecond);

void BM_IdleProgram(benchmark::State& state) {
    auto& s = setup();
    const pid_t pid = s.ovrin.program;
    const auto cpuPercentOver = [pid](std::chrono::seconds span) {
        const double before = cpuSeconds(pid);
        const auto begin = Clock::now();
        std::this_thread::sleep_for(span);
        const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
        return (cpuSeconds(pid) - before) / seconds * 100;
    };
    for (auto _ : state) {
        // The minute after a paste, while the correction watch reads the field every 0.35 s...
        state.counters["after_paste_cpu_percent_of_core"] = cpuPercentOver(62s);
        // ...and the minute after that, with nothing to do.
        state.counters["idle_cpu_percent_of_core"] = cpuPercentOver(60s);
    }
    state.counters["rss_mb"] = statusMegabytes(pid, "VmRSS");
    state.counters["peak_rss_mb"] = statusMegabytes(pid, "VmHWM");
}
BENCHMARK(BM_IdleProgram)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
