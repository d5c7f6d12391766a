#pragma once

#include <string_view>

namespace ovrin::PlatformTexts {

// User-facing sentences that name this platform's services. They differ from the wording used
// elsewhere because the services behind them differ (a local model server instead of a
// built-in one, the sound server instead of a system privacy pane). Kept together so that
// every such wording is easy to find and review.

inline constexpr std::string_view cleanupModelNotReady =
    "The local language model isn’t ready. Kept the original transcription.";

// The speech recognizer is a model that ships with the program, not a service of the system.
inline constexpr std::string_view speechRecognitionUnavailable =
    "On-device speech recognition is unavailable for this computer or language.";
inline constexpr std::string_view speechAudioFormatUnavailable =
    "Could not prepare the speech recognizer’s audio format.";

// There is no privacy pane for the microphone here: the sound server decides.
inline constexpr std::string_view allowMicrophoneAccess =
    "Allow microphone access in your sound settings, then try again.";
// The microphone comes through the sound server, which can fail on its own: stop answering,
// drop the connection, refuse a recording stream. Trying again is what helps.
inline constexpr std::string_view soundServerStopped = "The sound server stopped answering. Please try again.";

// Hearing the dictation key needs the accessibility bus and an observable keyboard; each has
// its own remedy.
inline constexpr std::string_view accessibilityPane = "Accessibility";
inline constexpr std::string_view turnOnAccessibility =
    "Turn on Accessibility in Settings → Permissions so Ovrin can hear the dictation key.";
inline constexpr std::string_view keyboardNotObservable =
    "Ovrin can’t watch the keyboard in this session. Use an X11 session, or allow input-device access.";

// Where to turn accessibility on, shown after the program asked the desktop to do it.
inline constexpr std::string_view accessibilityGuidance =
    "Turn on Accessibility in your desktop settings so Ovrin can check the field it types into. Return here to "
    "check access. Applications that were already open may need to be reopened.";
inline constexpr std::string_view couldNotOpenSettings = "Couldn’t open your desktop settings. ";
// Chromium and Electron keep their pages off the accessibility bus unless told otherwise; Ovrin
// then pastes by application alone and cannot see a password field there.
inline constexpr std::string_view browserAccessibility =
    "Chromium, Chrome and Electron apps show Ovrin their fields only with their own accessibility on: "
    "start them with --force-renderer-accessibility, or turn it on in the app. Until then Ovrin can’t "
    "tell their password fields from others.";

// The settings page. Fn reaches a program only through a keyboard device that reports it, and
// the file manager is not called Finder here.
inline constexpr std::string_view fnKeyGuidance =
    "Fn works only where the keyboard reports it; most keyboards handle it themselves.";
inline constexpr std::string_view speechStaysOnThisComputer =
    "Speech never leaves this computer. Models may download on first use.";
inline constexpr std::string_view showInFileManager = "Show Ovrin in Files";

// The vocabulary page: terms kept by earlier versions, and speech, stay on this computer.
inline constexpr std::string_view legacyTermsStillHere =
    " terms from the on-device preview are still on this computer.";
inline constexpr std::string_view legacyImportPartly =
    "Vocabulary is full. Some preview terms remain on this computer.";
inline constexpr std::string_view vocabularyFooter =
    "Ovrin also learns the words you correct right after dictating. Terms save to your account; your speech stays "
    "on this computer.";

}  // namespace ovrin::PlatformTexts
