// The text inserter against a real GTK entry on Xvfb, AT-SPI round trips included: how long the
// capture at the key press takes, how long insert takes up to the posted paste, and how long
// until the pasted text shows in the field.

#include "platform/atspi/FixtureProcess.h"
#include "support/AccessibilityBus.h"
#include "support/DesktopProgram.h"
#include "support/DesktopSession.h"
#include "support/QtEventLoop.h"

#include "core/async/Spawn.h"
#include "core/log/RecordingLog.h"
#include "platform/async/QtExecutor.h"
#include "platform/atspi/AtspiReader.h"
#include "platform/clipboard/X11Clipboard.h"
#include "platform/dictation/LiveDictationDependencies.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

namespace {

using namespace ovrin;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Members are built in declaration order: the session, then the accessibility bus, then the Qt
// application. The constructor then waits for the accessibility registry before any AT-SPI read is
// made.
struct Desktop {
    test::DesktopSession session;
    test::AccessibilityBus accessibilityBus;
    std::unique_ptr<QGuiApplication> application = test::makeGuiApplication();

    Desktop() { test::waitForAccessibilityRegistry(); }
};

// Spawns the task on the executor and spins the Qt event loop until it is done, with a limit of 10
// s, then returns its value.
template <typename T>
T await(async::Executor& executor, async::Task<T> task) {
    auto handle = async::spawn(executor, std::move(task));
    test::spinEventLoopUntil([&] { return handle.isDone(); }, 10s);
    return handle.get();
}

double milliseconds(Clock::duration duration) { return std::chrono::duration<double, std::milli>(duration).count(); }

// Takes the upper middle value when the count is even, so for four sorted values it returns index
// 2. The vector must not be empty.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void BM_CaptureInsertVisible(benchmark::State& state) {
    // Static, so the X session and accessibility bus are made once and shared by every run of the
    // benchmark.
    static Desktop desktop;
    platform::QtExecutor executor;
    auto log = std::make_shared<RecordingLog>();
    test::FixtureProcess fields({"/usr/bin/python3", OVRIN_GTK_FIELDS_FIXTURE}, {},
                                desktop.session.folder() / "gtk.log");
    fields.waitForLine("ready");
    // Activates the fixture's window before focusing the entry, so the entry is the focused field
    // that capture and AT-SPI see.
    std::system("xdotool search --sync --name 'Ovrin GTK fields' windowactivate --sync > /dev/null 2>&1");
    fields.command(R"({"do": "focus", "field": "entry"})");
    auto shortcuts = platform::liveShortcutMonitor(executor, log);
    auto insertion = platform::liveTextInsertion(executor, shortcuts, std::make_shared<platform::X11Clipboard>(), log);
    platform::AtspiReader reader;

    std::vector<double> captures, inserts, visible;
    int round = 0;
    for (auto _ : state) {
        // Resetting the field and waiting for it to read empty are kept out of the timed part.
        state.PauseTiming();
        insertion->cancelLearning();
        fields.command(R"({"do": "text", "field": "entry", "text": ""})");
        const std::string text = "dictated text number " + std::to_string(++round);
        // The field must be empty, as read over AT-SPI, before the capture is timed.
        for (int attempt = 0; attempt < 200; ++attempt) {
            // Reads the field up to 200 times; if it never reads empty, timing goes ahead anyway.
            auto field = await(executor, reader.focusedField(fields.pid()));
            if (field && field->text == "") break;
        }
        state.ResumeTiming();

        // Three timestamps split each round into capture, insert up to the posted paste, and the
        // wait until the text shows.
        const auto start = Clock::now();
        const auto target = await(executor, insertion->capture());
        const auto captured = Clock::now();
        // The callback always answers false and the last argument is left empty. A returned
        // message means the insert failed.
        const auto message = await(executor, insertion->insert(text, target, [] { return false; }, {}));
        const auto posted = Clock::now();
        // A failure ends the loop, so the counters cover only the rounds that finished.
        if (message) {
            state.SkipWithError(message->c_str());
            break;
        }
        Clock::time_point shown;
        // Polls the field over AT-SPI up to 1000 times until it holds exactly the dictated text.
        for (int attempt = 0; attempt < 1000; ++attempt) {
            auto field = await(executor, reader.focusedField(fields.pid()));
            if (field && field->text == text) {
                shown = Clock::now();
                break;
            }
        }
        captures.push_back(milliseconds(captured - start));
        inserts.push_back(milliseconds(posted - captured));
        visible.push_back(milliseconds(shown - posted));
    }
    insertion->cancelLearning();
    // Returns without counters when no round finished, because median and max_element need a
    // non-empty vector.
    if (captures.empty()) return;
    state.counters["capture_ms"] = median(captures);
    state.counters["capture_max_ms"] = *std::max_element(captures.begin(), captures.end());
    state.counters["insert_to_posted_ms"] = median(inserts);
    state.counters["insert_max_ms"] = *std::max_element(inserts.begin(), inserts.end());
    state.counters["posted_to_visible_ms"] = median(visible);
}
BENCHMARK(BM_CaptureInsertVisible)->Iterations(30)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
