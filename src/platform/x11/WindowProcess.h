#pragma once

#include <xcb/xcb.h>

#include <optional>
#include <sys/types.h>

namespace ovrin::platform {

// The window the window manager marks active (`_NET_ACTIVE_WINDOW`), if any.
std::optional<xcb_window_t> activeWindow(xcb_connection_t* connection, xcb_window_t root);

// The process behind `window`: what the X server knows of the client that made it (XRes),
// which a client cannot misstate, else the `_NET_WM_PID` it declares. Nothing for a remote or
// unknown client.
std::optional<pid_t> windowProcess(xcb_connection_t* connection, xcb_window_t window);

}  // namespace ovrin::platform
