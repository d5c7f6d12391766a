#include "platform/x11/WindowProcess.h"

#include "platform/x11/XcbConnection.h"

#include <xcb/res.h>

namespace ovrin::platform {

namespace {

std::optional<std::uint32_t> cardinalProperty(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                              xcb_atom_t type) {
    if (property == XCB_ATOM_NONE) return std::nullopt;
    const auto cookie = xcb_get_property(connection, 0, window, property, type, 0, 1);
    XcbReply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4) return std::nullopt;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

std::optional<pid_t> processFromServer(xcb_connection_t* connection, xcb_window_t window) {
    const auto* extension = xcb_get_extension_data(connection, &xcb_res_id);
    if (!extension || !extension->present) return std::nullopt;
    xcb_res_client_id_spec_t spec{window, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID};
    const auto cookie = xcb_res_query_client_ids(connection, 1, &spec);
    XcbReply<xcb_res_query_client_ids_reply_t> reply(xcb_res_query_client_ids_reply(connection, cookie, nullptr));
    if (!reply) return std::nullopt;
    for (auto ids = xcb_res_query_client_ids_ids_iterator(reply.get()); ids.rem > 0;
         xcb_res_client_id_value_next(&ids)) {
        if ((ids.data->spec.mask & XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID) == 0) continue;
        if (xcb_res_client_id_value_value_length(ids.data) < 1) continue;
        return static_cast<pid_t>(*xcb_res_client_id_value_value(ids.data));
    }
    return std::nullopt;
}

}  // namespace

std::optional<xcb_window_t> activeWindow(xcb_connection_t* connection, xcb_window_t root) {
    const auto window =
        cardinalProperty(connection, root, internAtom(connection, "_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW);
    if (!window || *window == XCB_WINDOW_NONE) return std::nullopt;
    return *window;
}

std::optional<pid_t> windowProcess(xcb_connection_t* connection, xcb_window_t window) {
    if (auto pid = processFromServer(connection, window)) return pid;
    const auto declared =
        cardinalProperty(connection, window, internAtom(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    if (!declared || *declared == 0) return std::nullopt;
    return static_cast<pid_t>(*declared);
}

}  // namespace ovrin::platform
