#pragma once

#include "platform/input/InputDevices.h"

#include <libudev.h>

#include <optional>

namespace ovrin::platform {

// `device` as an entry, when it is a keyboard or a pointer with an event node. Udev's input
// rules mark each kind with a property such as ID_INPUT_KEYBOARD=1.
std::optional<InputDeviceEntry> inputDeviceEntry(udev_device* device);

}  // namespace ovrin::platform
