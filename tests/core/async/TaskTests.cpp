/*
 * Tests the coroutine Task type on a ManualExecutor. spawn posts one job that starts the task,
 * awaited child tasks run inline in that job, and sleep waits on virtual time. Cancelling a handle
 * makes the task's current wait throw CancellationError; tasks it awaits share that cancellation,
 * but tasks it spawns do not. fromCallback turns a callback's Resolver into a task and keeps only
 * the first answer.
 */
#include "core/async/Completion.h"
#include "core/async/ManualExecutor.h"
#include "core/async/Sleep.h"
#include "core/async/Spawn.h"
#include "core/common/DictationFailure.h"
#include "support/VirtualTime.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

using namespace ovrin;
using namespace ovrin::async;
using namespace std::chrono_literals;

namespace {

using test::elapsedSeconds;

Task<int> answer() { co_return 42; }

Task<int> doubledAnswer() {
    const int value = co_await answer();
    co_return value * 2;
}

Task<int> failing() {
    throw DictationFailure::message("Nope.");
    // Never reached; the co_return only makes this a coroutine, so the throw is stored in the task
    // and rethrown to whoever awaits it.
    co_return 0;
}

TEST(Task, StartsInAPostedJobAndAwaitsChildrenInline) {
    ManualExecutor executor;
    auto handle = spawn(executor, doubledAnswer());
    EXPECT_FALSE(handle.isDone());
    // The whole chain takes one job: answer runs inline inside doubledAnswer's job, so 42 * 2 = 84
    // after a single run.
    EXPECT_EQ(executor.runUntilIdle(), 1u);
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(handle.get(), 84);
}

TEST(Task, ErrorsReachTheAwaiterUnchanged) {
    ManualExecutor executor;
    auto handle = spawn(executor, []() -> Task<std::string> {
        try {
            co_await failing();
        } catch (const DictationFailure& failure) {
            co_return failure.text();
        }
        co_return "not thrown";
    }());
    executor.runUntilIdle();
    EXPECT_EQ(handle.get(), "Nope.");
}

TEST(Task, SleepEndsAtTheVirtualDeadlineAndNotBefore) {
    ManualExecutor executor;
    double wokeAt = -1;
    auto handle = spawn(executor, [](ManualExecutor& ex, double& woke) -> Task<void> {
        co_await sleep(seconds(120));
        woke = elapsedSeconds(ex);
    }(executor, wokeAt));

    // At 119.999 s the 120 s sleep is still pending; the last 1 ms reaches the deadline exactly,
    // and the task records 120.0.
    executor.advance(seconds(119.999));
    EXPECT_FALSE(handle.isDone());
    executor.advance(1ms);
    EXPECT_TRUE(handle.isDone());
    EXPECT_DOUBLE_EQ(wokeAt, 120.0);
}

Task<std::string> sleepReportingCancellation(Duration delay) {
    try {
        co_await sleep(delay);
        co_return "slept";
    } catch (const CancellationError&) {
        co_return "cancelled";
    }
}

TEST(Task, CancellingEndsASleepEarlyWithTheCancellationError) {
    ManualExecutor executor;
    auto handle = spawn(executor, sleepReportingCancellation(30min));
    executor.advance(5s);
    handle.cancel();
    executor.runUntilIdle();
    ASSERT_TRUE(handle.isDone());
    EXPECT_EQ(handle.get(), "cancelled");
    // The clock stays at 5 s, because cancelling ends the 30 min sleep without moving virtual
    // time.
    EXPECT_DOUBLE_EQ(elapsedSeconds(executor), 5.0);
}

TEST(Task, SleepingInAnAlreadyCancelledTaskFailsAtOnce) {
    ManualExecutor executor;
    auto handle = spawn(executor, sleepReportingCancellation(1s));
    // The handle is cancelled before the task's first job runs, so the task enters sleep already
    // cancelled and the sleep throws at once.
    handle.cancel();
    executor.runUntilIdle();
    EXPECT_EQ(handle.get(), "cancelled");
}

TEST(Task, AwaitedChildrenShareCancellationButSpawnedTasksDoNot) {
    ManualExecutor executor;
    TaskHandle<std::string> detached;
    auto parent = spawn(executor, [](ManualExecutor& ex, TaskHandle<std::string>& other) -> Task<std::string> {
        other = spawn(ex, sleepReportingCancellation(10s));
        co_return co_await sleepReportingCancellation(10s);
    }(executor, detached));
    executor.advance(1s);
    parent.cancel();
    executor.runUntilIdle();
    EXPECT_EQ(parent.get(), "cancelled");
    // The spawned task ignores the parent's cancellation and keeps sleeping until its own 10 s
    // end, at 1 + 9 s.
    EXPECT_FALSE(detached.isDone());
    executor.advance(9s);
    EXPECT_EQ(detached.get(), "slept");
}

TEST(Task, AHandleCanBeAwaitedForTheValue) {
    ManualExecutor executor;
    auto worker = spawn(executor, []() -> Task<int> {
        co_await sleep(2s);
        co_return 7;
    }());
    auto waiter =
        spawn(executor, [](TaskHandle<int> other) -> Task<int> { co_return co_await other.value() + 1; }(worker));
    executor.advance(2s);
    EXPECT_EQ(waiter.get(), 8);
}

TEST(FromCallback, DeliversAValueResolvedOnAnotherThread) {
    ManualExecutor executor;
    std::thread worker;
    auto handle = spawn(executor, fromCallback<std::string>([&](Resolver<std::string> resolver) {
                            worker = std::thread([resolver] {
                                resolver.resolve("from the audio thread");
                                resolver.resolve("second answers are dropped");
                            });
                        }));
    executor.runUntilIdle();
    worker.join();  // the resolver has posted the resumption, if the task was waiting at all
    executor.runUntilIdle();
    EXPECT_EQ(handle.get(), "from the audio thread");
}

TEST(FromCallback, PassesErrorsAndEndsEarlyOnCancellation) {
    ManualExecutor executor;
    auto failed = spawn(executor, fromCallback<void>([](Resolver<void> resolver) {
                            resolver.reject(DictationFailure::message("The microphone is busy."));
                        }));
    std::optional<Resolver<int>> neverAnswered;
    auto abandoned = spawn(executor, fromCallback<int>([&](Resolver<int> resolver) { neverAnswered = resolver; }));
    executor.runUntilIdle();
    EXPECT_THROW(failed.get(), DictationFailure);
    EXPECT_FALSE(abandoned.isDone());

    abandoned.cancel();
    executor.runUntilIdle();
    // The wait ends on cancellation, although the resolver is still held by the test and never
    // answered.
    EXPECT_TRUE(abandoned.endedCancelled());
    neverAnswered->resolve(1);  // a late answer is harmless
    executor.runUntilIdle();
    EXPECT_TRUE(abandoned.endedCancelled());
}

TEST(CancellationError, IsNotADictationFailure) {
    const auto cancelled = std::make_exception_ptr(CancellationError());
    const auto failure = std::make_exception_ptr(DictationFailure::message("Couldn’t finish."));
    // isCancellation is true only for a CancellationError; a DictationFailure and a null
    // exception_ptr both give false.
    EXPECT_TRUE(isCancellation(cancelled));
    EXPECT_FALSE(isCancellation(failure));
    EXPECT_FALSE(isCancellation(nullptr));
    EXPECT_STREQ(DictationFailure::message("Couldn’t finish.").what(), "Couldn’t finish.");
}

}  // namespace
