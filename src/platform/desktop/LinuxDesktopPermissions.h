#pragma once

#include "core/shortcut/DesktopPermissions.h"
#include "platform/desktop/AccessibilityBus.h"
#include "platform/desktop/ProgramLauncher.h"

#include <QDBusConnection>

namespace ovrin::platform {

// The desktop's side of the accessibility permission: the accessibility bus and GNOME's switch
// for it, the desktop's settings panel, and the file manager. Programs are started through
// `launch` and never waited for; D-Bus answers arrive on the Qt event loop of the thread that
// made this object, which must keep running.
class LinuxDesktopPermissions final : public DesktopPermissions {
public:
    explicit LinuxDesktopPermissions(QDBusConnection sessionBus = QDBusConnection::sessionBus(),
                                     ProgramLauncher launch = startDetached);

    void enableAccessibility() override;
    // The panel of the desktop named by XDG_CURRENT_DESKTOP, when its program is installed.
    bool openAccessibilitySettings() override;
    void revealApplication() override;
    std::string applicationPath() const override;

private:
    QDBusConnection sessionBus_;
    AccessibilityBus accessibilityBus_;
    ProgramLauncher launch_;
};

}  // namespace ovrin::platform
