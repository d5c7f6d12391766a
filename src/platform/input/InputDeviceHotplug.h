#pragma once

#include "platform/input/InputDevices.h"

#include <functional>
#include <memory>
#include <string>

namespace ovrin::platform {

// Keyboards and pointers plugged in and out while the program runs, as udev announces them once
// its rules have run (so a new node already carries its permissions). Reported on the Qt event
// loop of the thread that made the watcher; it may be destroyed from inside its callbacks.
class InputDeviceHotplug {
public:
    // Listens at once.
    InputDeviceHotplug();
    ~InputDeviceHotplug();

    InputDeviceHotplug(const InputDeviceHotplug&) = delete;
    InputDeviceHotplug& operator=(const InputDeviceHotplug&) = delete;

    // False where udev cannot announce devices (no udev, no netlink in a container): devices
    // present at start are all there will be.
    bool watching() const;

    std::function<void(const InputDeviceEntry&)> onAdded;
    std::function<void(const std::string& node)> onRemoved;

private:
    class Monitor;
    std::unique_ptr<Monitor> monitor_;
};

}  // namespace ovrin::platform
