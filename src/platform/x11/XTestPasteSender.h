#pragma once

#include "core/insertion/PasteSending.h"
#include "core/shortcut/InputEvents.h"
#include "platform/x11/KeyboardMap.h"
#include "platform/x11/TerminalWindows.h"
#include "platform/x11/XcbConnection.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace ovrin::platform {

// Sends the paste keystroke as XTest key events, which reach whichever window has the keyboard
// focus: so it waits (briefly) for the user to let go of any modifier that would turn Control+V
// into another shortcut, lets the caller take its last look, and right before sending checks
// that the active window is still the destination's, by window and by process. Every key transition is announced just before it is posted, so that the
// listener for the dictation key can tell these keys from the user's typing. Main executor only.
class XTestPasteSender final : public PasteSending {
public:
    using Announce = std::function<void(const RawInput&)>;

    // How long a modifier the user still holds may delay the paste, and how often it is checked.
    static constexpr async::Duration modifierWait = async::seconds(0.5);
    static constexpr async::Duration modifierPoll = async::seconds(0.02);

    explicit XTestPasteSender(Announce announce, std::string display = {});

    bool canSend() const override;
    std::optional<std::uint64_t> activeWindow() const override;
    Keys keysFor(std::optional<bool> terminal) const override;
    async::Task<Outcome> sendPaste(PasteDestination destination, LastLook lastLook) override;

private:
    const XcbConnection* live() const;
    // The destination's window is active (only its process is compared when its window is unknown).
    bool frontIs(const PasteDestination& destination) const;
    std::optional<WindowClass> frontWindowClass() const;
    std::optional<KeyboardMap> keyboardMap() const;
    bool modifierHeld(const KeyboardMap& map) const;
    async::Task<bool> modifiersReleased();
    void post(xcb_connection_t* x, Keycode keycode, bool down);

    Announce announce_;
    std::string display_;
    mutable std::optional<XcbConnection> connection_;
};

}  // namespace ovrin::platform
