#pragma once

namespace ovrin::platform {

// Whether the X display named by $DISPLAY lets the program observe the keyboard (XInput 2.0 or
// later, for raw key events) and post keys (XTest). False when there is no display to reach.
// Opens a connection of its own and closes it before returning.
bool displayOffersInputExtensions();

}  // namespace ovrin::platform
