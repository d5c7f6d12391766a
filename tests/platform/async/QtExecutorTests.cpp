/*
 * Tests that the Qt executor runs coroutines and posted jobs on the event-loop thread: sleeps,
 * callbacks resolved from other threads, posting order and cancellation from another thread. Each
 * test spawns a task on the fixture's executor, spins the Qt event loop until the handle reports
 * done, then checks the result on the main thread.
 */
#include "core/async/Completion.h"
#include "core/async/Sleep.h"
#include "core/async/Spawn.h"
#include "platform/async/QtExecutor.h"
#include "support/QtEventLoop.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using namespace ovrin;
using namespace ovrin::async;
using namespace std::chrono_literals;

namespace {

class QtExecutorTest : public ::testing::Test {
protected:
    // Runs once, before any test constructs its fixture's executor.
    static void SetUpTestSuite() { test::ensureCoreApplication(); }

    template <typename T>
    void runUntilDone(const TaskHandle<T>& handle) {
        // Fails the test if the task is not done within 10 seconds of spinning.
        ASSERT_TRUE(test::spinEventLoopUntil([&] { return handle.isDone(); }, 10s)) << "the task did not finish";
    }

    platform::QtExecutor executor;
};

TEST_F(QtExecutorTest, RunsACoroutineThatSleepsOnTheEventLoopThread) {
    const auto mainThread = std::this_thread::get_id();
    auto handle = spawn(executor, [](platform::QtExecutor& ex, std::thread::id expected) -> Task<double> {
        const auto start = ex.now();
        co_await sleep(50ms);
        if (std::this_thread::get_id() != expected) throw std::runtime_error("resumed on the wrong thread");
        co_return secondsBetween(start, ex.now());
    }(executor, mainThread));
    runUntilDone(handle);
    // The executor's own clock must show at least the 50 ms slept.
    EXPECT_GE(handle.get(), 0.05);
}

TEST_F(QtExecutorTest, CallbacksFromOtherThreadsResumeOnTheEventLoopThread) {
    const auto mainThread = std::this_thread::get_id();
    std::thread worker;
    auto handle = spawn(executor, [](std::thread& thread, std::thread::id expected) -> Task<bool> {
        const int value = co_await fromCallback<int>(
            [&](Resolver<int> resolver) { thread = std::thread([resolver] { resolver.resolve(7); }); });
        co_return value == 7 && std::this_thread::get_id() == expected;
    }(worker, mainThread));
    runUntilDone(handle);
    worker.join();
    EXPECT_TRUE(handle.get());
}

TEST_F(QtExecutorTest, KeepsPostingOrderAcrossBatchesAndThreads) {
    std::vector<int> ran;
    std::thread producer([&] {
        // The producer is joined before any other post, so jobs 0 to 499 are queued first.
        for (int i = 0; i < 500; ++i) executor.post([&ran, i] { ran.push_back(i); });
    });
    producer.join();
    // Jobs posted from a running job come after everything already queued.
    executor.post([&] {
        ran.push_back(500);
        // Posted while job 500 runs, so 501, already queued, runs before 502.
        executor.post([&] { ran.push_back(502); });
    });
    executor.post([&] { ran.push_back(501); });
    // The short sleep keeps the loop turning until the queued jobs have run.
    auto done = spawn(executor, []() -> Task<void> { co_await sleep(10ms); }());
    runUntilDone(done);
    ASSERT_EQ(ran.size(), 503u);
    for (int i = 0; i < 503; ++i) EXPECT_EQ(ran[i], i);
}

TEST_F(QtExecutorTest, CancellationFromAnotherThreadEndsASleepEarly) {
    auto handle = spawn(executor, []() -> Task<void> { co_await sleep(1h); }());
    std::thread canceller([handle] {
        std::this_thread::sleep_for(20ms);  // a real thread talking to a real event loop
        handle.cancel();
    });
    runUntilDone(handle);
    canceller.join();
    // A one-hour sleep can only end this soon through the cancel.
    EXPECT_TRUE(handle.endedCancelled());
}

}  // namespace
