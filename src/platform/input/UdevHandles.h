/*
 * Wraps each libudev and libevdev handle type in a std::unique_ptr whose deleter calls that
 * library's own release function, so a handle is let go when its owner goes out of scope or is
 * reset.
 */
#pragma once

#include <libevdev/libevdev.h>
#include <libudev.h>

#include <memory>

// Owners of the libudev and libevdev objects, so that each is released exactly once.
namespace ovrin::platform::udev {

// std::unique_ptr never calls its deleter on a null pointer, so these release functions only ever
// receive non-null handles.
struct ContextRelease {
    void operator()(::udev* context) const noexcept { udev_unref(context); }
};
struct EnumerationRelease {
    void operator()(udev_enumerate* enumeration) const noexcept { udev_enumerate_unref(enumeration); }
};
struct DeviceRelease {
    void operator()(udev_device* device) const noexcept { udev_device_unref(device); }
};
struct MonitorRelease {
    void operator()(udev_monitor* monitor) const noexcept { udev_monitor_unref(monitor); }
};
// libevdev objects are freed outright rather than unreferenced, so only one owner may hold a given
// one.
struct EvdevRelease {
    void operator()(libevdev* device) const noexcept { libevdev_free(device); }
};

using Context = std::unique_ptr<::udev, ContextRelease>;
using Enumeration = std::unique_ptr<udev_enumerate, EnumerationRelease>;
using Device = std::unique_ptr<udev_device, DeviceRelease>;
using Monitor = std::unique_ptr<udev_monitor, MonitorRelease>;
using Evdev = std::unique_ptr<libevdev, EvdevRelease>;

}  // namespace ovrin::platform::udev
