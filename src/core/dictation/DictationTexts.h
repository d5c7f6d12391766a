/*
 * Each wording is an inline constexpr std::string_view, so it has one definition across all
 * translation units and needs no allocation; code that keeps one, as ShortcutStatus does for its
 * status line, copies it into a std::string. Several texts hold typographic characters (the
 * ellipsis, the curly apostrophe, the middle dot), so a test or comparison must use those same
 * characters, not their plain ASCII look-alikes.
 */
#pragma once

#include <string_view>

// The sentences the dictation controller shows, in one place so that every wording is easy to
// find, review and test against.
namespace ovrin::DictationTexts {

// Phases: exactly one of these, or a progress text of the speech component, is shown at a time.
inline constexpr std::string_view ready = "Ready";
// The phase form of the sign-in refusal has no closing period; the error form with the period is
// listed under the errors.
inline constexpr std::string_view signInToDictatePhase = "Sign in to dictate";
inline constexpr std::string_view microphoneAccessNeeded = "Microphone access needed";
inline constexpr std::string_view starting = "Starting…";
inline constexpr std::string_view listening = "Listening";
inline constexpr std::string_view finishing = "Finishing…";
inline constexpr std::string_view cleaningUp = "Cleaning up…";
inline constexpr std::string_view done = "Done";
inline constexpr std::string_view noSpeechDetected = "No speech detected";
inline constexpr std::string_view pasteSent = "Paste sent";
inline constexpr std::string_view cancelled = "Cancelled";
inline constexpr std::string_view couldNotFinish = "Couldn’t finish";

// Errors of a dictation.
inline constexpr std::string_view signInToDictate = "Sign in to dictate.";
inline constexpr std::string_view useRecordOnceForMicrophone =
    "Open Ovrin and press Record once to allow microphone access, then use the shortcut.";
inline constexpr std::string_view serviceAddressUnavailable = "The account service address is unavailable.";
inline constexpr std::string_view speechSetupTooLong =
    "Speech setup took too long. Check the model download and try again.";
inline constexpr std::string_view microphoneDidNotStart = "The microphone did not start. Please try again.";
inline constexpr std::string_view finalizationTooLong =
    "Speech recognition took too long to finish. Any recovered words are ready to retry.";
inline constexpr std::string_view speechStopped =
    "On-device speech stopped. Check that the speech model is downloaded, then try again.";

// Cleanup status.
inline constexpr std::string_view cleanupTurnedOff = "Cleanup is turned off";
inline constexpr std::string_view cleanedUp = "Cleaned up on this computer";
// The middle dot separates two short clauses here, as it does in two of the overlay details below.
inline constexpr std::string_view cleanupMadeNoChanges = "Cleanup ran · no changes made";
inline constexpr std::string_view cleanupSkipped = "Original transcription · cleanup skipped";

// Vocabulary notices and the learning log.
inline constexpr std::string_view vocabularySyncing =
    "This recording is using no saved vocabulary while account access syncs.";
// Set when a refresh fails for a reason other than cancellation; a later successful load clears
// it.
inline constexpr std::string_view vocabularyCouldNotSync =
    "Vocabulary couldn’t sync. This recording will use no saved terms.";
// Written to the log as a notice by the learned-term saver, not shown on screen.
inline constexpr std::string_view learningFailedLog = "Automatic vocabulary update failed; dictation is unaffected.";

// The overlay.
inline constexpr std::string_view openOvrin = "Open Ovrin";
inline constexpr std::string_view signInHint = "Open Account in Ovrin to sign in.";
inline constexpr std::string_view pressRecordHint = "Press Record in Ovrin to allow access.";
inline constexpr std::string_view fixtureDetail = "Local account test · Escape to cancel";
inline constexpr std::string_view releaseToFinish = "Release to finish · Esc to cancel";
inline constexpr std::string_view dictationStopped = "Dictation stopped";
inline constexpr std::string_view couldNotPaste = "Couldn’t paste";
inline constexpr std::string_view copyRecoveredDictation = "Copy recovered dictation";
inline constexpr std::string_view openOvrinToTryAgain = "Open Ovrin to try again";
inline constexpr std::string_view copy = "Copy";
inline constexpr std::string_view copied = "Copied";
inline constexpr std::string_view readyToPaste = "Ready to paste";

// Shortcut feedback.
inline constexpr std::string_view checkingShortcutAccess = "Checking shortcut access…";
inline constexpr std::string_view noShortcutPressYet = "No shortcut press detected yet.";
inline constexpr std::string_view shortcutListenerReady = "Shortcut listener ready.";
inline constexpr std::string_view shortcutListenerFailed =
    "Shortcut listener couldn’t start. Quit and reopen Ovrin, then check access again.";
// ShortcutStatus::refresh appends this or the next text after the platform's accessibility pane
// name and a colon.
inline constexpr std::string_view accessAllowed = "Allowed";
inline constexpr std::string_view accessNotAllowed = "Not allowed";
// Shown after the key's title and a colon when a press comes while the session is locked.
inline constexpr std::string_view notHeardWhileLocked = "Not heard while the screen is locked";

}  // namespace ovrin::DictationTexts
