// The dictation key's event path on a real X server (Xvfb): from a key event leaving another
// client to the monitor's onKeyState, and what an idle monitor costs while nothing happens.

#include "support/DesktopSession.h"
#include "support/QtEventLoop.h"

#include "core/shortcut/KeyCodes.h"
#include "core/shortcut/ShortcutMonitor.h"
#include "platform/async/QtExecutor.h"
#include "platform/session/DesktopSessionEvents.h"
#include "platform/x11/LinuxInputSource.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QDBusConnection>
#include <benchmark/benchmark.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <memory>
#include <vector>

namespace {

using namespace ovrin;
using namespace ovrin::platform;
using Clock = std::chrono::steady_clock;

test::DesktopSession& desktop() {
    static test::DesktopSession session;
    return session;
}

struct Listening {
    QtExecutor executor;
    std::unique_ptr<ShortcutMonitor> monitor;
    int keyStates = 0;
    Clock::time_point lastKeyState;

    Listening() {
        desktop();
        test::ensureCoreApplication();
        auto input =
            std::make_shared<LinuxInputSource>(std::make_unique<X11RawInputSource>(), nullptr, [] { return false; });
        auto session = std::make_shared<DesktopSessionEvents>(QDBusConnection(QString()));
        monitor = std::make_unique<ShortcutMonitor>(
            ShortcutMonitor::Parts{&executor, input, session, [] { return KeyboardAccess::allowed; }});
        monitor->onKeyState = [this](bool) {
            ++keyStates;
            lastKeyState = Clock::now();
        };
        monitor->setChoice(ShortcutChoice::rightOption);
        if (!monitor->start()) throw std::runtime_error("the monitor did not start on Xvfb");
    }
};

double cpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// Right Alt pressed and released by another X client, one transition per iteration; the time
// runs from the request leaving that client to the monitor's onKeyState.
void BM_XEventToKeyState(benchmark::State& state) {
    Listening listening;
    auto sender = connectToX(desktop().display());
    const auto rightAlt = static_cast<std::uint8_t>(keys::rightAlt + keys::x11Offset);
    std::vector<double> microseconds;
    bool down = false;
    for (auto _ : state) {
        down = !down;
        const int before = listening.keyStates;
        const auto sent = Clock::now();
        xcb_test_fake_input(sender->get(), down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, rightAlt, XCB_CURRENT_TIME,
                            XCB_WINDOW_NONE, 0, 0, 0);
        xcb_flush(sender->get());
        while (listening.keyStates == before) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const double elapsed = std::chrono::duration<double>(listening.lastKeyState - sent).count();
        state.SetIterationTime(elapsed);
        microseconds.push_back(elapsed * 1e6);
    }
    std::sort(microseconds.begin(), microseconds.end());
    auto at = [&](double quantile) {
        return microseconds[static_cast<std::size_t>(quantile * (microseconds.size() - 1))];
    };
    state.counters["p50_us"] = at(0.5);
    state.counters["p99_us"] = at(0.99);
    state.counters["max_us"] = microseconds.back();
}
BENCHMARK(BM_XEventToKeyState)->UseManualTime()->Iterations(2000)->Unit(benchmark::kMicrosecond);

// Ten seconds of a listening monitor with no input at all: the CPU it spends and how often the
// event loop wakes up for it.
void BM_IdleMonitor(benchmark::State& state) {
    Listening listening;
    int wakeUps = 0;
    QObject::connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, [&] { ++wakeUps; });
    for (auto _ : state) {
        // Let start-up settle before counting.
        test::spinEventLoopUntil([] { return false; }, std::chrono::milliseconds(200));
        wakeUps = 0;
        const double cpuBefore = cpuSeconds();
        QTimer end;
        end.setSingleShot(true);
        QObject::connect(&end, &QTimer::timeout, [] { QCoreApplication::exit(0); });
        end.start(std::chrono::seconds(10));
        QCoreApplication::exec();
        state.counters["cpu_ms"] = (cpuSeconds() - cpuBefore) * 1e3;
        // The one timer that ends the measurement wakes the loop once or twice.
        state.counters["wakeups"] = wakeUps;
    }
}
BENCHMARK(BM_IdleMonitor)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
