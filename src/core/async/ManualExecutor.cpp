/*
 * Runs posted jobs only when a test drives it. Jobs wait in a ready queue and a timer map keyed by
 * virtual due time and posting sequence, both guarded by one mutex. post and postAfter only
 * enqueue. runUntilIdle drains the queue and pulls in timers due at elapsed_. advance moves
 * elapsed_ from timer to timer, so each job runs at its own due time.
 */
#include "core/async/ManualExecutor.h"

namespace ovrin::async {

ManualExecutor::ManualExecutor(WallTime wallStart) : wallStart_(wallStart) {}

WallTime ManualExecutor::defaultWallStart() {
    // 2026-01-01T00:00:00Z
    return WallTime(std::chrono::seconds(1767225600));
}

void ManualExecutor::post(Job job) {
    {
        std::lock_guard lock(mutex_);
        ready_.push_back(std::move(job));
    }
    workArrived_.notify_all();
}

void ManualExecutor::postAfter(Duration delay, Job job) {
    std::lock_guard lock(mutex_);
    // A negative delay becomes zero, so that timer is due at once and runUntilIdle fires it
    // without moving time.
    const Duration due = elapsed_ + std::max(delay, Duration::zero());
    timers_.emplace(std::make_pair(due, sequence_++), std::move(job));
}

MonotonicTime ManualExecutor::now() const {
    std::lock_guard lock(mutex_);
    return MonotonicTime(std::chrono::duration_cast<MonotonicTime::duration>(elapsed_));
}

WallTime ManualExecutor::wallNow() const {
    std::lock_guard lock(mutex_);
    return wallStart_ + std::chrono::duration_cast<WallTime::duration>(elapsed_);
}

bool ManualExecutor::runOne() {
    Job job;
    {
        std::lock_guard lock(mutex_);
        if (ready_.empty()) return false;
        job = std::move(ready_.front());
        ready_.pop_front();
    }
    // The job runs with the lock released, because it may call post or postAfter, which take the
    // same mutex.
    job();
    return true;
}

std::size_t ManualExecutor::runUntilIdle() {
    std::size_t count = 0;
    // Timers due at the current instant (a zero delay) are ready too.
    for (;;) {
        while (runOne()) ++count;
        std::lock_guard lock(mutex_);
        // A timer due exactly at elapsed_ moves over one per pass, and only after the ready queue
        // is empty.
        if (timers_.empty() || timers_.begin()->first.first > elapsed_) break;
        ready_.push_back(std::move(timers_.begin()->second));
        timers_.erase(timers_.begin());
    }
    return count;
}

std::size_t ManualExecutor::advance(Duration delay) {
    std::size_t count = runUntilIdle();
    Duration target;
    {
        std::lock_guard lock(mutex_);
        target = elapsed_ + delay;
    }
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (timers_.empty() || timers_.begin()->first.first > target) {
                elapsed_ = target;
                break;
            }
            auto first = timers_.begin();
            // Time jumps to the timer's due time before it runs, so now() inside the job reads
            // that instant: advance(10s) with timers at 3s and 7s fires them at 3s and 7s, then
            // ends at 10s.
            elapsed_ = std::max(elapsed_, first->first.first);
            ready_.push_back(std::move(first->second));
            timers_.erase(first);
        }
        count += runUntilIdle();
    }
    return count + runUntilIdle();
}

bool ManualExecutor::advanceToNextTimer() {
    runUntilIdle();
    Duration untilDue;
    {
        std::lock_guard lock(mutex_);
        if (timers_.empty()) return false;
        // Not negative: runUntilIdle has already fired every timer due at elapsed_.
        untilDue = timers_.begin()->first.first - elapsed_;
    }
    advance(untilDue);
    return true;
}

bool ManualExecutor::waitForWork(std::chrono::milliseconds limit) {
    std::unique_lock lock(mutex_);
    return workArrived_.wait_for(lock, limit, [this] { return !ready_.empty(); });
}

std::size_t ManualExecutor::readyCount() const {
    std::lock_guard lock(mutex_);
    return ready_.size();
}

std::size_t ManualExecutor::timerCount() const {
    std::lock_guard lock(mutex_);
    return timers_.size();
}

}  // namespace ovrin::async
