/*
 * Implements the desktop permission steps on Linux by handing each to a helper: the accessibility
 * bus and GNOME switch, the settings panel chosen from XDG_CURRENT_DESKTOP, and the file manager.
 * Every program is started through `launch_`.
 */
#include "platform/desktop/LinuxDesktopPermissions.h"

#include "platform/desktop/AccessibilitySettingsCommand.h"
#include "platform/desktop/FileManagerReveal.h"
#include "platform/desktop/GnomeToolkitAccessibility.h"

#include <QCoreApplication>

#include <cstdlib>
#include <filesystem>

namespace ovrin::platform {

LinuxDesktopPermissions::LinuxDesktopPermissions(QDBusConnection sessionBus, ProgramLauncher launch)
    : sessionBus_(sessionBus), accessibilityBus_(sessionBus), launch_(std::move(launch)) {}

void LinuxDesktopPermissions::enableAccessibility() {
    // Neither step is awaited; the GNOME step launches only once its key listing has finished.
    accessibilityBus_.requestEnabled(true);
    turnOnToolkitAccessibilityWhereKnown(launch_);
}

bool LinuxDesktopPermissions::openAccessibilitySettings() {
    const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
    const auto command = accessibilitySettingsCommand(desktop ? desktop : "", isOnPath);
    // False both when no command fits this desktop and when launching it fails.
    return command && launch_(*command);
}

void LinuxDesktopPermissions::revealApplication() {
    // Without its own path the program has nothing to show, and an empty path names no folder either.
    if (const std::string path = applicationPath(); !path.empty()) revealInFileManager(sessionBus_, path, launch_);
}

std::string LinuxDesktopPermissions::applicationPath() const {
    // applicationFilePath needs an application object. Without one, or when it gives an empty
    // path, the kernel's link to the running executable is read instead, and an unreadable link
    // gives an empty path.
    if (QCoreApplication::instance()) {
        if (const QString path = QCoreApplication::applicationFilePath(); !path.isEmpty()) return path.toStdString();
    }
    std::error_code error;
    const std::filesystem::path executable = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : executable.string();
}

}  // namespace ovrin::platform
