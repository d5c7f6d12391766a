#pragma once

#include "core/ui/Ink.h"

#include <optional>
#include <string>

namespace ovrin::platform {

// The foreground colour the system tray on the display's first screen asks its icons to use
// (`_NET_SYSTEM_TRAY_COLORS` on the owner of `_NET_SYSTEM_TRAY_S0`); nothing when there is no
// such tray or it does not say.
std::optional<Rgba> trayForeground(const std::string& display = {});

}  // namespace ovrin::platform
