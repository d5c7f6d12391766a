/*
 * Counts decoded samples and seams under one mutex and parks each waiter as a (target, resolver)
 * pair. `add` raises the total and resolves every waiter whose target is now reached, doing so
 * after releasing the lock, so a resumed task that calls back in does not find it held.
 */
#include "platform/sphinx/DecodingProgress.h"

namespace ovrin::platform {

void DecodingProgress::add(std::uint64_t samples) {
    std::vector<async::Resolver<void>> ready;
    {
        std::lock_guard lock(mutex_);
        decoded_ += samples;
        for (auto it = waiters_.begin(); it != waiters_.end();) {
            // A target equal to the total counts as reached.
            if (it->first <= decoded_) {
                ready.push_back(std::move(it->second));
                it = waiters_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& waiter : ready) waiter.resolve();
}

std::uint64_t DecodingProgress::decoded() const {
    std::lock_guard lock(mutex_);
    return decoded_;
}

void DecodingProgress::addSeam() {
    std::lock_guard lock(mutex_);
    ++seams_;
}

std::uint64_t DecodingProgress::seams() const {
    std::lock_guard lock(mutex_);
    return seams_;
}

async::Task<void> DecodingProgress::waitUntilDecoded(std::uint64_t samples) {
    auto wait = [this, samples](async::Resolver<void> resolver) {
        {
            std::lock_guard lock(mutex_);
            // The check and the registration happen under the lock that `add` takes, so a target
            // reached between them cannot be missed.
            if (decoded_ < samples) {
                waiters_.emplace_back(samples, std::move(resolver));
                return;
            }
        }
        resolver.resolve();
    };
    co_await async::fromCallback<void>(wait);
}

}  // namespace ovrin::platform
