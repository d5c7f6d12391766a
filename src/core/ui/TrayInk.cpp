/*
 * Chooses the tray mark's colour and its halo, and guesses the panel's look from the desktop's
 * name and the Plasma style. The mark's colour comes from the tray's requested foreground, else
 * from the panel's known look, else it is a light mark. The halo is black or white, whichever is
 * opposite the mark.
 */
#include "core/ui/TrayInk.h"

#include <algorithm>
#include <cctype>
#include <string>

namespace ovrin {

namespace {

double luminance(const Rgba& colour) { return 0.2126 * colour.red + 0.7152 * colour.green + 0.0722 * colour.blue; }

std::string lowered(std::string_view text) {
    std::string result(text);
    std::transform(result.begin(), result.end(), result.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return result;
}

bool namesDesktop(std::string_view currentDesktop, std::string_view name) {
    while (!currentDesktop.empty()) {
        const auto colon = currentDesktop.find(':');
        // Each colon-separated entry is lowered before the comparison, so `name` must be passed in
        // lower case. For example, "ubuntu:GNOME" matches "gnome" on its second entry.
        if (lowered(currentDesktop.substr(0, colon)) == name) return true;
        if (colon == std::string_view::npos) break;
        currentDesktop.remove_prefix(colon + 1);
    }
    return false;
}

}  // namespace

TrayInk trayInk(const TrayPanel& panel) {
    Rgba mark = tray_ink::lightMark;
    if (panel.foreground)
        mark = {panel.foreground->red, panel.foreground->green, panel.foreground->blue, 1};
    else if (panel.appearance == Appearance::light)
        mark = tray_ink::darkMark;
    const Rgba opposite = luminance(mark) > 0.5 ? Rgba{0, 0, 0, 1} : Rgba{1, 1, 1, 1};
    return {mark, opposite.withAlpha(tray_ink::haloOpacity)};
}

std::optional<Appearance> panelAppearance(std::string_view currentDesktop, std::string_view plasmaStyle) {
    if (namesDesktop(currentDesktop, "gnome")) return Appearance::dark;
    if (namesDesktop(currentDesktop, "kde")) {
        const std::string style = lowered(plasmaStyle);
        // Dark is tested first, so a style whose name contains both words reads as dark.
        if (style.find("dark") != std::string::npos) return Appearance::dark;
        if (style.find("light") != std::string::npos) return Appearance::light;
    }
    return std::nullopt;
}

}  // namespace ovrin
