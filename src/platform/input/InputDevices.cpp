/*
 * Finds input devices through udev and opens and identifies them. listInputDevices() scans the
 * input subsystem and keeps what inputDeviceEntry accepts; openInputDevice() opens a node
 * read-only and non-blocking; identifyInputDevice() asks libevdev for the name and whether KEY_FN
 * is reported. The two probes open each listed keyboard in turn and stop at the first that passes.
 */
#include "platform/input/InputDevices.h"

#include "platform/input/UdevHandles.h"
#include "platform/input/UdevInputDevice.h"

#include <fcntl.h>

namespace ovrin::platform {

std::vector<InputDeviceEntry> listInputDevices() {
    std::vector<InputDeviceEntry> found;
    const udev::Context context(udev_new());
    // Without udev the list is empty rather than an error, so callers see no devices.
    if (!context) return found;
    const udev::Enumeration enumeration(udev_enumerate_new(context.get()));
    if (!enumeration || udev_enumerate_add_match_subsystem(enumeration.get(), "input") < 0 ||
        udev_enumerate_scan_devices(enumeration.get()) < 0)
        return found;
    udev_list_entry* listed = nullptr;
    udev_list_entry_foreach(listed, udev_enumerate_get_list_entry(enumeration.get())) {
        const udev::Device device(udev_device_new_from_syspath(context.get(), udev_list_entry_get_name(listed)));
        // A device gone between the scan and this lookup is skipped.
        if (!device) continue;
        if (auto entry = inputDeviceEntry(device.get())) found.push_back(std::move(*entry));
    }
    return found;
}

FileDescriptor openInputDevice(const std::string& node) {
    // Non-blocking is what InputDeviceReader requires; on failure the descriptor is -1 and errno
    // is left for the caller to report.
    return FileDescriptor(::open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
}

std::optional<InputDeviceIdentity> identifyInputDevice(int device) {
    libevdev* described = nullptr;
    // Fails for a descriptor that is not an evdev device, such as a node that does not answer.
    if (libevdev_new_from_fd(device, &described) < 0) return std::nullopt;
    const udev::Evdev owned(described);
    const char* name = libevdev_get_name(described);
    // A device without a name gets an empty one.
    return InputDeviceIdentity{name ? name : "", libevdev_has_event_code(described, EV_KEY, KEY_FN) == 1};
}

namespace {

// Whether some keyboard this user can open passes `test`.
template <typename Test>
bool anyReadableKeyboard(Test test) {
    for (const auto& entry : listInputDevices()) {
        if (!entry.keyboard) continue;
        const auto device = openInputDevice(entry.node);
        // Each opened descriptor closes when the iteration ends, so probing holds no device open.
        if (device && test(device.get())) return true;
    }
    return false;
}

}  // namespace

bool inputDevicesReadable() {
    return anyReadableKeyboard([](int device) { return identifyInputDevice(device).has_value(); });
}

bool anyKeyboardReportsFn() {
    return anyReadableKeyboard([](int device) {
        const auto identity = identifyInputDevice(device);
        return identity && identity->reportsFn;
    });
}

}  // namespace ovrin::platform
