#pragma once

#include "core/log/DiagnosticLog.h"
#include "core/shortcut/InputSource.h"
#include "platform/input/FileDescriptor.h"
#include "platform/input/InputDevices.h"

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace ovrin::platform {

class InputDeviceHotplug;
class InputDeviceReader;

// Keys and clicks read straight from the input devices (/dev/input/event*): the only way to hear
// Fn, which never reaches X11, and to hear the keyboard at all where the display server does not
// share it (Wayland). Listen-only: devices are never grabbed, so every application still gets
// every key. Needs read access to the devices (the `input` group, or an ACL udev grants). Devices
// plugged in later are picked up; one unplugged is let go, and if it held a key down the source
// reports the loss, since that key's release will never come. Main thread only.
class EvdevInputSource final : public InputSource {
public:
    // Pointers add clicks, for a session where nothing else reports them.
    enum class Watch { keyboards, keyboardsAndPointers };

    static constexpr std::string_view logCategory = "keyboard";

    explicit EvdevInputSource(Watch watch = Watch::keyboardsAndPointers, std::shared_ptr<DiagnosticLog> log = nullptr);
    ~EvdevInputSource() override;

    // Opens every keyboard (and pointer) this user can read; false when no keyboard can be read.
    bool start(ShortcutChoice choice) override;
    void stop() override;
    // XTest keys exist only in the X server.
    bool hearsPostedKeys() const override { return false; }

    // Reads `device`, already open and non-blocking, as if it were the device at `node`; its end
    // counts as an unplug. What start() does for each device it opens.
    void listenTo(const std::string& node, FileDescriptor device);

    // Which devices the next start() opens.
    void setWatch(Watch watch) { watch_ = watch; }
    bool running() const { return running_; }
    std::size_t deviceCount() const { return devices_.size(); }

private:
    // What the device says about itself, when it was opened.
    std::optional<InputDeviceIdentity> open(const InputDeviceEntry& entry);
    void deviceEnded(const std::string& node, int error);
    void deviceRemoved(const std::string& node);
    void forget(std::map<std::string, std::unique_ptr<InputDeviceReader>>::iterator device);
    void reportLost();

    Watch watch_;
    std::shared_ptr<DiagnosticLog> logOwner_;
    Logger log_;
    bool running_ = false;
    std::unique_ptr<InputDeviceHotplug> hotplug_;
    // By event node.
    std::map<std::string, std::unique_ptr<InputDeviceReader>> devices_;
};

}  // namespace ovrin::platform
