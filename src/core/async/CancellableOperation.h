#pragma once

#include "core/async/Completion.h"
#include "core/async/Sleep.h"
#include "core/async/Spawn.h"
#include "core/common/DictationFailure.h"

#include <exception>
#include <optional>
#include <type_traits>

namespace ovrin::async {

// What CancellableOperation::run fails with when its time limit passes first. It names no
// reason: the caller knows what was being waited for and says so in its own words.
class TimeoutError : public std::exception {
public:
    const char* what() const noexcept override { return "the operation took too long"; }
};

// Runs one asynchronous operation under an optional time limit. The caller gets the
// operation's value or error, a TimeoutError when the limit passes first, or the cancellation error when the caller is cancelled, whichever comes
// first, and it never waits on an operation that has already lost: the loser is cancelled
// and left to end on its own.
namespace CancellableOperation {

namespace detail {

// The race's shared box: the first outcome wins, later ones are dropped.
template <typename T>
using OperationResult = Completion<T>;

template <typename T, typename Operation>
Task<void> operationTask(std::shared_ptr<OperationResult<T>> box, Operation operation) {
    auto& task = co_await thisTask();
    if (task.isCancelled()) {
        box->finishCancelled();
        co_return;
    }
    try {
        if constexpr (std::is_void_v<T>) {
            co_await operation();
            if (task.isCancelled()) box->finishCancelled();
            else box->finishValue(Unit{});
        } else {
            auto value = co_await operation();
            // A value that arrives after we were told to stop has lost already.
            if (task.isCancelled()) box->finishCancelled();
            else box->finishValue(std::move(value));
        }
    } catch (...) {
        box->finishError(std::current_exception());
    }
}

template <typename T>
Task<void> timeoutTask(std::shared_ptr<OperationResult<T>> box, Duration limit, TaskHandle<void> operation) {
    try {
        co_await sleep(limit);
    } catch (const CancellationError&) {
        co_return;
    }
    // Record the timeout before telling the operation to stop, so whatever the stopped
    // operation delivers afterwards is ignored.
    box->finishError(std::make_exception_ptr(TimeoutError()));
    operation.cancel();
}

}  // namespace detail

// `operation` is any callable returning Task<T>; it is called once, in a task of its own.
template <typename Operation, typename T = TaskValue<std::invoke_result_t<Operation&>>>
Task<T> run(std::optional<Duration> timeout, Operation operation) {
    auto& caller = co_await thisTask();
    if (caller.isCancelled()) throw CancellationError();

    Executor& executor = caller.executor();
    auto box = Completion<T>::make();
    auto operationHandle = spawn(executor, detail::operationTask<T>(box, std::move(operation)));
    TaskHandle<void> timeoutHandle;
    if (timeout) timeoutHandle = spawn(executor, detail::timeoutTask<T>(box, *timeout, operationHandle));

    auto cancelBoth = [operationHandle, timeoutHandle] {
        operationHandle.cancel();
        timeoutHandle.cancel();
    };

    std::optional<Result<T>> outcome;
    {
        // The caller is released promptly even if the operation ignores its cancellation:
        // the handler only cancels and posts, and the posted job settles the box.
        auto registration = caller.onCancellation([cancelBoth, box, &executor] {
            cancelBoth();
            executor.post([box] { box->finishCancelled(); });
        });
        try {
            if constexpr (std::is_void_v<T>) {
                co_await box->wait();
                outcome.emplace(Result<T>::success());
            } else {
                auto value = co_await box->wait();
                outcome.emplace(Result<T>::success(std::move(value)));
            }
        } catch (...) {
            outcome.emplace(Result<T>::failure(std::current_exception()));
        }
    }
    cancelBoth();
    if (outcome->hasValue() && caller.isCancelled()) throw CancellationError();
    co_return std::move(*outcome).get();
}

}  // namespace CancellableOperation

}  // namespace ovrin::async
