#include "platform/session/DesktopSessionEvents.h"

namespace ovrin::platform {

DesktopSessionEvents::DesktopSessionEvents(QDBusConnection systemBus, std::string display,
                                           QDBusConnection sessionBus)
    : activeWindow_(display), logind_(std::move(systemBus)), screenSaver_(std::move(sessionBus)),
      xScreenSaver_(std::move(display)) {
    activeWindow_.onApplicationActivated = [this] {
        if (onApplicationActivated) onApplicationActivated();
    };
    // A lock, the session going to sleep or away, and a screen saver coming on are alike here.
    const auto resigned = [this] {
        if (onSessionResigned) onSessionResigned();
    };
    logind_.onSessionResigned = resigned;
    screenSaver_.onActivated = resigned;
    xScreenSaver_.onActivated = resigned;
}

// Any part may be missing (no window manager, no logind, no screen saver): the others still report.
void DesktopSessionEvents::start() {
    activeWindow_.start();
    logind_.start();
    screenSaver_.start();
    xScreenSaver_.start();
}

void DesktopSessionEvents::stop() {
    activeWindow_.stop();
    logind_.stop();
    screenSaver_.stop();
    xScreenSaver_.stop();
}

}  // namespace ovrin::platform
