#pragma once

#include "core/async/Task.h"

#include <coroutine>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>

namespace ovrin::async {

// A bounded channel with many producers (any thread) and one consumer (a task).
// When the buffer is full the newest item is refused: send() returns false and the items
// already queued are kept, so a slow consumer sees a gap at the end rather than holes.
// The bound is a count of items, or, with a weighing function, a total of their weights (the
// seconds of audio a stream holds, whatever size its pieces come in).
// The channel ends normally with finish() or with an error through fail(); the consumer
// still receives every queued item before it sees the end or the error.
template <typename T>
class Channel : public std::enable_shared_from_this<Channel<T>> {
public:
    using Weigh = std::function<std::size_t(const T&)>;

    static std::shared_ptr<Channel> make(std::size_t capacity) {
        return std::shared_ptr<Channel>(new Channel(capacity, nullptr));
    }
    // Holds items while their weights add up to at most `capacity`. `weigh` is called with the
    // channel's lock held, on the producer's and the consumer's threads.
    static std::shared_ptr<Channel> make(std::size_t capacity, Weigh weigh) {
        return std::shared_ptr<Channel>(new Channel(capacity, std::move(weigh)));
    }

    // Thread-safe. False when the channel is full or already ended.
    bool send(T item) {
        std::coroutine_handle<> waiter;
        Executor* executor = nullptr;
        {
            std::lock_guard lock(mutex_);
            const std::size_t weight = weightOf(item);
            if (ended_ || weight > capacity_ - held_) return false;
            held_ += weight;
            buffer_.push_back(std::move(item));
            waiter = takeWaiter(executor);
        }
        if (waiter) executor->post([waiter] { waiter.resume(); });
        return true;
    }

    // Thread-safe and idempotent; only the first ending counts.
    void finish() { end(nullptr); }
    void fail(std::exception_ptr error) {
        end(error ? std::move(error) : std::make_exception_ptr(CancellationError()));
    }

    bool isEnded() const {
        std::lock_guard lock(mutex_);
        return ended_;
    }
    std::size_t size() const {
        std::lock_guard lock(mutex_);
        return buffer_.size();
    }
    std::size_t capacity() const { return capacity_; }
    // The total weight queued: the item count without a weighing function.
    std::size_t held() const {
        std::lock_guard lock(mutex_);
        return held_;
    }

    // `co_await channel->next()`: the next item, or nothing once the channel has finished and
    // is drained; throws the channel's error after draining. A cancelled consumer that would
    // have to wait gets the cancellation error instead; queued items stay for a later call.
    auto next() { return NextAwaiter{this->shared_from_this(), {}, 0}; }

private:
    Channel(std::size_t capacity, Weigh weigh) : capacity_(capacity), weigh_(std::move(weigh)) {}

    std::size_t weightOf(const T& item) const { return weigh_ ? weigh_(item) : 1; }

    struct NextAwaiter {
        std::shared_ptr<Channel> channel;
        CancellationRegistration registration;
        std::uint64_t waitId;

        bool await_ready() const {
            std::lock_guard lock(channel->mutex_);
            return !channel->buffer_.empty() || channel->ended_;
        }

        template <typename Promise>
        bool await_suspend(std::coroutine_handle<Promise> handle) {
            auto& context = detail::contextOf(handle);
            {
                std::lock_guard lock(channel->mutex_);
                if (!channel->buffer_.empty() || channel->ended_) return false;
                waitId = ++channel->lastWaitId_;
                if (context.isCancelled()) {
                    channel->cancelledWaitId_ = waitId;
                    return false;
                }
                channel->waiter_ = handle;
                channel->waiterExecutor_ = &context.executor();
            }
            // The handler may run late, after this wait ended and another began; the wait
            // identifier keeps it from touching any wait but its own.
            auto id = context.cancellation().addHandler([weak = std::weak_ptr(channel), waitId = waitId] {
                auto strong = weak.lock();
                if (!strong) return;
                Executor* executor = nullptr;
                std::coroutine_handle<> waiter;
                {
                    std::lock_guard lock(strong->mutex_);
                    if (strong->lastWaitId_ != waitId) return;
                    waiter = strong->takeWaiter(executor);
                    if (waiter) strong->cancelledWaitId_ = waitId;
                }
                if (waiter) executor->post([waiter] { waiter.resume(); });
            });
            registration = CancellationRegistration(handle.promise().context, id);
            return true;
        }

        std::optional<T> await_resume() {
            registration.reset();
            std::exception_ptr error;
            {
                std::lock_guard lock(channel->mutex_);
                if (waitId != 0 && channel->cancelledWaitId_ == waitId) {
                    error = std::make_exception_ptr(CancellationError());
                } else if (!channel->buffer_.empty()) {
                    std::optional<T> item(std::move(channel->buffer_.front()));
                    channel->buffer_.pop_front();
                    channel->held_ -= channel->weightOf(*item);
                    return item;
                } else {
                    error = channel->error_;
                }
            }
            // Thrown outside the lock: nothing is held while the error travels.
            if (error) std::rethrow_exception(error);
            return std::nullopt;
        }
    };

    std::coroutine_handle<> takeWaiter(Executor*& executor) {
        executor = std::exchange(waiterExecutor_, nullptr);
        return std::exchange(waiter_, {});
    }

    void end(std::exception_ptr error) {
        std::coroutine_handle<> waiter;
        Executor* executor = nullptr;
        {
            std::lock_guard lock(mutex_);
            if (ended_) return;
            ended_ = true;
            error_ = std::move(error);
            waiter = takeWaiter(executor);
        }
        if (waiter) executor->post([waiter] { waiter.resume(); });
    }

    const std::size_t capacity_;
    const Weigh weigh_;
    mutable std::mutex mutex_;
    std::size_t held_ = 0;
    std::deque<T> buffer_;
    bool ended_ = false;
    std::exception_ptr error_;
    std::coroutine_handle<> waiter_;
    Executor* waiterExecutor_ = nullptr;
    std::uint64_t lastWaitId_ = 0;
    std::uint64_t cancelledWaitId_ = 0;
};

}  // namespace ovrin::async
