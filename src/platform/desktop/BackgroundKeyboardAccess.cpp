/*
 * Keeps a last-known keyboard access answer that callers read at once, while one worker thread
 * runs the blocking check each time an ask sets `wanted_`. The worker and the asks share `last_`,
 * `wanted_` and `stopping_` under `mutex_`, and a changed finding goes back to the main executor,
 * guarded by `self_`.
 */
#include "platform/desktop/BackgroundKeyboardAccess.h"

#include <utility>

namespace ovrin::platform {

BackgroundKeyboardAccess::BackgroundKeyboardAccess(async::Executor& mainExecutor,
                                                   std::function<KeyboardAccess()> check)
    : executor_(mainExecutor), check_(std::move(check)),
      self_(std::make_shared<BackgroundKeyboardAccess*>(this)), last_(check_()) {
    // Started last, once `last_` already holds the first finding, so the worker never compares
    // against an unset value.
    worker_ = std::thread([this] { checkWhenAsked(); });
}

BackgroundKeyboardAccess::~BackgroundKeyboardAccess() {
    *self_ = nullptr;
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    worker_.join();
}

KeyboardAccess BackgroundKeyboardAccess::current() {
    KeyboardAccess known;
    {
        std::lock_guard lock(mutex_);
        known = last_;
        wanted_ = true;
    }
    wake_.notify_one();
    return known;
}

void BackgroundKeyboardAccess::checkWhenAsked() {
    std::unique_lock lock(mutex_);
    while (true) {
        wake_.wait(lock, [&] { return stopping_ || wanted_; });
        if (stopping_) return;
        // An ask that comes while this check runs gets a check of its own afterwards: the
        // switch it follows may have turned after this one read it.
        wanted_ = false;
        // The lock is dropped for the slow check, so current() keeps answering at once instead of
        // waiting on it.
        lock.unlock();
        const KeyboardAccess found = check_();
        lock.lock();
        // An unchanged finding posts nothing.
        if (found == last_) continue;
        last_ = found;
        executor_.post([self = std::weak_ptr(self_)] {
            auto owner = self.lock();
            if (owner && *owner && (*owner)->onChanged) (*owner)->onChanged();
        });
    }
}

}  // namespace ovrin::platform
