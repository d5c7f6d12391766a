#pragma once

#include "core/async/Task.h"

#include <atomic>
#include <coroutine>
#include <memory>

namespace ovrin::async {

// `co_await sleep(d)` suspends the task for `d` on its executor's monotonic clock, never
// less. Cancelling the task ends the sleep at once with the cancellation error; so does
// sleeping in a task that is already cancelled.
namespace detail {

struct SleepState {
    std::atomic<bool> resumed{false};
    bool cancelled = false;
    std::coroutine_handle<> handle;
};

struct SleepAwaiter {
    Duration delay;
    std::shared_ptr<SleepState> state = std::make_shared<SleepState>();
    CancellationRegistration registration = {};

    bool await_ready() const noexcept { return false; }

    template <typename Promise>
    bool await_suspend(std::coroutine_handle<Promise> handle) {
        auto& context = contextOf(handle);
        if (context.isCancelled()) {
            state->cancelled = true;
            return false;
        }
        state->handle = handle;
        Executor& executor = context.executor();
        auto id = context.cancellation().addHandler([state = state, &executor] {
            if (state->resumed.exchange(true)) return;
            state->cancelled = true;
            executor.post([state] { state->handle.resume(); });
        });
        registration = CancellationRegistration(handle.promise().context, id);
        executor.postAfter(delay, [state = state] {
            if (!state->resumed.exchange(true)) state->handle.resume();
        });
        return true;
    }

    void await_resume() {
        registration.reset();
        if (state->cancelled) throw CancellationError();
    }
};

}  // namespace detail

inline detail::SleepAwaiter sleep(Duration delay) { return detail::SleepAwaiter{delay}; }

}  // namespace ovrin::async
