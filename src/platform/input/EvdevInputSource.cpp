/*
 * Turns the input devices this user can read into one input source. start() creates the hotplug
 * watcher before listing devices, opens each listed device, and keeps one InputDeviceReader per
 * event node in devices_, forwarding each reader's input to onInput. A device that ends or is
 * unplugged is erased from the map, and onLost is reported if it still held a key. stop() drops
 * the watcher and every reader, and the destructor calls it.
 */
#include "platform/input/EvdevInputSource.h"

#include "platform/input/InputDeviceHotplug.h"
#include "platform/input/InputDeviceReader.h"

#include <cerrno>
#include <cstring>

namespace ovrin::platform {

namespace {

std::string describe(const InputDeviceEntry& entry, const InputDeviceIdentity& identity) {
    return std::string(entry.keyboard ? "keyboard" : "pointer") + " \"" + identity.name + "\" (" + entry.node + ")" +
        (identity.reportsFn ? ", which reports Fn" : "");
}

}  // namespace

EvdevInputSource::EvdevInputSource(Watch watch, std::shared_ptr<DiagnosticLog> log)
    : watch_(watch), logOwner_(std::move(log)),
      log_(logOwner_ ? Logger(*logOwner_, std::string(dictationLogSubsystem), std::string(logCategory)) : Logger()) {}

EvdevInputSource::~EvdevInputSource() { stop(); }

bool EvdevInputSource::start(ShortcutChoice choice) {
    // A second start() while running returns true without reopening, recounting or logging
    // anything.
    if (running_) return true;
    // Watching before listing: a device plugged in between the two is announced, and found open.
    hotplug_ = std::make_unique<InputDeviceHotplug>();
    hotplug_->onAdded = [this](const InputDeviceEntry& entry) { open(entry); };
    hotplug_->onRemoved = [this](const std::string& node) { deviceRemoved(node); };

    int keyboards = 0;
    bool fnReported = false;
    // Hotplug callbacks arrive from the event loop, so they cannot interleave with this loop; a
    // device announced meanwhile is opened later, or skipped by open() if already listed.
    for (const auto& entry : listInputDevices()) {
        const auto identity = open(entry);
        // open() returns nothing for a node already open, a skipped pointer or a failed open, so
        // only keyboards opened here are counted.
        if (!identity || !entry.keyboard) continue;
        ++keyboards;
        fnReported = fnReported || identity->reportsFn;
    }
    if (keyboards == 0) {
        log_.notice("No keyboard in /dev/input can be read; the user needs the input group or a udev ACL");
        // Clears the watcher and any pointers already opened, so a failed start leaves no readers
        // behind.
        stop();
        return false;
    }
    if (choice == ShortcutChoice::fn && !fnReported) log_.notice("No readable keyboard reports the Fn key");
    if (!hotplug_->watching()) log_.notice("Keyboards plugged in from now on will not be heard: udev cannot say");
    // Pointers are whatever else is in devices_: with 2 keyboards and 1 mouse opened the map holds
    // 3, logging 2 keyboard(s) and 1 pointer(s).
    log_.info("Listening to " + std::to_string(keyboards) + " keyboard(s) and " +
              std::to_string(devices_.size() - static_cast<std::size_t>(keyboards)) + " pointer(s)");
    running_ = true;
    return true;
}

void EvdevInputSource::stop() {
    running_ = false;
    hotplug_.reset();
    devices_.clear();
}

std::optional<InputDeviceIdentity> EvdevInputSource::open(const InputDeviceEntry& entry) {
    // Guards against opening a node twice when it is both listed and announced by hotplug.
    if (devices_.contains(entry.node) || (!entry.keyboard && watch_ == Watch::keyboards)) return std::nullopt;
    auto device = openInputDevice(entry.node);
    if (!device) {
        log_.debug("Cannot read " + entry.node + ": " + std::strerror(errno));
        return std::nullopt;
    }
    auto identity = identifyInputDevice(device.get());
    if (!identity) {
        log_.debug(entry.node + " does not answer as an input device");
        return std::nullopt;
    }
    log_.debug("Listening to the " + describe(entry, *identity));
    listenTo(entry.node, std::move(device));
    return identity;
}

void EvdevInputSource::listenTo(const std::string& node, FileDescriptor device) {
    auto reader = std::make_unique<InputDeviceReader>(std::move(device));
    // onInput is looked up at each event, so the owner may set or change it after start().
    reader->onInput = [this](const RawInput& input) {
        if (onInput) onInput(input);
    };
    reader->onLost = [this] { reportLost(); };
    // The node is captured by value; the reference passed in need not outlive this call.
    reader->onEnded = [this, node](int error) { deviceEnded(node, error); };
    // Replaces, and so destroys, any reader already at this node.
    devices_.insert_or_assign(node, std::move(reader));
}

void EvdevInputSource::deviceEnded(const std::string& node, int error) {
    const auto device = devices_.find(node);
    if (device == devices_.end()) return;
    // End of file and ENODEV are how a device normally disappears, so only other errors are logged
    // as errors.
    if (error == 0 || error == ENODEV) log_.debug(node + " is gone");
    else log_.error("Stopped reading " + node + ": " + std::strerror(error));
    forget(device);
}

void EvdevInputSource::deviceRemoved(const std::string& node) {
    const auto device = devices_.find(node);
    if (device == devices_.end()) return;
    log_.debug(node + " was unplugged");
    forget(device);
}

// A key still held on a device that is gone will never be released.
void EvdevInputSource::forget(std::map<std::string, std::unique_ptr<InputDeviceReader>>::iterator device) {
    // Read before erasing, since erasing destroys the reader and its decoder state.
    const bool heldAKey = device->second->holdsAKey();
    devices_.erase(device);
    if (heldAKey) reportLost();
}

// The owner may stop and start this source from inside the callback.
void EvdevInputSource::reportLost() {
    if (!onLost) return;
    // The copy keeps the callable alive even if onLost is reassigned while it runs.
    auto lost = onLost;
    lost();
}

}  // namespace ovrin::platform
