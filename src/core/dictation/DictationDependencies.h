#pragma once

#include "core/async/Executor.h"
#include "core/async/Task.h"
#include "core/shortcut/DesktopPermissions.h"
#include "core/shortcut/ShortcutChoice.h"
#include "core/shortcut/ShortcutMonitoring.h"
#include "core/insertion/Pasteboard.h"
#include "core/insertion/TextInserting.h"
#include "core/log/DiagnosticLog.h"
#include "core/settings/SettingsStore.h"
#include "core/speech/AudioCapturing.h"
#include "core/speech/SpeechTranscribing.h"
#include "core/text/TranscriptCleaning.h"
#include "core/ui/DictationSounds.h"
#include "core/ui/LevelHistory.h"
#include "core/ui/RecordingOverlay.h"
#include "core/vocabulary/VocabularyRequesting.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ovrin {

// Everything the dictation controller reaches outside itself, handed over in one value so the
// controller runs the same against the desktop's real services and against substitutes.
struct DictationDependencies {
    // The main executor: every step of the controller runs there.
    async::Executor* executor = nullptr;

    // One microphone for the whole run.
    std::shared_ptr<AudioCapturing> microphone;
    // A new speech component for every dictation.
    std::function<std::shared_ptr<SpeechTranscribing>()> makeSpeech;
    // Readies recognition with these terms for the next dictation, in the background, when the
    // vocabulary has been loaded; may be empty.
    std::function<void(std::vector<std::string> terms)> prepareSpeech;
    // Whether the microphone may be used right now, without asking anyone.
    std::function<bool()> microphoneAccessGranted;
    // Asks for microphone access where asking is possible; true when granted.
    std::function<async::Task<bool>()> requestMicrophoneAccess;
    // A new cleanup for every dictation that cleans up, made for the transcript so far.
    std::function<std::unique_ptr<TranscriptCleaning>(std::string_view transcript)> makeCleanupSession;
    // How long after stop() the final text may take.
    async::Duration finalizationTimeout = async::seconds(15);

    // Whether the shortcut listener starts with the controller.
    bool monitorsShortcuts = true;
    // Whether the microphone opening and closing are marked with sounds.
    bool playsSounds = true;
    // Whether vocabulary refreshes reach the service at all.
    bool refreshesVocabulary = true;

    // Collaborators kept for the whole run.
    std::shared_ptr<ShortcutMonitoring> shortcuts;
    // Accessibility settings and the program's own file, for the permission guidance.
    std::shared_ptr<DesktopPermissions> desktop;
    std::shared_ptr<TextInserting> insertion;
    std::shared_ptr<Pasteboard> pasteboard;
    std::shared_ptr<DictationSounds> sounds;
    // The overlay draws the controller's own level history, so the controller makes it.
    std::function<std::unique_ptr<RecordingOverlay>(const LevelHistory& levels)> makeOverlay;
    std::shared_ptr<VocabularyRequesting> vocabulary;

    std::shared_ptr<SettingsStore> settings;
    // Where the controller's diagnostic lines go; none drops them.
    std::shared_ptr<DiagnosticLog> log;
    // The local account test's token when the program was started in test mode (the assembly
    // reads it from the file its launch argument names; empty when that file was unreadable).
    std::optional<std::string> fixtureToken;
    // The key used when the settings hold no valid choice.
    ShortcutChoice defaultShortcut = ShortcutChoice::fn;
};

}  // namespace ovrin
