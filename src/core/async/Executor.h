#pragma once

#include <chrono>
#include <functional>

namespace ovrin::async {

using Duration = std::chrono::nanoseconds;
using MonotonicTime = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;
using Job = std::function<void()>;

// Where tasks run. Jobs posted to one executor run one at a time, in the order they became
// due, on the executor's own thread: code running in a job never races another job of the
// same executor. That single strand is what lets the controller keep its state without locks.
class Executor {
public:
    virtual ~Executor() = default;

    // Thread-safe: may be called from any thread, including the sound server's.
    virtual void post(Job job) = 0;
    // Thread-safe. Runs the job once `delay` has passed on the monotonic clock, never earlier.
    virtual void postAfter(Duration delay, Job job) = 0;

    virtual MonotonicTime now() const = 0;
    virtual WallTime wallNow() const = 0;
};

// Seconds as limits are usually written ("0.35 seconds"), as an exact Duration.
constexpr Duration seconds(double value) {
    return std::chrono::round<Duration>(std::chrono::duration<double>(value));
}

// Seconds between two monotonic instants, for code that reasons in plain numbers.
inline double secondsBetween(MonotonicTime from, MonotonicTime to) {
    return std::chrono::duration<double>(to - from).count();
}

}  // namespace ovrin::async
