#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

namespace ovrin::platform {

struct XcbDisconnect {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using XcbConnectionHandle = std::unique_ptr<xcb_connection_t, XcbDisconnect>;

// A connection of our own to the X server, apart from the toolkit's, so that what we select on
// the root window and read from it never mixes with the windows' events.
struct XcbConnection {
    XcbConnectionHandle handle;
    xcb_window_t root = XCB_WINDOW_NONE;

    xcb_connection_t* get() const { return handle.get(); }
};

// Connects to `display` (empty: $DISPLAY). Nothing when there is no X server to reach.
std::optional<XcbConnection> connectToX(const std::string& display = {});

// `connection`, connected to `display` first when it is absent or broken (a restarted X server):
// for owners that keep one connection across many calls. Null when there is no X server to reach.
const XcbConnection* liveConnection(std::optional<XcbConnection>& connection, const std::string& display);

// The atom named `name`, or XCB_ATOM_NONE when the server cannot say.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name);

// The window that owns `selection` now (XCB_WINDOW_NONE when nobody does); nothing when the
// server does not answer.
std::optional<xcb_window_t> selectionOwner(xcb_connection_t* connection, xcb_atom_t selection);

template <typename Reply>
struct FreeReply {
    void operator()(Reply* reply) const { std::free(reply); }
};
// xcb replies are malloc'ed and owned by the caller.
template <typename Reply>
using XcbReply = std::unique_ptr<Reply, FreeReply<Reply>>;

}  // namespace ovrin::platform
