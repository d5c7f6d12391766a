#pragma once

#include "core/dictation/DictationFields.h"
#include "core/shortcut/DesktopPermissions.h"
#include "core/shortcut/ShortcutChoice.h"
#include "core/shortcut/ShortcutMonitoring.h"

#include <optional>
#include <string>

namespace ovrin {

// What the settings page shows about the dictation key: whether the keyboard may be watched,
// whether the listener runs, and the live feedback of the key test. It starts and stops the
// listener; it starts no dictation. Main executor only.
class ShortcutStatus {
public:
    ShortcutStatus(ShortcutMonitoring& shortcuts, DesktopPermissions& desktop, FieldWriter fields)
        : shortcuts_(shortcuts), desktop_(desktop), fields_(fields) {}

    const std::string& status() const { return status_; }
    const std::string& accessibilityStatus() const { return accessibilityStatus_; }
    const std::optional<std::string>& permissionGuidance() const { return permissionGuidance_; }
    bool permissionsNeeded() const { return permissionsNeeded_; }
    bool accessibilityAllowed() const { return accessibilityAllowed_; }
    bool testing() const { return testing_; }
    void setTesting(bool testing) { fields_.assign(DictationField::shortcutTesting, testing_, testing); }
    const std::string& feedback() const { return feedback_; }
    bool pressed() const { return pressed_; }
    // The last press of the key came while the session was locked; a press that is heard ends it.
    bool pressedWhileLocked() const { return pressedWhileLocked_; }

    // The key `choice` went down or up.
    void keyChanged(ShortcutChoice choice, bool pressed);
    // The key `choice` went down while the session was locked and started nothing.
    void keyIgnoredWhileLocked(ShortcutChoice choice);
    // Starts the key test's feedback afresh for `choice`.
    void restartTest(ShortcutChoice choice);
    // Checks keyboard access and (re)starts the listener for `choice`.
    void refresh(ShortcutChoice choice);
    // Asks the desktop to turn accessibility on, then opens its settings with the guidance.
    void requestAccessibility();
    // Shows the guidance for the accessibility settings and opens them where the desktop has them.
    void openPermissionSettings();

private:
    ShortcutMonitoring& shortcuts_;
    DesktopPermissions& desktop_;
    FieldWriter fields_;

    std::string status_{"Checking shortcut access…"};
    std::string accessibilityStatus_;
    std::optional<std::string> permissionGuidance_;
    bool permissionsNeeded_ = false;
    bool accessibilityAllowed_ = false;
    bool testing_ = false;
    std::string feedback_{"No shortcut press detected yet."};
    bool pressed_ = false;
    bool pressedWhileLocked_ = false;
};

}  // namespace ovrin
