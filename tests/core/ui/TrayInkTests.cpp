// The tray mark's colour for the bar it sits on.
#include "core/ui/TrayInk.h"

#include <gtest/gtest.h>

namespace ovrin {
namespace tray_ink_tests {
namespace {

// Opaque black and white, the bases for the expected halos.
constexpr Rgba black{0, 0, 0, 1};
constexpr Rgba white{1, 1, 1, 1};

// Nothing known reads as a dark bar: a light mark on a black halo, while a light bar gets the dark
// mark on white. A tray colour replaces the mark and is drawn at alpha 1 even when given at 0.2.
// With no appearance known, navy still gets a white halo.
TEST(TrayInk, TheTraysColourThenTheBarsLookThenADarkBar) {
    const Rgba amber = Rgba::fromHex(0xFFB000);
    const Rgba navy = Rgba::fromHex(0x101040);
    const struct {
        const char* name;
        TrayPanel panel;
        TrayInk expected;
    } cases[] = {
        {"nothing known: a dark bar", {}, {tray_ink::lightMark, black.withAlpha(tray_ink::haloOpacity)}},
        {"a dark bar", {std::nullopt, Appearance::dark}, {tray_ink::lightMark, black.withAlpha(tray_ink::haloOpacity)}},
        {"a light bar", {std::nullopt, Appearance::light}, {tray_ink::darkMark, white.withAlpha(tray_ink::haloOpacity)}},
        {"the tray's light colour wins", {amber, Appearance::light}, {amber, black.withAlpha(tray_ink::haloOpacity)}},
        {"the tray's dark colour wins", {navy, Appearance::dark}, {navy, white.withAlpha(tray_ink::haloOpacity)}},
        {"the tray's colour is drawn opaque", {navy.withAlpha(0.2), std::nullopt},
         {navy, white.withAlpha(tray_ink::haloOpacity)}},
    };
    for (const auto& c : cases) EXPECT_EQ(trayInk(c.panel), c.expected) << c.name;
}

// Any desktop whose colon-separated list names GNOME exactly gives a dark bar, while "GNOMEISH"
// does not. For KDE the look comes from the Plasma style, unknown for other names. Other desktops
// ignore the style.
TEST(TrayInk, TheBarsLookComesFromTheDesktopAndThePlasmaStyle) {
    const struct {
        const char* desktop;
        const char* plasmaStyle;
        std::optional<Appearance> expected;
    } cases[] = {
        {"GNOME", "", Appearance::dark},
        {"ubuntu:GNOME", "", Appearance::dark},
        {"gnome-flashback:GNOME", "", Appearance::dark},
        {"KDE", "breeze-dark", Appearance::dark},
        {"KDE", "Breeze-Light", Appearance::light},
        {"KDE", "default", std::nullopt},
        {"KDE", "", std::nullopt},
        {"XFCE", "breeze-dark", std::nullopt},
        {"", "", std::nullopt},
        {"GNOMEISH", "", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(panelAppearance(c.desktop, c.plasmaStyle), c.expected) << c.desktop << " / " << c.plasmaStyle;
}

}  // namespace
}  // namespace tray_ink_tests
}  // namespace ovrin
