#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace ovrin::async {

// The cancellation flag of one task, shared by every coroutine that runs as part of it.
// Cancelling is a request: code notices it at its next suspension point or when it checks.
// Handlers run synchronously on the thread that cancels, so they must be quick and must not
// block; they typically cancel other tasks or post a job.
class CancellationState {
public:
    using HandlerId = std::uint64_t;
    static constexpr HandlerId noHandler = 0;

    bool isCancelled() const noexcept { return cancelled_.load(std::memory_order_acquire); }

    // Idempotent; only the first call runs the handlers.
    void cancel();

    // Registers a handler for the moment of cancellation. When the task is already cancelled
    // the handler runs at once, here, and noHandler is returned.
    HandlerId addHandler(std::function<void()> handler);

    // After this returns the handler will not start, though one already running on another
    // thread may still be finishing: handlers hold their state by shared ownership.
    void removeHandler(HandlerId id);

private:
    std::atomic<bool> cancelled_{false};
    std::mutex mutex_;
    std::vector<std::pair<HandlerId, std::function<void()>>> handlers_;
    HandlerId nextId_ = 1;
};

}  // namespace ovrin::async
