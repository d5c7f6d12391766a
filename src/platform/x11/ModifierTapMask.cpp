#include "platform/x11/ModifierTapMask.h"

#include "core/shortcut/KeyCodes.h"
#include "platform/x11/ServerKeyboard.h"

#include <xcb/xtest.h>

namespace ovrin::platform {

ModifierTapMask::ModifierTapMask(Announce announce, std::string display)
    : announce_(std::move(announce)), display_(std::move(display)) {}

bool ModifierTapMask::mask() {
    const auto* connection = liveConnection(connection_, display_);
    if (!connection) return false;
    auto* x = connection->get();
    const auto* extension = xcb_get_extension_data(x, &xcb_test_id);
    if (!extension || !extension->present) return false;
    // Read each time: the user may change layouts while the program runs.
    const auto map = readKeyboardMap(x);
    const auto empty = map ? emptyKeycode(*map) : std::nullopt;
    if (!empty) return false;
    for (const bool down : {true, false}) {
        if (announce_)
            announce_(
                RawInput{down ? RawInput::Kind::keyDown : RawInput::Kind::keyUp, *empty - keys::x11Offset, false});
        postKey(x, *empty, down);
    }
    return true;
}

}  // namespace ovrin::platform
