#include "platform/input/UdevInputDevice.h"

#include <string_view>

namespace ovrin::platform {

namespace {

bool hasProperty(udev_device* device, const char* name) {
    const char* value = udev_device_get_property_value(device, name);
    return value && std::string_view(value) == "1";
}

}  // namespace

std::optional<InputDeviceEntry> inputDeviceEntry(udev_device* device) {
    const char* node = udev_device_get_devnode(device);
    // The same device also has a legacy node (/dev/input/mouse*, js*) that speaks another format.
    if (!node || !std::string_view(node).starts_with("/dev/input/event")) return std::nullopt;
    InputDeviceEntry entry{node, hasProperty(device, "ID_INPUT_KEYBOARD"),
                           hasProperty(device, "ID_INPUT_MOUSE") || hasProperty(device, "ID_INPUT_TOUCHPAD")};
    if (!entry.keyboard && !entry.pointer) return std::nullopt;
    return entry;
}

}  // namespace ovrin::platform
