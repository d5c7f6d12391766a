#pragma once

#include "platform/input/FileDescriptor.h"

#include <optional>
#include <string>
#include <vector>

namespace ovrin::platform {

// An input device udev knows, with an event node (/dev/input/event*) to read it through.
struct InputDeviceEntry {
    std::string node;
    bool keyboard = false;
    // A mouse or a touchpad.
    bool pointer = false;

    friend bool operator==(const InputDeviceEntry&, const InputDeviceEntry&) = default;
};

// The keyboards and pointers udev lists now. Empty where there is no /dev/input or no udev
// database (some containers).
std::vector<InputDeviceEntry> listInputDevices();

// Opens `node` to listen only: read-only, non-blocking, not inherited by child processes, and
// never grabbed. Empty, with errno set, when it cannot be opened (mostly: no permission).
FileDescriptor openInputDevice(const std::string& node);

// What an open device says about itself.
struct InputDeviceIdentity {
    std::string name;
    bool reportsFn = false;
};

// Nothing when `device` does not answer as an input device.
std::optional<InputDeviceIdentity> identifyInputDevice(int device);

// Whether this user can read at least one keyboard.
bool inputDevicesReadable();

// Whether a keyboard this user can read reports the Fn key. Most keyboards handle Fn in their own
// firmware and never send it.
bool anyKeyboardReportsFn();

}  // namespace ovrin::platform
