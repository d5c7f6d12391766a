/*
 * Opens private XCB connections and answers small one-shot queries on them. connectToX picks the
 * root window of the screen the display string names. liveConnection lets an owner keep one
 * optional connection, drop it once XCB reports an error, and reconnect on the next call. The
 * query helpers block on their replies and free them through XcbReply.
 */
#include "platform/x11/XcbConnection.h"

#include <cstring>

namespace ovrin::platform {

std::optional<XcbConnection> connectToX(const std::string& display) {
    int screenNumber = 0;
    // xcb_connect returns a connection object even on failure, so the error flag must be checked
    // too. A failed handle is still disconnected by its deleter.
    XcbConnectionHandle handle(xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber));
    if (!handle || xcb_connection_has_error(handle.get())) return std::nullopt;
    auto screens = xcb_setup_roots_iterator(xcb_get_setup(handle.get()));
    // screenNumber comes from the display string, for example 1 for ":0.1". The loop advances past
    // that many screens, and a number beyond the last screen leaves rem at 0 and gives nothing.
    for (int skipped = 0; skipped < screenNumber && screens.rem > 0; ++skipped) xcb_screen_next(&screens);
    if (screens.rem == 0) return std::nullopt;
    return XcbConnection{std::move(handle), screens.data->root};
}

const XcbConnection* liveConnection(std::optional<XcbConnection>& connection, const std::string& display) {
    // A broken connection never recovers, so it is released before reconnecting. If the reconnect
    // fails, the optional stays empty and the next call tries again.
    if (connection && xcb_connection_has_error(connection->get())) connection.reset();
    if (!connection) connection = connectToX(display);
    return connection ? &*connection : nullptr;
}

xcb_atom_t internAtom(xcb_connection_t* connection, const char* name) {
    // only_if_exists is 0, so the server creates the atom when it does not exist yet.
    const auto cookie = xcb_intern_atom(connection, 0, static_cast<uint16_t>(std::strlen(name)), name);
    XcbReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::optional<xcb_window_t> selectionOwner(xcb_connection_t* connection, xcb_atom_t selection) {
    XcbReply<xcb_get_selection_owner_reply_t> reply(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, selection), nullptr));
    if (!reply) return std::nullopt;
    return reply->owner;
}

}  // namespace ovrin::platform
