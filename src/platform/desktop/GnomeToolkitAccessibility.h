#pragma once

#include "platform/desktop/ProgramLauncher.h"

#include <string_view>

namespace ovrin::platform {

// GNOME keeps the accessibility switch in its settings too (`toolkit-accessibility` of
// org.gnome.desktop.interface), and its accessibility bus takes its state from there when a session
// starts: turning only the bus on would not outlast the session.

// Whether the output of `gsettings list-keys org.gnome.desktop.interface` names the switch.
bool listsToolkitAccessibility(std::string_view listedKeys);

// The command that turns the switch on.
ProgramCommand turnOnToolkitAccessibility();

// Turns the switch on through `launch` where this system's settings have it, and does nothing
// elsewhere. Returns at once: the keys are listed by a process whose end the Qt event loop of
// the calling thread reports.
void turnOnToolkitAccessibilityWhereKnown(ProgramLauncher launch);

}  // namespace ovrin::platform
