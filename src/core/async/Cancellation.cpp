/*
 * Keeps one flag and a list of handlers under one mutex, so a handler added while cancel runs
 * either is in the list when it is swapped out or runs at once in addHandler.
 */
#include "core/async/Cancellation.h"

#include <algorithm>

namespace ovrin::async {

void CancellationState::cancel() {
    std::vector<std::pair<HandlerId, std::function<void()>>> toRun;
    {
        std::lock_guard lock(mutex_);
        if (cancelled_.exchange(true, std::memory_order_acq_rel)) return;
        toRun.swap(handlers_);
    }
    // Handlers run after the lock is released, so a handler may call addHandler or removeHandler,
    // which take the same non-recursive mutex.
    for (auto& [id, handler] : toRun) handler();
}

CancellationState::HandlerId CancellationState::addHandler(std::function<void()> handler) {
    {
        std::lock_guard lock(mutex_);
        if (!isCancelled()) {
            const HandlerId id = nextId_++;
            handlers_.emplace_back(id, std::move(handler));
            return id;
        }
    }
    handler();
    return noHandler;
}

void CancellationState::removeHandler(HandlerId id) {
    if (id == noHandler) return;
    std::lock_guard lock(mutex_);
    std::erase_if(handlers_, [id](const auto& entry) { return entry.first == id; });
}

}  // namespace ovrin::async
