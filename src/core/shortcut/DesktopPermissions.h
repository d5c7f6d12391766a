#pragma once

#include <string>

namespace ovrin {

// The desktop's side of the permission the dictation key needs, and of finding the program
// when the desktop asks the user to pick it. Main executor only; none of these waits on
// another program's answer.
class DesktopPermissions {
public:
    virtual ~DesktopPermissions() = default;

    // Asks the desktop to turn accessibility on. Whether it did is learnt by checking again.
    virtual void enableAccessibility() = 0;
    // Opens the desktop's own accessibility settings; false when this desktop has none known
    // or they could not be opened.
    virtual bool openAccessibilitySettings() = 0;
    // Shows the program's file in the file manager.
    virtual void revealApplication() = 0;
    // The program's location on disk, as the user would paste it into a file picker.
    virtual std::string applicationPath() const = 0;

protected:
    DesktopPermissions() = default;
    DesktopPermissions(const DesktopPermissions&) = delete;
    DesktopPermissions& operator=(const DesktopPermissions&) = delete;
};

}  // namespace ovrin
