/*
 * Checks ManualExecutor, whose jobs run only when the test calls runUntilIdle or moves virtual
 * time, so ordering and timing are deterministic. Immediate jobs run in posting order, including
 * jobs posted while others run. Delayed jobs fire in due order at exact virtual instants, and jobs
 * may be posted from other threads.
 */
#include "core/async/ManualExecutor.h"
#include "support/VirtualTime.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

using namespace ovrin::async;
using namespace std::chrono_literals;

namespace {

using test::elapsedSeconds;

TEST(ManualExecutor, RunsNothingUntilAskedThenRunsPostedJobsInOrderIncludingJobsTheyPost) {
    ManualExecutor executor;
    std::vector<std::string> ran;
    executor.post([&] {
        ran.push_back("a");
        executor.post([&] { ran.push_back("c"); });
    });
    executor.post([&] { ran.push_back("b"); });
    EXPECT_TRUE(ran.empty());

    // The count returned is the number of jobs run; c was posted by a while it ran, so it runs
    // after b.
    EXPECT_EQ(executor.runUntilIdle(), 3u);
    EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(executor.isIdle());
}

TEST(ManualExecutor, FiresDelayedJobsAtTheirDueTimesInDueOrder) {
    ManualExecutor executor;
    std::vector<std::pair<std::string, double>> fired;
    auto record = [&](std::string name) { return [&, name] { fired.emplace_back(name, elapsedSeconds(executor)); }; };
    executor.postAfter(3s, record("three"));
    executor.postAfter(1s, record("one"));
    executor.postAfter(1s, record("one again"));  // same instant: posting order
    executor.postAfter(2s, [&] {
        fired.emplace_back("two", elapsedSeconds(executor));
        executor.postAfter(500ms, record("two and a half"));
    });

    // 2999 ms covers the timers due at 1, 1, 2 and 2.5 s, the last one posted by the 2 s job and
    // still inside the window, while the 3 s timer waits for the final 1 ms.
    executor.advance(2999ms);
    EXPECT_EQ(fired,
              (std::vector<std::pair<std::string, double>>{
                  {"one", 1.0}, {"one again", 1.0}, {"two", 2.0}, {"two and a half", 2.5}}));
    EXPECT_DOUBLE_EQ(elapsedSeconds(executor), 2.999);

    executor.advance(1ms);
    ASSERT_EQ(fired.size(), 5u);
    EXPECT_EQ(fired.back(), std::make_pair(std::string("three"), 3.0));
    EXPECT_EQ(executor.timerCount(), 0u);
}

TEST(ManualExecutor, ZeroDelayRunsWithoutMovingTimeAndNextTimerJumpsExactly) {
    ManualExecutor executor;
    int zero = 0, later = 0;
    executor.postAfter(0s, [&] { ++zero; });
    executor.postAfter(30min, [&] { ++later; });
    executor.runUntilIdle();
    EXPECT_EQ(zero, 1);
    EXPECT_EQ(elapsedSeconds(executor), 0.0);

    // advanceToNextTimer jumps straight to the next due time, 30 min = 1800 s, and returns false
    // once no timer is left.
    EXPECT_TRUE(executor.advanceToNextTimer());
    EXPECT_EQ(later, 1);
    EXPECT_DOUBLE_EQ(elapsedSeconds(executor), 1800.0);
    EXPECT_FALSE(executor.advanceToNextTimer());
}

TEST(ManualExecutor, WallClockMovesWithVirtualTime) {
    ManualExecutor executor;
    const auto start = executor.wallNow();
    EXPECT_EQ(start, ManualExecutor::defaultWallStart());
    executor.advance(10min);
    EXPECT_EQ(executor.wallNow() - start, 10min);
}

TEST(ManualExecutor, AcceptsJobsFromOtherThreads) {
    ManualExecutor executor;
    int count = 0;
    std::thread producer([&] {
        for (int i = 0; i < 1000; ++i) executor.post([&] { ++count; });
    });
    producer.join();
    // The producer has already joined, so all 1000 jobs are queued before this wait; runUntilIdle
    // then runs them all on this thread.
    EXPECT_TRUE(executor.waitForWork(1000ms));
    executor.runUntilIdle();
    EXPECT_EQ(count, 1000);
}

}  // namespace
