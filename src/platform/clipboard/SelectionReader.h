#pragma once

#include "platform/clipboard/ClipboardTargets.h"

#include <chrono>
#include <optional>
#include <string>

namespace ovrin::platform {

// Every representation the owner of an X11 selection (CLIPBOARD, or PRIMARY) offers now, as (target, bytes) pairs in
// the owner's order, asked for over a connection and a window of its own, large ones by the
// incremental (INCR) protocol. Blocks until done or until `deadline`: for a worker thread.
// Empty when nobody owns the clipboard. Nothing when the X server cannot be reached, or when the
// owner refused a target or did not finish before the deadline: a partial copy is no copy.
std::optional<Representations> readClipboard(const std::string& display, std::chrono::steady_clock::time_point deadline,
                                             const char* selection = "CLIPBOARD");

}  // namespace ovrin::platform
