#include "core/async/CancellableOperation.h"
#include "core/async/ManualExecutor.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace ovrin;
using namespace ovrin::async;
using namespace std::chrono_literals;

namespace {

// What a run ended with, in a form a table row can state.
struct Ending {
    std::string kind;  // "value", "failure", "timeout", "cancelled", "running"
    std::string text;
    friend bool operator==(const Ending&, const Ending&) = default;
    friend void PrintTo(const Ending& ending, std::ostream* out) {
        *out << ending.kind << " \"" << ending.text << "\"";
    }
};

Task<Ending> observe(Task<std::string> run) {
    try {
        // (Kept out of the braced initialiser: g++ 12 destroys temporaries of a co_await
        // inside one twice.)
        auto value = co_await std::move(run);
        co_return Ending{"value", std::move(value)};
    } catch (const DictationFailure& failure) {
        co_return Ending{"failure", failure.text()};
    } catch (const TimeoutError&) {
        co_return Ending{"timeout", ""};
    } catch (const CancellationError&) {
        co_return Ending{"cancelled", ""};
    }
}

Ending endingOf(const TaskHandle<Ending>& handle) { return handle.isDone() ? handle.get() : Ending{"running", ""}; }

// An operation that sleeps for `delay` and then answers; with `ignoresCancellation` it keeps
// going after being cancelled, as a stuck system call would.
struct FakeOperation {
    Duration delay;
    bool ignoresCancellation = false;
    std::optional<std::string> failsWith = std::nullopt;
    int* started = nullptr;
    bool* finished = nullptr;

    Task<std::string> operator()() const {
        if (started) ++*started;
        if (ignoresCancellation) {
            auto done = Completion<void>::make();
            executorForFakes->postAfter(delay, [done] { done->finishValue(Unit{}); });
            co_await done->wait();
        } else {
            co_await sleep(delay);
        }
        if (finished) *finished = true;
        if (failsWith) throw DictationFailure::message(*failsWith);
        co_return "transcriber ready";
    }
    static inline Executor* executorForFakes = nullptr;
};

class CancellableOperationTest : public ::testing::Test {
protected:
    void SetUp() override { FakeOperation::executorForFakes = &executor; }
    TaskHandle<Ending> start(std::optional<Duration> limit, FakeOperation operation) {
        return spawn(executor, observe(CancellableOperation::run(limit, operation)));
    }
    ManualExecutor executor;
};

TEST_F(CancellableOperationTest, ValueBeforeTheLimitWinsAndTheTimerIsCancelled) {
    auto run = start(120s, {.delay = 3s});
    executor.advance(3s);
    EXPECT_EQ(endingOf(run), (Ending{"value", "transcriber ready"}));
    executor.advance(200s);
    EXPECT_EQ(endingOf(run), (Ending{"value", "transcriber ready"}));
}

TEST_F(CancellableOperationTest, OperationErrorPassesThroughUnchanged) {
    auto run = start(120s, {.delay = 1s, .failsWith = "Speech recognition isn’t available for English (US)."});
    executor.advance(1s);
    EXPECT_EQ(endingOf(run), (Ending{"failure", "Speech recognition isn’t available for English (US)."}));
}

TEST_F(CancellableOperationTest, TimeoutReleasesTheCallerAtTheLimitAndDropsTheLateValue) {
    bool finished = false;
    auto run = start(120s, {.delay = 300s, .ignoresCancellation = true, .finished = &finished});
    executor.advance(seconds(119.999));
    EXPECT_EQ(endingOf(run).kind, "running");
    executor.advance(1ms);
    EXPECT_EQ(endingOf(run), (Ending{"timeout", ""}));

    executor.advance(300s);
    EXPECT_TRUE(finished);                              // the stuck operation did end eventually...
    EXPECT_EQ(endingOf(run), (Ending{"timeout", ""}));  // ...and changed nothing
}

TEST_F(CancellableOperationTest, WithoutALimitOnlyTheOperationEndsTheRun) {
    auto run = start(std::nullopt, {.delay = 10h});
    executor.advance(seconds(10 * 3600 - 1));
    EXPECT_EQ(endingOf(run).kind, "running");
    executor.advance(1s);
    EXPECT_EQ(endingOf(run), (Ending{"value", "transcriber ready"}));
}

TEST_F(CancellableOperationTest, CallerCancelledWhileWaitingIsReleasedEvenIfTheOperationNeverReturns) {
    auto run = start(120s, {.delay = 1000h, .ignoresCancellation = true});
    executor.advance(5s);
    run.cancel();
    executor.runUntilIdle();
    EXPECT_EQ(endingOf(run), (Ending{"cancelled", ""}));
    EXPECT_DOUBLE_EQ(std::chrono::duration<double>(executor.now().time_since_epoch()).count(), 5.0);
    executor.advance(1000h);  // let the stuck operation end so its frame is freed
}

TEST_F(CancellableOperationTest, AlreadyCancelledCallerStartsNothing) {
    int started = 0;
    auto run = spawn(executor, [](int& count) -> Task<Ending> {
        auto& self = co_await thisTask();
        self.cancel();
        FakeOperation operation{.delay = 1s, .started = &count};
        auto ending = co_await observe(CancellableOperation::run(120s, operation));
        co_return ending;
    }(started));
    executor.advance(2s);
    EXPECT_EQ(endingOf(run), (Ending{"cancelled", ""}));
    EXPECT_EQ(started, 0);
}

TEST_F(CancellableOperationTest, CancellationJustAfterTheValueArrivedDiscardsIt) {
    std::optional<Resolver<std::string>> answer;
    auto run = spawn(executor, observe(CancellableOperation::run(120s, [&]() {
                         return fromCallback<std::string>([&](Resolver<std::string> resolver) { answer = resolver; });
                     })));
    executor.runUntilIdle();
    ASSERT_TRUE(answer);

    answer->resolve("transcriber ready");
    ASSERT_TRUE(executor.runNext());  // the operation task delivers its value to the box
    run.cancel();                     // ...and the caller is cancelled before it resumes
    executor.runUntilIdle();
    EXPECT_EQ(endingOf(run), (Ending{"cancelled", ""}));
}

TEST_F(CancellableOperationTest, SimultaneousFinishIsDecidedByWhicheverReachesTheBoxFirst) {
    // Both the operation and the timer are due at 5 s; the operation's sleep was scheduled
    // first, so its value is serialised first and the timeout is dropped.
    auto run = start(5s, {.delay = 5s});
    executor.advance(5s);
    EXPECT_EQ(endingOf(run), (Ending{"value", "transcriber ready"}));

    // Here the operation schedules its 5 s wait after the timer did, so the timeout reaches
    // the box first and the value, due at the same instant, is dropped.
    auto later = spawn(executor, observe(CancellableOperation::run(5s, []() -> Task<std::string> {
                           co_await sleep(0s);
                           co_await sleep(5s);
                           co_return "too late";
                       })));
    executor.advance(5s);
    EXPECT_EQ(endingOf(later), (Ending{"timeout", ""}));
}

}  // namespace
