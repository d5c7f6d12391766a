#pragma once

#include "core/shortcut/InputEvents.h"
#include "platform/x11/XcbConnection.h"

#include <functional>
#include <optional>
#include <string>

namespace ovrin::platform {

// Keeps the dictation key, a modifier on its own (Right Alt), from reaching applications as a
// bare tap: Qt, KDE and Firefox give the keyboard to their menu bar when Alt is pressed and
// released with nothing between. While the key is held, `mask` posts through XTest a press and
// release of a key code the keyboard map leaves empty, so applications see Alt with another key,
// which types nothing and which nothing binds. Desktop automation tools keep the Windows key from
// opening the Start menu the same way. Each transition is announced before it is posted, so the
// key listener does not take it for the user's typing. Main executor only.
class ModifierTapMask {
public:
    using Announce = std::function<void(const RawInput&)>;

    explicit ModifierTapMask(Announce announce, std::string display = {});

    // False, and nothing posted, without an X server with XTest or a key code that types nothing.
    bool mask();

private:
    Announce announce_;
    std::string display_;
    std::optional<XcbConnection> connection_;
};

}  // namespace ovrin::platform
