#pragma once

#include "core/shortcut/InputEvents.h"
#include "core/shortcut/KeyCodes.h"

#include <bitset>

namespace ovrin {

// The keys held down, as far as the transitions seen so far tell. Sources that do not report
// modifier state or autorepeat (X11 raw events) get both from here: a key-down for a key
// already down is a repeat.
class HeldKeys {
public:
    // The event `input` makes, given the keys held before it; then records the transition.
    KeyEvent observe(const RawInput& input);
    // Nothing is known to be held any more (the source lost events).
    void clear() { down_.reset(); }

    bool isDown(int code) const { return inRange(code) && down_.test(static_cast<std::size_t>(code)); }
    Modifiers modifiers() const;

private:
    static bool inRange(int code) { return code >= 0 && code < keys::count; }

    std::bitset<keys::count> down_;
};

}  // namespace ovrin
