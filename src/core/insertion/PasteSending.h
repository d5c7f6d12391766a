#pragma once

#include "core/async/Task.h"

#include <cstdint>

namespace ovrin {

// Sends the paste keystroke. The keystroke goes to whichever window has focus, so the sender
// itself checks, right before sending, that the focused window still belongs to the target.
class PasteSending {
public:
    enum class Outcome {
        sent,
        // This session does not let the program send keys.
        notPossible,
        // The window in front no longer belongs to the target, or the user kept holding a
        // modifier that would have turned the paste into another shortcut.
        destinationChanged,
    };

    virtual ~PasteSending() = default;

    // Whether keys can be sent at all, asked before anything is put on the clipboard.
    virtual bool canSend() const = 0;
    // Sends Control+V (Control+Shift+V when `terminal`, or when the sender itself recognises
    // the window as a terminal) to `pid`'s focused window.
    virtual async::Task<Outcome> sendPaste(std::int32_t pid, bool terminal) = 0;

protected:
    PasteSending() = default;
    PasteSending(const PasteSending&) = delete;
    PasteSending& operator=(const PasteSending&) = delete;
};

}  // namespace ovrin
