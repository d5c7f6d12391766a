/*
 * Turns an XInput 2 raw event's type and detail into a RawInput. Key details are shifted down by
 * keys::x11Offset into the shared key codes. Click-button details keep their X button number.
 * Every other event type gives nothing.
 */
#include "platform/x11/XInputRawEvents.h"

#include "core/shortcut/KeyCodes.h"

#include <xcb/xinput.h>

namespace ovrin::platform {

std::optional<RawInput> rawInputFromXInput(std::uint16_t eventType, std::uint32_t detail) {
    const auto keyCode = static_cast<int>(detail) - keys::x11Offset;
    switch (eventType) {
    case XCB_INPUT_RAW_KEY_PRESS:
        // A detail below the offset has no key code, so the event is dropped rather than reported
        // with a negative code.
        if (keyCode < 0) return std::nullopt;
        return RawInput{RawInput::Kind::keyDown, keyCode, false};
    case XCB_INPUT_RAW_KEY_RELEASE:
        if (keyCode < 0) return std::nullopt;
        return RawInput{RawInput::Kind::keyUp, keyCode, false};
    case XCB_INPUT_RAW_BUTTON_PRESS:
        // Buttons outside the click range are dropped, and buttons are passed on without the key
        // offset.
        if (detail < keys::firstClickButton || detail > keys::lastClickButton) return std::nullopt;
        return RawInput{RawInput::Kind::buttonDown, static_cast<int>(detail), false};
    default: return std::nullopt;
    }
}

}  // namespace ovrin::platform
