#pragma once

#include "platform/x11/KeyboardMap.h"

#include <xcb/xcb.h>

#include <optional>

namespace ovrin::platform {

// The X server's core keyboard map now. Nothing when the server does not answer.
std::optional<KeyboardMap> readKeyboardMap(xcb_connection_t* connection);

// Presses or releases `keycode` through XTest, as if typed on the keyboard, and flushes.
void postKey(xcb_connection_t* connection, Keycode keycode, bool down);

}  // namespace ovrin::platform
