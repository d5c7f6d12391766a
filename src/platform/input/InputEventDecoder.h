#pragma once

#include "core/shortcut/InputEvents.h"
#include "core/shortcut/KeyCodes.h"

#include <linux/input.h>

#include <bitset>
#include <optional>
#include <variant>

namespace ovrin::platform {

// The device's queue overflowed and the kernel threw events away: what is held is no longer known.
struct InputLost {
    friend bool operator==(const InputLost&, const InputLost&) = default;
};

using DecodedInput = std::variant<RawInput, InputLost>;

// Turns the records one input device delivers (struct input_event) into key and click
// transitions, one record at a time. One decoder per device: it remembers what that device
// holds down and whether it is skipping the rest of a damaged report.
class InputEventDecoder {
public:
    // What `record` means, if anything: most records (motion, LEDs, scan codes, report
    // boundaries, releases of buttons) mean nothing here.
    std::optional<DecodedInput> decode(const input_event& record);

    // A key went down on this device and has not come up since, as far as the records tell.
    bool holdsAKey() const { return held_.any(); }

private:
    std::optional<DecodedInput> decodeKey(int code, int value);

    // After SYN_DROPPED the kernel's documentation says to discard everything up to and
    // including the next SYN_REPORT: that report is incomplete.
    bool discardingReport_ = false;
    std::bitset<keys::count> held_;
};

}  // namespace ovrin::platform
