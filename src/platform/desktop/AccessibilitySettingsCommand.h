#pragma once

#include "platform/desktop/ProgramLauncher.h"

#include <functional>
#include <optional>
#include <string_view>

namespace ovrin::platform {

// The command that opens the accessibility settings of the running desktop. `currentDesktop` is
// XDG_CURRENT_DESKTOP: desktop names separated by colons, the most specific first, so that a
// desktop built on another ("Budgie:GNOME") still finds the settings it shares. A desktop whose
// settings program is not installed gives way to the next name. Nothing when no name is known.
std::optional<ProgramCommand> accessibilitySettingsCommand(std::string_view currentDesktop,
                                                           const std::function<bool(std::string_view)>& installed);

}  // namespace ovrin::platform
