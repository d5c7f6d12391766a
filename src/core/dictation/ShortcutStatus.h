#pragma once

#include "core/dictation/DictationFields.h"
#include "core/dictation/ShortcutChoice.h"
#include "core/dictation/ShortcutMonitoring.h"

#include <optional>
#include <string>

namespace ovrin {

// What the settings page shows about the dictation key: whether the keyboard may be watched,
// whether the listener runs, and the live feedback of the key test. It starts and stops the
// listener; it starts no dictation. Main executor only.
class ShortcutStatus {
public:
    ShortcutStatus(ShortcutMonitoring& shortcuts, FieldWriter fields) : shortcuts_(shortcuts), fields_(fields) {}

    const std::string& status() const { return status_; }
    const std::string& accessibilityStatus() const { return accessibilityStatus_; }
    const std::optional<std::string>& permissionGuidance() const { return permissionGuidance_; }
    bool permissionsNeeded() const { return permissionsNeeded_; }
    bool accessibilityAllowed() const { return accessibilityAllowed_; }
    bool testing() const { return testing_; }
    void setTesting(bool testing) { fields_.assign(DictationField::shortcutTesting, testing_, testing); }
    const std::string& feedback() const { return feedback_; }
    bool pressed() const { return pressed_; }

    // The key `choice` went down or up.
    void keyChanged(ShortcutChoice choice, bool pressed);
    // Starts the key test's feedback afresh for `choice`.
    void restartTest(ShortcutChoice choice);
    // Checks keyboard access and (re)starts the listener for `choice`.
    void refresh(ShortcutChoice choice);

private:
    ShortcutMonitoring& shortcuts_;
    FieldWriter fields_;

    std::string status_{"Checking shortcut access…"};
    std::string accessibilityStatus_;
    std::optional<std::string> permissionGuidance_;
    bool permissionsNeeded_ = false;
    bool accessibilityAllowed_ = false;
    bool testing_ = false;
    std::string feedback_{"No shortcut press detected yet."};
    bool pressed_ = false;
};

}  // namespace ovrin
