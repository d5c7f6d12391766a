/*
 * Turns key events and keyboard-access checks into the strings and flags the settings page reads,
 * writing each through the shared field writer. refresh asks the monitor once for access, derives
 * both access flags from that one answer, then starts or stops the listener to match; the key
 * handlers only rewrite the test feedback.
 */
#include "core/dictation/ShortcutStatus.h"

#include "core/common/PlatformTexts.h"
#include "core/dictation/DictationTexts.h"

namespace ovrin {

using Field = DictationField;

void ShortcutStatus::keyChanged(ShortcutChoice choice, bool pressed) {
    fields_.assign(Field::shortcutPressed, pressed_, pressed);
    // A press that is heard ends the locked state, so the locked flag is cleared on every key
    // change.
    fields_.assign(Field::pressedWhileLocked, pressedWhileLocked_, false);
    std::string feedback(title(choice));
    // For example, a release gives the key's title followed by ": Released".
    feedback += pressed ? ": Pressed" : ": Released";
    fields_.assign(Field::shortcutFeedback, feedback_, std::move(feedback));
}

void ShortcutStatus::keyIgnoredWhileLocked(ShortcutChoice choice) {
    fields_.assign(Field::pressedWhileLocked, pressedWhileLocked_, true);
    std::string feedback(title(choice));
    feedback += ": ";
    feedback += DictationTexts::notHeardWhileLocked;
    fields_.assign(Field::shortcutFeedback, feedback_, std::move(feedback));
}

void ShortcutStatus::restartTest(ShortcutChoice choice) {
    shortcuts_.reset();
    fields_.assign(Field::shortcutPressed, pressed_, false);
    std::string feedback = "Press and release ";
    feedback += title(choice);
    feedback += " to test detection.";
    fields_.assign(Field::shortcutFeedback, feedback_, std::move(feedback));
}

void ShortcutStatus::refresh(ShortcutChoice choice) {
    const KeyboardAccess access = shortcuts_.access();
    const bool trusted = access == KeyboardAccess::allowed;
    fields_.assign(Field::permissionsNeeded, permissionsNeeded_, !trusted);
    fields_.assign(Field::accessibilityAllowed, accessibilityAllowed_, trusted);
    // Guidance is cleared only once access is allowed; while it is not, the last guidance stays on
    // screen.
    if (trusted) fields_.assign(Field::permissionGuidance, permissionGuidance_, std::optional<std::string>());
    std::string accessibility(PlatformTexts::accessibilityPane);
    accessibility += ": ";
    accessibility += trusted ? DictationTexts::accessAllowed : DictationTexts::accessNotAllowed;
    fields_.assign(Field::accessibilityStatus, accessibilityStatus_, std::move(accessibility));

    shortcuts_.setChoice(choice);
    std::string_view listener;
    if (!trusted) {
        shortcuts_.stop();
        // Accessibility being off gets its own instruction; any other refused access gets the
        // not-observable text.
        listener = access == KeyboardAccess::accessibilityOff ? PlatformTexts::turnOnAccessibility
                                                              : PlatformTexts::keyboardNotObservable;
    } else {
        listener = shortcuts_.start() ? DictationTexts::shortcutListenerReady : DictationTexts::shortcutListenerFailed;
    }
    fields_.assign(Field::shortcutStatus, status_, std::string(listener));
}

void ShortcutStatus::requestAccessibility() {
    desktop_.enableAccessibility();
    openPermissionSettings();
}

void ShortcutStatus::openPermissionSettings() {
    std::string guidance(PlatformTexts::accessibilityGuidance);
    fields_.assign(Field::permissionGuidance, permissionGuidance_, std::optional<std::string>(guidance));
    // The guidance is stored before the settings are opened, so it shows either way; if they fail
    // to open, it is stored again with the could-not-open text in front.
    if (desktop_.openAccessibilitySettings()) return;
    guidance.insert(0, PlatformTexts::couldNotOpenSettings);
    fields_.assign(Field::permissionGuidance, permissionGuidance_, std::optional<std::string>(std::move(guidance)));
}

}  // namespace ovrin
