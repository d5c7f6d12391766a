#pragma once

#include "core/async/Executor.h"
#include "core/dictation/DictationDependencies.h"
#include "core/insertion/TextInsertion.h"
#include "core/log/DiagnosticLog.h"
#include "core/settings/SettingsStore.h"
#include "core/shortcut/ShortcutMonitor.h"

#include <memory>
#include <string>
#include <vector>

namespace ovrin::platform {

// The controller's dependencies on this desktop's real services: the PulseAudio microphone,
// PocketSphinx speech, the local language model for cleanup, the vocabulary service over Qt's
// HTTP client. Switches are on and the finalization limit is 15 seconds. `launchArguments` (after
// the program name) may start test mode with the local account test's token file.
//
// The key listener hears the X server and the input devices, and the desktop's accessibility
// settings are its permission. In a GUI application the text inserter reads fields through
// AT-SPI and pastes through the X11 clipboard and XTest. The sounds and the overlay are the
// application's windows; the application entry adds them to this value.
DictationDependencies liveDictationDependencies(async::Executor& mainExecutor, std::shared_ptr<SettingsStore> settings,
                                                std::shared_ptr<DiagnosticLog> log,
                                                const std::vector<std::string>& launchArguments);

// Fn reaches only a program that reads a keyboard device reporting it; the X server never sees it.
bool fnKeyObservable();

// The text inserter on this desktop: AT-SPI reads, the XTest paste announced to `shortcuts`, the
// clipboard lent for each paste.
std::shared_ptr<TextInsertion> liveTextInsertion(async::Executor& mainExecutor,
                                                 std::shared_ptr<ShortcutMonitor> shortcuts,
                                                 std::shared_ptr<Pasteboard> clipboard,
                                                 std::shared_ptr<DiagnosticLog> log);

// The dictation key's listener on this desktop.
std::shared_ptr<ShortcutMonitor> liveShortcutMonitor(async::Executor& mainExecutor, std::shared_ptr<DiagnosticLog> log);

}  // namespace ovrin::platform
