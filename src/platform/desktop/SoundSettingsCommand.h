#pragma once

#include "platform/desktop/ProgramLauncher.h"

#include <functional>
#include <optional>
#include <string_view>

namespace ovrin::platform {

// The command that opens the sound settings of the running desktop (`currentDesktop` as
// XDG_CURRENT_DESKTOP has it), where the microphone is chosen and unmuted. Nothing when the
// desktop is not known or its settings program is not installed.
std::optional<ProgramCommand> soundSettingsCommand(std::string_view currentDesktop,
                                                   const std::function<bool(std::string_view)>& installed);

// Opens the sound settings of this session's desktop. A desktop without known sound settings
// gets nothing: the page's texts already say where the microphone is allowed.
void openSoundSettings(const ProgramLauncher& launch);

}  // namespace ovrin::platform
