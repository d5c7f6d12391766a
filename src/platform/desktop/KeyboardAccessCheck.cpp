#include "platform/desktop/KeyboardAccessCheck.h"

#include "platform/desktop/DisplayInputExtensions.h"
#include "platform/input/InputDevices.h"

namespace ovrin::platform {

KeyboardAccess keyboardAccess() { return keyboardAccess(AccessibilityBus()); }

KeyboardAccess keyboardAccess(const AccessibilityBus& bus) {
    if (!bus.isEnabled()) return KeyboardAccess::accessibilityOff;
    // An X display is the usual way in; reading the devices directly is what is left on Wayland.
    if (displayOffersInputExtensions() || inputDevicesReadable()) return KeyboardAccess::allowed;
    return KeyboardAccess::keyboardUnobservable;
}

}  // namespace ovrin::platform
