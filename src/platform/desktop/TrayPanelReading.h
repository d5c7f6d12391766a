#pragma once

#include "core/ui/TrayInk.h"

#include <string>

namespace ovrin::platform {

// What this desktop tells of its tray's bar: the X tray's own colour, the desktop's name and, on
// KDE, the Plasma style in the user's plasmarc.
TrayPanel readTrayPanel(const std::string& display = {});

// Whether a StatusNotifierItem host (KDE, GNOME's AppIndicator extension, Xfce's status tray)
// watches the session bus. Such hosts look a themed icon up by name and recolour a symbolic one
// for their bar.
bool statusNotifierHostPresent();

}  // namespace ovrin::platform
