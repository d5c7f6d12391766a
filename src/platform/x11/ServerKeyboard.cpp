#include "platform/x11/ServerKeyboard.h"

#include "platform/x11/XcbConnection.h"

#include <xcb/xtest.h>

#include <vector>

namespace ovrin::platform {

std::optional<KeyboardMap> readKeyboardMap(xcb_connection_t* connection) {
    const auto* setup = xcb_get_setup(connection);
    const auto count = static_cast<std::uint8_t>(setup->max_keycode - setup->min_keycode + 1);
    XcbReply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
        connection, xcb_get_keyboard_mapping(connection, setup->min_keycode, count), nullptr));
    if (!reply) return std::nullopt;
    const auto* keysyms = xcb_get_keyboard_mapping_keysyms(reply.get());
    const auto length = xcb_get_keyboard_mapping_keysyms_length(reply.get());
    return KeyboardMap{setup->min_keycode, reply->keysyms_per_keycode, std::vector<Keysym>(keysyms, keysyms + length)};
}

void postKey(xcb_connection_t* connection, Keycode keycode, bool down) {
    xcb_test_fake_input(connection, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, keycode, XCB_CURRENT_TIME, XCB_WINDOW_NONE,
                        0, 0, 0);
    xcb_flush(connection);
}

}  // namespace ovrin::platform
