#include "core/insertion/LeaseRestore.h"

#include "core/async/Sleep.h"
#include "core/common/CancellationError.h"

#include <algorithm>
#include <chrono>

namespace ovrin {

namespace {

// Once fetched, or once someone else owns the clipboard, waiting longer gains nothing.
bool stillWaiting(const PasteboardLease& lease) {
    return !lease.restored() && !lease.offerFetched() && !lease.overwritten();
}

}  // namespace

async::Task<void> restoreAfterPaste(std::shared_ptr<PasteboardLease> lease) {
    try {
        auto& task = co_await async::thisTask();
        const auto giveUpAt = task.executor().now() + leaseMaximumHold;
        co_await async::sleep(leaseMinimumHold);
        while (stillWaiting(*lease)) {
            const auto left = std::chrono::duration_cast<async::Duration>(giveUpAt - task.executor().now());
            if (left <= async::Duration::zero()) break;
            co_await async::sleep(std::min(leaseFetchPoll, left));
        }
    } catch (const CancellationError&) {
        // Restoring early can only spoil this one paste; not restoring would lose what the user
        // had on the clipboard.
    }
    lease->restore();
}

}  // namespace ovrin
