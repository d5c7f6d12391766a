#pragma once

#include "core/ui/Ink.h"

#include <optional>
#include <string_view>

namespace ovrin {

// What is known of the panel the tray item sits on. Trays draw the icons they are given as they
// are, on a bar whose colour the application's own theme says nothing about: GNOME's top bar is
// dark under a light theme, and so are many KDE and Xfce panels.
struct TrayPanel {
    // The colour a tray asks its icons to be drawn in, where it says (`_NET_SYSTEM_TRAY_COLORS`).
    std::optional<Rgba> foreground;
    // The bar's look where the desktop tells it; nothing when it does not.
    std::optional<Appearance> appearance;
    friend bool operator==(const TrayPanel&, const TrayPanel&) = default;
};

// The mark's colour, and a thin edge around it in the opposite tone so that a wrong guess about
// the bar still leaves the mark readable.
struct TrayInk {
    Rgba mark;
    Rgba halo;
    friend bool operator==(const TrayInk&, const TrayInk&) = default;
};

// The tray's own colour first, then the bar's known look; an unknown bar is taken as dark, which
// most desktops' panels are.
TrayInk trayInk(const TrayPanel& panel);

// The bar's look from the desktop's name (`XDG_CURRENT_DESKTOP`, colon-separated) and, on KDE, the
// Plasma style's name: GNOME's top bar is dark in every style; a Plasma style says so in its name.
std::optional<Appearance> panelAppearance(std::string_view currentDesktop, std::string_view plasmaStyle);

namespace tray_ink {
inline constexpr Rgba lightMark = Rgba::fromHex(0xF2F2F2);
inline constexpr Rgba darkMark = Rgba::fromHex(0x1C1C1C);
inline constexpr double haloOpacity = 0.55;
}  // namespace tray_ink

}  // namespace ovrin
