#pragma once

#include "core/shortcut/InputEvents.h"
#include "platform/input/FileDescriptor.h"
#include "platform/input/InputEventDecoder.h"

#include <array>
#include <cstddef>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace ovrin::platform {

// Reads one open input device whenever the Qt event loop of the thread that made the reader says
// there is something to read, and reports what its records mean. Anything that delivers
// input_event records will do: a pipe stands in for a device in tests, and may split a record
// across two reads. Never grabs the device. Callbacks run on that thread; the reader may be
// destroyed from inside any of them.
class InputDeviceReader {
public:
    // Takes `device`, open and non-blocking.
    explicit InputDeviceReader(FileDescriptor device);
    ~InputDeviceReader();

    InputDeviceReader(const InputDeviceReader&) = delete;
    InputDeviceReader& operator=(const InputDeviceReader&) = delete;

    // A key or click.
    std::function<void(const RawInput&)> onInput;
    // The device dropped events.
    std::function<void()> onLost;
    // The device is gone (ENODEV once unplugged, end of file for a pipe) or cannot be read:
    // `error` is the errno, 0 at end of file. Nothing is read or reported after this.
    std::function<void(int error)> onEnded;

    // A key went down on this device and has not come up, as far as its records tell.
    bool holdsAKey() const { return decoder_.holdsAKey(); }

private:
    struct NotifierRelease {
        void operator()(QSocketNotifier* notifier) const;
    };

    void readAvailable();
    // False once the reader has ended or was destroyed by a callback.
    bool deliverWholeRecords();
    void end(int error);

    FileDescriptor device_;
    std::unique_ptr<QSocketNotifier, NotifierRelease> notifier_;
    InputEventDecoder decoder_;
    // Records as read, and the first part of one that a read split.
    std::array<std::byte, 64 * sizeof(input_event)> buffer_{};
    std::size_t buffered_ = 0;
    // Callbacks may destroy the reader; the reading loop holds this weakly to notice.
    std::shared_ptr<InputDeviceReader*> lifetime_;
};

}  // namespace ovrin::platform
