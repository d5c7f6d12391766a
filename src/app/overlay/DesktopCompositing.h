#pragma once

namespace ovrin::app {

// Whether translucent windows blend with what lies under them. On X11 only while a compositing
// manager runs; without one, transparent pixels show up black. Other platforms always compose.
bool desktopComposites();

}  // namespace ovrin::app
