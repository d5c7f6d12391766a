#include "platform/desktop/AccessibilitySettingsCommand.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace ovrin::platform {

namespace {

struct DesktopSettings {
    std::string_view desktop;
    // Tried in order: the first installed one opens the panel.
    std::vector<ProgramCommand> commands;
};

// GNOME 43 (Debian 12) names its panel "universal-access". Plasma 5 opens a module either in
// its full settings window or, where only the module shell is installed, on its own.
const std::array<DesktopSettings, 2>& knownDesktops() {
    static const std::array<DesktopSettings, 2> desktops{{
        {"GNOME", {{"gnome-control-center", {"universal-access"}}}},
        {"KDE", {{"systemsettings", {"kcm_access"}}, {"kcmshell5", {"kcm_access"}}}},
    }};
    return desktops;
}

bool sameName(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b,
                              [](unsigned char x, unsigned char y) { return std::tolower(x) == std::tolower(y); });
}

const DesktopSettings* settingsOf(std::string_view desktop) {
    for (const DesktopSettings& known : knownDesktops())
        if (sameName(known.desktop, desktop)) return &known;
    return nullptr;
}

}  // namespace

std::optional<ProgramCommand> accessibilitySettingsCommand(std::string_view currentDesktop,
                                                           const std::function<bool(std::string_view)>& installed) {
    std::size_t start = 0;
    while (start <= currentDesktop.size()) {
        const std::size_t end = std::min(currentDesktop.find(':', start), currentDesktop.size());
        if (const DesktopSettings* settings = settingsOf(currentDesktop.substr(start, end - start)))
            for (const ProgramCommand& command : settings->commands)
                if (installed(command.program)) return command;
        start = end + 1;
    }
    return std::nullopt;
}

}  // namespace ovrin::platform
