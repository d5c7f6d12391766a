#pragma once

#include "core/async/Executor.h"
#include "core/async/Task.h"
#include "core/insertion/PasteboardLease.h"

#include <memory>

namespace ovrin {

// When the clipboard goes back to the user after a paste keystroke. A fixed delay loses the race
// against a slow application, which would then paste the user's old clipboard; so the lease is
// kept until the destination has fetched the offered text, though never for less than
// `leaseMinimumHold` nor longer than `leaseMaximumHold` after the keystroke.
inline constexpr async::Duration leaseMinimumHold = async::seconds(1);
inline constexpr async::Duration leaseMaximumHold = async::seconds(5);
inline constexpr async::Duration leaseFetchPoll = async::seconds(0.05);

// Restores `lease` once the paste sent just now has had its chance to read the clipboard; the
// lease is restored also when the task is cancelled. Runs on the task's executor.
async::Task<void> restoreAfterPaste(std::shared_ptr<PasteboardLease> lease);

}  // namespace ovrin
