/*
 * Picks a settings command by walking the colon-separated desktop names in order. For each name a
 * panel matches, it tries that panel's commands until `installed` accepts one.
 */
#include "platform/desktop/DesktopSettingsPanels.h"

#include <algorithm>
#include <cctype>

namespace ovrin::platform {

namespace {

// Case-insensitive and length-checked: "kde" matches "KDE", but "KDEx" does not.
bool sameName(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b,
                              [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

const DesktopSettingsPanel* panelOf(std::span<const DesktopSettingsPanel> panels, std::string_view desktop) {
    for (const DesktopSettingsPanel& known : panels)
        if (sameName(known.desktop, desktop)) return &known;
    return nullptr;
}

}  // namespace

std::optional<ProgramCommand> desktopSettingsCommand(std::string_view currentDesktop,
                                                     std::span<const DesktopSettingsPanel> panels,
                                                     const std::function<bool(std::string_view)>& installed) {
    std::size_t start = 0;
    // `<=` keeps the last name even when it is empty. For "Budgie:GNOME" the loop reads "Budgie"
    // (0 to 6), then "GNOME" (7 to 12), and stops at start 13.
    while (start <= currentDesktop.size()) {
        const std::size_t end = std::min(currentDesktop.find(':', start), currentDesktop.size());
        if (const DesktopSettingsPanel* panel = panelOf(panels, currentDesktop.substr(start, end - start)))
            for (const ProgramCommand& command : panel->commands)
                if (installed(command.program)) return command;
        // `end` is at most the size, so this step never wraps around.
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace ovrin::platform
