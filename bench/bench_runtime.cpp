// Overhead of the async runtime: how much a posted job, a task and a cancellation cost.
#include "core/async/ManualExecutor.h"
#include "core/async/Sleep.h"
#include "core/async/Spawn.h"
#include "platform/async/QtExecutor.h"

#include <QCoreApplication>
#include <benchmark/benchmark.h>

#include <vector>

using namespace ovrin::async;
using namespace std::chrono_literals;

namespace {

void PostAndRun100kJobs_Manual(benchmark::State& state) {
    ManualExecutor executor;
    for (auto _ : state) {
        int count = 0;
        for (int i = 0; i < 100'000; ++i) executor.post([&count] { ++count; });
        executor.runUntilIdle();
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(PostAndRun100kJobs_Manual)->Unit(benchmark::kMillisecond);

void PostAndRun100kJobs_QtEventLoop(benchmark::State& state) {
    ovrin::platform::QtExecutor executor;
    for (auto _ : state) {
        int count = 0;
        for (int i = 0; i < 100'000; ++i) executor.post([&count] { ++count; });
        executor.post([] { QCoreApplication::quit(); });
        QCoreApplication::exec();
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(PostAndRun100kJobs_QtEventLoop)->Unit(benchmark::kMillisecond);

Task<int> leaf(int value) { co_return value + 1; }

Task<int> worker(int value) {
    const int next = co_await leaf(value);
    co_await sleep(1s);
    co_return next;
}

// 10,000 tasks are created and started; each awaits a child and then sleeps, and every one is
// cancelled while asleep, so each pays for spawn, a child, a timer, a cancellation and its end.
void CreateRunAndCancel10kTasks(benchmark::State& state) {
    for (auto _ : state) {
        ManualExecutor executor;
        std::vector<TaskHandle<int>> handles;
        handles.reserve(10'000);
        for (int i = 0; i < 10'000; ++i) handles.push_back(spawn(executor, worker(i)));
        executor.runUntilIdle();
        for (auto& handle : handles) handle.cancel();
        executor.runUntilIdle();
        benchmark::DoNotOptimize(handles.back().endedCancelled());
    }
}
BENCHMARK(CreateRunAndCancel10kTasks)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
