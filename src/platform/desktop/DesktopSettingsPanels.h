#pragma once

#include "platform/desktop/ProgramLauncher.h"

#include <functional>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace ovrin::platform {

// How one desktop opens one panel of its settings.
struct DesktopSettingsPanel {
    std::string_view desktop;
    // Tried in order: the first installed one opens the panel.
    std::vector<ProgramCommand> commands;
};

// The command that opens a panel on the running desktop. `currentDesktop` is XDG_CURRENT_DESKTOP:
// desktop names separated by colons, the most specific first, so that a desktop built on another
// ("Budgie:GNOME") still finds the settings it shares. A desktop whose settings program is not
// installed gives way to the next name. Nothing when no name is known.
std::optional<ProgramCommand> desktopSettingsCommand(std::string_view currentDesktop,
                                                     std::span<const DesktopSettingsPanel> panels,
                                                     const std::function<bool(std::string_view)>& installed);

}  // namespace ovrin::platform
