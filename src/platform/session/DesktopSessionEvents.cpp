#include "platform/session/DesktopSessionEvents.h"

namespace ovrin::platform {

DesktopSessionEvents::DesktopSessionEvents(QDBusConnection systemBus, std::string display,
                                           QDBusConnection sessionBus)
    : activeWindow_(display), logind_(std::move(systemBus)), screenSaver_(std::move(sessionBus)),
      xScreenSaver_(std::move(display)) {
    activeWindow_.onApplicationActivated = [this] {
        if (onApplicationActivated) onApplicationActivated();
    };
    logind_.onSessionResigned = [this] {
        if (onSessionResigned) onSessionResigned();
    };
    screenSaver_.onActivated = [this] {
        if (onSessionResigned) onSessionResigned();
    };
    xScreenSaver_.onActivated = [this] {
        if (onSessionResigned) onSessionResigned();
    };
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
