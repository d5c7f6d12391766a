#pragma once

#include "platform/desktop/ProgramLauncher.h"

#include <QDBusConnection>
#include <QDBusError>

#include <filesystem>

namespace ovrin::platform {

// Whether a failed ShowItems call means no file manager took it, so the folder should be opened
// instead. A call that timed out reached one that is slow (often one being started): opening the
// folder as well would show it twice.
bool opensFolderInstead(QDBusError::ErrorType error);

// Asks the session's file manager (org.freedesktop.FileManager1) to show `file` selected, and
// returns without waiting for it. When none answers, or there is no session bus, `launch` opens the
// containing folder with xdg-open instead; it is called on the Qt event loop of the calling thread.
void revealInFileManager(const QDBusConnection& bus, const std::filesystem::path& file, ProgramLauncher launch);

}  // namespace ovrin::platform
