/*
 * Holds the known sound-panel commands for each desktop and lets the shared panel walk pick one
 * for the session.
 */
#include "platform/desktop/SoundSettingsCommand.h"

#include "platform/desktop/DesktopSettingsPanels.h"

#include <array>
#include <cstdlib>

namespace ovrin::platform {

namespace {

// Plasma's PulseAudio module serves PipeWire's pulse server too.
const std::array<DesktopSettingsPanel, 2>& soundPanels() {
    // Built once on first use; on KDE, systemsettings is tried before kcmshell5.
    static const std::array<DesktopSettingsPanel, 2> panels{{
        {"GNOME", {{"gnome-control-center", {"sound"}}}},
        {"KDE", {{"systemsettings", {"kcm_pulseaudio"}}, {"kcmshell5", {"kcm_pulseaudio"}}}},
    }};
    return panels;
}

}  // namespace

std::optional<ProgramCommand> soundSettingsCommand(std::string_view currentDesktop,
                                                   const std::function<bool(std::string_view)>& installed) {
    return desktopSettingsCommand(currentDesktop, soundPanels(), installed);
}

void openSoundSettings(const ProgramLauncher& launch) {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    // An unset XDG_CURRENT_DESKTOP is read as an empty list, and a failed launch is not reported.
    if (const auto command = soundSettingsCommand(desktop ? desktop : "", isOnPath)) launch(*command);
}

}  // namespace ovrin::platform
