#pragma once

#include "core/async/Cancellation.h"
#include "core/async/Executor.h"
#include "core/async/Result.h"
#include "core/common/CancellationError.h"

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>

namespace ovrin::async {

// What every coroutine of one task shares: the executor its steps run on and its
// cancellation flag. A task started with spawn() gets a fresh one; a task that is awaited
// directly runs as part of its awaiter and shares the awaiter's.
class CancellationRegistration;

class TaskContext : public std::enable_shared_from_this<TaskContext> {
public:
    explicit TaskContext(Executor& executor) : executor_(&executor) {}

    Executor& executor() const noexcept { return *executor_; }
    CancellationState& cancellation() noexcept { return cancellation_; }
    bool isCancelled() const noexcept { return cancellation_.isCancelled(); }
    void cancel() { cancellation_.cancel(); }

    // Throws the cancellation error when the task has been cancelled: the check that code
    // makes after a suspension point.
    void throwIfCancelled() const {
        if (isCancelled()) throw CancellationError();
    }

    // Installs `handler` for this task's cancellation for as long as the returned registration
    // lives; runs it at once when the task is already cancelled. The handler runs on the
    // cancelling thread and must not block.
    //   auto& task = co_await thisTask();
    //   auto registration = task.onCancellation([&] { ... });
    // (A plain call rather than an awaitable: g++ 12 destroys the temporaries of an
    // expression that contains co_await twice, so such expressions stay trivial.)
    template <typename Handler>
    CancellationRegistration onCancellation(Handler handler);

private:
    Executor* executor_;
    CancellationState cancellation_;
};

namespace detail {

struct PromiseBase {
    std::shared_ptr<TaskContext> context;
    std::coroutine_handle<> continuation;
    std::exception_ptr error;

    std::suspend_always initial_suspend() noexcept { return {}; }

    struct FinalAwaiter {
        bool await_ready() noexcept { return false; }
        template <typename Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> finished) noexcept {
            auto next = finished.promise().continuation;
            return next ? next : std::noop_coroutine();
        }
        void await_resume() noexcept {}
    };
    FinalAwaiter final_suspend() noexcept { return {}; }

    void unhandled_exception() noexcept { error = std::current_exception(); }
};

template <typename T>
struct ValuePromise : PromiseBase {
    std::optional<T> value;
    template <typename U>
    void return_value(U&& result) {
        value.emplace(std::forward<U>(result));
    }
    T take() {
        if (error) std::rethrow_exception(error);
        return std::move(*value);
    }
};

template <>
struct ValuePromise<void> : PromiseBase {
    void return_void() noexcept {}
    void take() {
        if (error) std::rethrow_exception(error);
    }
};

// The context of the coroutine that is awaiting; every awaitable of this runtime reads it.
template <typename Promise>
TaskContext& contextOf(std::coroutine_handle<Promise> handle) {
    return *handle.promise().context;
}

}  // namespace detail

// A lazily started coroutine. `co_await task` runs it as part of the current task (same
// executor, same cancellation); spawn() starts it as a task of its own.
template <typename T = void>
class [[nodiscard]] Task {
public:
    struct promise_type : detail::ValuePromise<T> {
        Task get_return_object() { return Task(std::coroutine_handle<promise_type>::from_promise(*this)); }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
    Task& operator=(Task&& other) noexcept {
        if (this != &other) {
            destroy();
            handle_ = std::exchange(other.handle_, {});
        }
        return *this;
    }
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;
    ~Task() { destroy(); }

    struct Awaiter {
        Handle child;
        bool await_ready() noexcept { return false; }
        template <typename Promise>
        std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> parent) noexcept {
            child.promise().context = parent.promise().context;
            child.promise().continuation = parent;
            return child;
        }
        T await_resume() { return child.promise().take(); }
    };
    Awaiter operator co_await() && noexcept { return Awaiter{handle_}; }

private:
    explicit Task(Handle handle) : handle_(handle) {}
    void destroy() {
        if (handle_) handle_.destroy();
        handle_ = {};
    }
    Handle handle_;
};

template <typename>
struct TaskValueOf;
template <typename T>
struct TaskValueOf<Task<T>> {
    using type = T;
};
// The value type of a Task type: TaskValue<Task<int>> is int.
template <typename TaskType>
using TaskValue = typename TaskValueOf<TaskType>::type;

// `co_await thisTask()` gives the running task's context without suspending.
struct ThisTask {
    TaskContext* context = nullptr;
    bool await_ready() noexcept { return false; }
    template <typename Promise>
    bool await_suspend(std::coroutine_handle<Promise> handle) noexcept {
        context = &detail::contextOf(handle);
        return false;
    }
    TaskContext& await_resume() noexcept { return *context; }
};
inline ThisTask thisTask() { return {}; }

// Removes a cancellation handler when it goes out of scope.
class CancellationRegistration {
public:
    CancellationRegistration() = default;
    CancellationRegistration(std::shared_ptr<TaskContext> context, CancellationState::HandlerId id)
        : context_(std::move(context)), id_(id) {}
    CancellationRegistration(CancellationRegistration&& other) noexcept
        : context_(std::move(other.context_)), id_(std::exchange(other.id_, CancellationState::noHandler)) {}
    CancellationRegistration& operator=(CancellationRegistration&& other) noexcept {
        if (this != &other) {
            reset();
            context_ = std::move(other.context_);
            id_ = std::exchange(other.id_, CancellationState::noHandler);
        }
        return *this;
    }
    ~CancellationRegistration() { reset(); }
    void reset() {
        if (context_) context_->cancellation().removeHandler(id_);
        context_.reset();
        id_ = CancellationState::noHandler;
    }

private:
    std::shared_ptr<TaskContext> context_;
    CancellationState::HandlerId id_ = CancellationState::noHandler;
};

template <typename Handler>
CancellationRegistration TaskContext::onCancellation(Handler handler) {
    const auto id = cancellation_.addHandler(std::move(handler));
    return CancellationRegistration(shared_from_this(), id);
}

}  // namespace ovrin::async
