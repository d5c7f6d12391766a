#pragma once

#include "core/shortcut/InputEvents.h"

#include <cstdint>
#include <optional>

namespace ovrin::platform {

// The transition an XInput 2 raw event stands for, in Linux key codes: raw key presses and
// releases, and presses of the three click buttons. Wheel "buttons" and everything else mean
// nothing here.
std::optional<RawInput> rawInputFromXInput(std::uint16_t eventType, std::uint32_t detail);

}  // namespace ovrin::platform
