#include "platform/desktop/AccessibilitySettingsCommand.h"

#include "platform/desktop/DesktopSettingsPanels.h"

#include <array>

namespace ovrin::platform {

namespace {

// GNOME 43 (Debian 12) names its panel "universal-access". Plasma 5 opens a module either in
// its full settings window or, where only the module shell is installed, on its own.
const std::array<DesktopSettingsPanel, 2>& accessibilityPanels() {
    static const std::array<DesktopSettingsPanel, 2> panels{{
        {"GNOME", {{"gnome-control-center", {"universal-access"}}}},
        {"KDE", {{"systemsettings", {"kcm_access"}}, {"kcmshell5", {"kcm_access"}}}},
    }};
    return panels;
}

}  // namespace

std::optional<ProgramCommand> accessibilitySettingsCommand(std::string_view currentDesktop,
                                                           const std::function<bool(std::string_view)>& installed) {
    return desktopSettingsCommand(currentDesktop, accessibilityPanels(), installed);
}

}  // namespace ovrin::platform
