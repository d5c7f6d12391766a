#pragma once

#include "core/insertion/PasteSending.h"
#include "core/shortcut/InputEvents.h"
#include "platform/x11/KeyboardMap.h"
#include "platform/x11/XcbConnection.h"

#include <functional>
#include <optional>
#include <string>
#include <sys/types.h>

namespace ovrin::platform {

// Sends the paste keystroke as XTest key events, which reach whichever window has the keyboard
// focus: so right before sending, it checks that the active window still belongs to the target
// and waits (briefly) for the user to let go of any modifier that would turn Control+V into
// another shortcut. Every key transition is announced just before it is posted, so that the
// listener for the dictation key can tell these keys from the user's typing. Main executor only.
class XTestPasteSender final : public PasteSending {
public:
    using Announce = std::function<void(const RawInput&)>;

    // How long a modifier the user still holds may delay the paste, and how often it is checked.
    static constexpr async::Duration modifierWait = async::seconds(0.5);
    static constexpr async::Duration modifierPoll = async::seconds(0.02);

    explicit XTestPasteSender(Announce announce, std::string display = {});

    bool canSend() const override;
    async::Task<Outcome> sendPaste(std::int32_t pid, bool terminal) override;

private:
    const XcbConnection* live() const;
    bool frontBelongsTo(pid_t pid) const;
    bool frontIsTerminal() const;
    std::optional<KeyboardMap> keyboardMap() const;
    bool modifierHeld(const KeyboardMap& map) const;
    async::Task<bool> modifiersReleased();
    void post(xcb_connection_t* x, Keycode keycode, bool down);

    Announce announce_;
    std::string display_;
    mutable std::optional<XcbConnection> connection_;
};

}  // namespace ovrin::platform
