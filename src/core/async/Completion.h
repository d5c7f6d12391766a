#pragma once

#include "core/async/Task.h"

#include <coroutine>
#include <memory>
#include <mutex>
#include <optional>

namespace ovrin::async {

// A one-shot, first-outcome-wins box: any thread may finish it, one task may wait on it.
// finish() and the steps of wait() are serialised by the box's mutex, so a waiter never
// misses the outcome and is resumed exactly once. Waiters are resumed by a job posted to
// their own executor, never on the finishing thread.
template <typename T>
class Completion : public std::enable_shared_from_this<Completion<T>> {
public:
    static std::shared_ptr<Completion> make() { return std::make_shared<Completion>(); }

    // Delivers an outcome. Returns false, and changes nothing, when one was delivered before.
    bool finish(Result<T> outcome) {
        std::coroutine_handle<> waiter;
        Executor* executor = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (result_) return false;
            result_.emplace(std::move(outcome));
            waiter = std::exchange(waiter_, {});
            executor = std::exchange(waiterExecutor_, nullptr);
        }
        if (waiter) executor->post([waiter] { waiter.resume(); });
        return true;
    }
    bool finishValue(ValueOf<T> value) { return finish(Result<T>::success(std::move(value))); }
    bool finishError(std::exception_ptr error) { return finish(Result<T>::failure(std::move(error))); }
    bool finishCancelled() { return finishError(std::make_exception_ptr(CancellationError())); }

    bool isSettled() const {
        std::lock_guard lock(mutex_);
        return result_.has_value();
    }

    // The outcome, when there is one. For inspection only; a waiter still receives it.
    std::optional<Result<T>> peek() const requires std::is_copy_constructible_v<Result<T>> {
        std::lock_guard lock(mutex_);
        return result_;
    }

    // Suspends until the box holds an outcome, then returns the value or throws the error.
    // The wait itself ignores the waiter's cancellation; see waitOrCancel for one that doesn't.
    auto wait() { return Awaiter{this->shared_from_this(), false, {}}; }

    // Like wait(), but the waiter's cancellation settles the box with the cancellation error,
    // so a cancelled task is released even when nobody ever finishes the box.
    auto waitOrCancel() { return Awaiter{this->shared_from_this(), true, {}}; }

private:
    struct Awaiter {
        std::shared_ptr<Completion> box;
        bool endsOnCancellation;
        CancellationRegistration registration;

        bool await_ready() const { return box->isSettled(); }

        template <typename Promise>
        bool await_suspend(std::coroutine_handle<Promise> handle) {
            auto& context = detail::contextOf(handle);
            {
                std::lock_guard lock(box->mutex_);
                if (box->result_) return false;
                box->waiter_ = handle;
                box->waiterExecutor_ = &context.executor();
            }
            if (endsOnCancellation) {
                auto id = context.cancellation().addHandler([weak = std::weak_ptr(box)] {
                    if (auto strong = weak.lock()) strong->finishCancelled();
                });
                registration = CancellationRegistration(handle.promise().context, id);
            }
            return true;
        }

        T await_resume() {
            registration.reset();
            return box->takeResult().get();
        }
    };

    // Copied when possible so that several waiters in turn (or peek) all see the outcome.
    // The lock is released before the outcome is unwrapped, since unwrapping may throw.
    Result<T> takeResult() {
        std::lock_guard lock(mutex_);
        if constexpr (std::is_copy_constructible_v<Result<T>>) return *result_;
        else return std::move(*result_);
    }

    mutable std::mutex mutex_;
    std::optional<Result<T>> result_;
    std::coroutine_handle<> waiter_;
    Executor* waiterExecutor_ = nullptr;
};

// The sending end of a Completion, handed to code that reports back through a callback.
// Copyable and thread-safe; the first resolve or reject wins.
template <typename T>
class Resolver {
public:
    explicit Resolver(std::shared_ptr<Completion<T>> box) : box_(std::move(box)) {}

    void resolve(ValueOf<T> value) const { box_->finishValue(std::move(value)); }
    void resolve() const requires std::is_void_v<T> { box_->finishValue(Unit{}); }
    void reject(std::exception_ptr error) const { box_->finishError(std::move(error)); }
    template <typename E>
    void reject(E error) const {
        box_->finishError(std::make_exception_ptr(std::move(error)));
    }

private:
    std::shared_ptr<Completion<T>> box_;
};

// Awaits a result that some other code delivers later, from any thread, through a Resolver:
//   auto text = co_await fromCallback<std::string>([&](Resolver<std::string> r) { start(r); });
// Cancelling the awaiting task ends the wait early with the cancellation error.
template <typename T, typename Start>
Task<T> fromCallback(Start start) {
    auto box = Completion<T>::make();
    start(Resolver<T>(box));
    co_return co_await box->waitOrCancel();
}

}  // namespace ovrin::async
