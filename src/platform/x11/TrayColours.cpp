#include "platform/x11/TrayColours.h"

#include "platform/x11/XcbConnection.h"

#include <algorithm>
#include <cstdint>

namespace ovrin::platform {

std::optional<Rgba> trayForeground(const std::string& display) {
    const auto connection = connectToX(display);
    if (!connection) return std::nullopt;
    xcb_connection_t* c = connection->get();
    const xcb_atom_t selection = internAtom(c, "_NET_SYSTEM_TRAY_S0");
    const xcb_atom_t colours = internAtom(c, "_NET_SYSTEM_TRAY_COLORS");
    if (selection == XCB_ATOM_NONE || colours == XCB_ATOM_NONE) return std::nullopt;
    const auto owner = selectionOwner(c, selection);
    if (!owner || *owner == XCB_WINDOW_NONE) return std::nullopt;
    XcbReply<xcb_get_property_reply_t> property(
        xcb_get_property_reply(c, xcb_get_property(c, 0, *owner, colours, XCB_ATOM_CARDINAL, 0, 12), nullptr));
    // Foreground, error, warning and success, each as red, green and blue from 0 to 65535.
    if (!property || property->format != 32 || xcb_get_property_value_length(property.get()) < 3 * 4)
        return std::nullopt;
    const auto* value = static_cast<const std::uint32_t*>(xcb_get_property_value(property.get()));
    const auto channel = [](std::uint32_t v) { return static_cast<double>(std::min<std::uint32_t>(v, 65535)) / 65535.0; };
    return Rgba{channel(value[0]), channel(value[1]), channel(value[2]), 1};
}

}  // namespace ovrin::platform
