#pragma once

#include "core/async/Task.h"

#include <cstdint>
#include <functional>
#include <optional>

namespace ovrin {

// The keys that paste in a window: Control+V; Control+Shift+V in terminals; Shift+Insert in X
// terminals (xterm, rxvt) that paste the PRIMARY selection and take Control+Shift+V as a literal ^V.
enum class PasteKeys { controlV, controlShiftV, shiftInsert };

// Where a paste goes, as captured when the dictation began, and the keys it takes.
struct PasteDestination {
    std::int32_t pid = 0;
    // The window that was active; none where the session cannot say, and then only the process
    // is compared.
    std::optional<std::uint64_t> window;
    PasteKeys keys = PasteKeys::controlV;
};

// Sends the paste keystroke. The keystroke goes to whichever window has focus, so the sender
// itself checks, right before sending, that the focused window is still the destination's.
class PasteSending {
public:
    enum class Outcome {
        sent,
        // This session does not let the program send keys.
        notPossible,
        // The window in front is no longer the destination's, the last look found the
        // destination changed, or the user kept holding a modifier that would have turned the
        // paste into another shortcut.
        destinationChanged,
    };
    using Keys = PasteKeys;
    // The caller's own check of the destination (its focused field, the user's input), asked
    // after every wait and right before the keys; false refuses the paste.
    using LastLook = std::function<async::Task<bool>()>;

    virtual ~PasteSending() = default;

    // Whether keys can be sent at all, asked before anything is put on the clipboard.
    virtual bool canSend() const = 0;
    // The window that has the keyboard now, to be handed back in a destination.
    virtual std::optional<std::uint64_t> activeWindow() const = 0;
    // The keys that paste in the window in front. `terminal` is what the accessibility bus says of
    // the focused element: a text entry is one even inside a terminal's window (its find bar),
    // and only when the bus says nothing does the window decide. Asked once, before the text is
    // offered, so that it is offered where those keys read it.
    virtual Keys keysFor(std::optional<bool> terminal) const = 0;
    // Sends the destination's keys to its window, after `lastLook` agreed and the destination's
    // window was found in front once more.
    virtual async::Task<Outcome> sendPaste(PasteDestination destination, LastLook lastLook) = 0;

protected:
    PasteSending() = default;
    PasteSending(const PasteSending&) = delete;
    PasteSending& operator=(const PasteSending&) = delete;
};

}  // namespace ovrin
