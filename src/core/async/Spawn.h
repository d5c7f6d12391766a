#pragma once

#include "core/async/Completion.h"
#include "core/async/Task.h"

#include <coroutine>
#include <exception>
#include <memory>

namespace ovrin::async {

// A handle on a task started with spawn(). Copies refer to the same task. Dropping every
// handle does not stop the task; cancel() asks it to stop.
template <typename T = void>
class TaskHandle {
public:
    TaskHandle() = default;
    TaskHandle(std::shared_ptr<TaskContext> context, std::shared_ptr<Completion<T>> outcome)
        : context_(std::move(context)), outcome_(std::move(outcome)) {}

    explicit operator bool() const noexcept { return context_ != nullptr; }

    void cancel() const {
        if (context_) context_->cancel();
    }
    bool isCancelled() const noexcept { return context_ && context_->isCancelled(); }
    bool isDone() const { return outcome_ && outcome_->isSettled(); }

    // Awaits the task's value (or rethrows its error). Waiting does not end when the waiter is
    // cancelled, just as the task itself does not stop because someone stopped waiting for it.
    auto value() const { return outcome_->wait(); }

    // The value of a finished task, for code that is not a coroutine (tests, mostly).
    T get() const {
        auto outcome = outcome_->peek();
        if (!outcome) throw std::logic_error("the task has not finished");
        return std::move(*outcome).get();
    }

    // True when the finished task ended with the cancellation error.
    bool endedCancelled() const {
        auto outcome = outcome_->peek();
        return outcome && !outcome->hasValue() && isCancellation(outcome->error());
    }

private:
    std::shared_ptr<TaskContext> context_;
    std::shared_ptr<Completion<T>> outcome_;
};

namespace detail {

// The root frame of a spawned task: it owns the task's coroutine, runs it to the end and
// frees itself, leaving the outcome in the shared box.
struct Detached {
    struct promise_type : PromiseBase {
        Detached get_return_object() { return {std::coroutine_handle<promise_type>::from_promise(*this)}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void return_void() noexcept {}
    };
    std::coroutine_handle<promise_type> handle;
};

template <typename T>
Detached drive(Task<T> task, std::shared_ptr<Completion<T>> outcome) {
    try {
        if constexpr (std::is_void_v<T>) {
            co_await std::move(task);
            outcome->finishValue(Unit{});
        } else {
            outcome->finishValue(co_await std::move(task));
        }
    } catch (...) {
        outcome->finishError(std::current_exception());
    }
}

}  // namespace detail

// Starts `task` as a task of its own on `executor`: it begins in a posted job, not here,
// runs alongside the caller, and has its own cancellation.
template <typename T>
TaskHandle<T> spawn(Executor& executor, Task<T> task) {
    auto context = std::make_shared<TaskContext>(executor);
    auto outcome = Completion<T>::make();
    auto root = detail::drive<T>(std::move(task), outcome).handle;
    root.promise().context = context;
    executor.post([root] { root.resume(); });
    return TaskHandle<T>(std::move(context), std::move(outcome));
}

}  // namespace ovrin::async
