#pragma once

#include "core/async/Executor.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>

namespace ovrin::async {

// An executor driven by hand, with virtual time, for tests: nothing runs until the test says
// so, and a 30-minute limit passes in microseconds. Jobs may be posted from any thread; they
// run on whichever thread calls runUntilIdle/advance.
class ManualExecutor final : public Executor {
public:
    // The wall clock starts at a fixed, readable instant so results do not depend on the day.
    explicit ManualExecutor(WallTime wallStart = defaultWallStart());

    void post(Job job) override;
    void postAfter(Duration delay, Job job) override;
    MonotonicTime now() const override;
    WallTime wallNow() const override;

    // Runs every job that is due now, including the ones those jobs post, until none is left.
    // Returns how many jobs ran. Virtual time does not move.
    std::size_t runUntilIdle();

    // Moves virtual time forward by `delay`, firing delayed jobs at their own due times (in due
    // order, each followed by everything it makes ready), and ends idle at now + delay.
    std::size_t advance(Duration delay);

    // Jumps to the earliest delayed job and runs it; false when there is none.
    bool advanceToNextTimer();

    // Runs the single oldest ready job, if any: for tests that need to act between two jobs.
    bool runNext() { return runOne(); }

    // Blocks the calling thread (in real time) until some job is ready or `limit` passes.
    // For tests whose work arrives from other threads.
    bool waitForWork(std::chrono::milliseconds limit);

    std::size_t readyCount() const;
    std::size_t timerCount() const;
    bool isIdle() const { return readyCount() == 0; }

    static WallTime defaultWallStart();

private:
    bool runOne();

    mutable std::mutex mutex_;
    std::condition_variable workArrived_;
    std::deque<Job> ready_;
    // Keyed by (due time, sequence) so timers due at the same instant keep their posting order.
    std::map<std::pair<Duration, std::uint64_t>, Job> timers_;
    std::uint64_t sequence_ = 0;
    Duration elapsed_{0};
    WallTime wallStart_;
};

}  // namespace ovrin::async
