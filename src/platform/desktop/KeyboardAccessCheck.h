#pragma once

#include "core/shortcut/ShortcutMonitoring.h"
#include "platform/desktop/AccessibilityBus.h"

namespace ovrin::platform {

// Whether this session lets the program hear the dictation key, asked afresh on every call so
// that a switch turned in the desktop's settings counts at once. Costs one round trip to the
// accessibility bus and, when that is on, one short connection to the X display.
KeyboardAccess keyboardAccess();

// The same with the accessibility bus's switch read from `bus`.
KeyboardAccess keyboardAccess(const AccessibilityBus& bus);

}  // namespace ovrin::platform
